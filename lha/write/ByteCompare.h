// Unaligned loads and the length of a common prefix, eight bytes at a time: what both match
// finders compare candidate strings with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tovra::lha
{

inline std::uint16_t Load16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline std::uint32_t Load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The length of the common prefix of a and b, at most `limit` (reads up to 8 bytes beyond).
inline unsigned CommonLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    while (n < limit)
    {
        const std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
        if (diff != 0)
        {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            n += static_cast<unsigned>(__builtin_clzll(diff)) >> 3;
#else
            n += static_cast<unsigned>(__builtin_ctzll(diff)) >> 3;
#endif
            return std::min(n, limit);
        }
        n += 8;
    }
    return limit;
}

} // namespace tovra::lha
