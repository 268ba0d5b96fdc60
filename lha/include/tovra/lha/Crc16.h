// CRC-16 as LHA uses it, for the data of a member and for a level-2 header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovra::lha
{

// CRC-16/ARC (polynomial 0xA001 reflected, initial value `crc`, no final XOR), so that a file can
// be summed piece by piece.
std::uint16_t Crc16(const void* data, std::size_t size, std::uint16_t crc = 0);

} // namespace tovra::lha
