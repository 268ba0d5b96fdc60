// CRC-16 as LHA uses it, for the data CRC of a member and for the CRC of a level-2 header.
//
// This is the "ARC" CRC: the polynomial x^16 + x^15 + x^2 + 1 (0x8005) processed bit-reflected,
// so that one step shifts right and folds in 0xA001 whenever a 1 bit falls out; the register
// starts at 0 (or at the value of the previous piece, so that a file can be summed chunk by
// chunk) and is not inverted at the end. A table of the 256 one-byte steps makes it a byte at a
// time; seven more tables, each the step of a byte followed by 1 to 7 zero bytes, let eight
// bytes go at once ("slicing by eight"), the register folded into the first two of them.
// Check value: "123456789" gives 0xBB3D.
#include "tovra/lha/Crc16.h"

#include <array>

namespace tovra::lha
{
namespace
{

using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables()
{
    CrcTables tables{};
    for (unsigned i = 0; i < 256; ++i)
    {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
        {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xA001U : crc >> 1;
        }
        tables[0][i] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t k = 1; k < 8; ++k)
    {
        for (unsigned i = 0; i < 256; ++i)
        {
            const unsigned prev = tables[k - 1][i];
            tables[k][i]        = static_cast<std::uint16_t>((prev >> 8) ^ tables[0][prev & 0xFFU]);
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();
static_assert(kCrcTables[0][1] == 0xC0C1 && kCrcTables[0][255] == 0x4040);

} // namespace

std::uint16_t Crc16(const void* data, std::size_t size, std::uint16_t crc)
{
    const auto* p  = static_cast<const std::uint8_t*>(data);
    unsigned value = crc;
    const auto& t  = kCrcTables;
    for (; size >= 8; size -= 8, p += 8)
    {
        const unsigned b0 = (p[0] ^ value) & 0xFFU;
        const unsigned b1 = (p[1] ^ (value >> 8)) & 0xFFU;
        value = t[7][b0] ^ t[6][b1] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
                t[1][p[6]] ^ t[0][p[7]];
    }
    for (; size != 0; --size, ++p)
    {
        value = t[0][(value ^ *p) & 0xFFU] ^ (value >> 8);
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace tovra::lha
