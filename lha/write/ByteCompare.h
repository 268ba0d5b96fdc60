// Unaligned loads and the length of a common prefix, 32 or 8 bytes at a time: what both match
// finders compare candidate strings with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The length of the common prefix of a and b, at most `limit` (reads up to 32 bytes beyond).
inline unsigned CommonLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    unsigned n = 0;
#if defined(__SSE2__)
    // Sixteen bytes first, where most candidates differ; then thirty-two at a time, so that the
    // long matches of repetitive records are compared in a few steps.
    const auto Same16 = [a, b](unsigned at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    };
    const unsigned first = Same16(0);
    if (first != 0xFFFFU)
    {
        return std::min(static_cast<unsigned>(__builtin_ctz(~first)), limit);
    }
    n = 16;
    while (n < limit)
    {
        const unsigned same = Same16(n) | (Same16(n + 16) << 16);
        if (same != 0xFFFFFFFFU)
        {
            n += static_cast<unsigned>(__builtin_ctz(~same));
            return std::min(n, limit);
        }
        n += 32;
    }
#else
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
#endif
    return limit;
}

} // namespace tovra::lha
