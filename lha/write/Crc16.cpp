// CRC-16 as LHA uses it, for the data CRC of a member and for the CRC of a level-2 header.
//
// This is the "ARC" CRC: the polynomial x^16 + x^15 + x^2 + 1 (0x8005) processed bit-reflected,
// so that one step shifts right and folds in 0xA001 whenever a 1 bit falls out; the register
// starts at 0 (or at the value of the previous piece, so that a file can be summed chunk by
// chunk) and is not inverted at the end. A table of the 256 one-byte steps makes it a byte at a
// time. Check value: "123456789" gives 0xBB3D.
#include "tovra/lha/ArchiveWriter.h"

#include <array>

namespace tovra::lha
{
namespace
{

constexpr std::array<std::uint16_t, 256> MakeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
    {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
        {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xA001U : crc >> 1;
        }
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0xC0C1 && kCrcTable[255] == 0x4040);

} // namespace

std::uint16_t Crc16(const void* data, std::size_t size, std::uint16_t crc)
{
    const auto* p  = static_cast<const std::uint8_t*>(data);
    unsigned value = crc;
    for (std::size_t i = 0; i < size; ++i)
    {
        value = kCrcTable[(value ^ p[i]) & 0xFFU] ^ (value >> 8);
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace tovra::lha
