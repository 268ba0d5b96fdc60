// The forms of the parse's innermost steps.
//
// The forward pass is written out once per form, so that the AVX2 form's steps are compiled
// into its loop (a call per match costs more than the few lengths most matches add).
#include "RelaxLengths.h"

#include <algorithm>

#include "BlockWriter.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TOVRA_LHA_HAS_AVX2_FORM 1
#endif

namespace tovra::lha
{
namespace
{

inline void RelaxPlainInline(std::uint64_t* __restrict node, const std::uint64_t* __restrict term,
                             std::uint64_t from, unsigned first, unsigned last)
{
    for (unsigned l = first; l <= last; ++l)
    {
        node[l] = std::min(node[l], from + term[l]);
    }
}

#if defined(TOVRA_LHA_HAS_AVX2_FORM)
// From kLaneMask + 3 - r: lanes 0 to r kept, the others not.
constexpr long long kLaneMask[7] = {-1, -1, -1, -1, 0, 0, 0};

// Four lengths at a time; the last group only where it is inside the range (the lanes past it
// are written back as they were). Every value is below 2^63, so the signed compare serves.
__attribute__((target("avx2"), always_inline)) inline void RelaxAvx2Inline(
    std::uint64_t* __restrict node, const std::uint64_t* __restrict term, std::uint64_t from,
    unsigned first, unsigned last)
{
    const __m256i base = _mm256_set1_epi64x(static_cast<long long>(from));
    for (unsigned l = first; l <= last; l += 4)
    {
        auto* const at    = reinterpret_cast<__m256i*>(node + l);
        const __m256i now = _mm256_loadu_si256(at);
        const __m256i cand =
            _mm256_add_epi64(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(term + l)));
        __m256i lower = _mm256_cmpgt_epi64(now, cand);
        if (last - l < 3)
        {
            lower = _mm256_and_si256(lower, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                kLaneMask + 3 - (last - l))));
        }
        _mm256_storeu_si256(at, _mm256_blendv_epi8(now, cand, lower));
    }
}

__attribute__((target("avx2"))) void RelaxAvx2(std::uint64_t* node, const std::uint64_t* term,
                                               std::uint64_t from, unsigned first, unsigned last)
{
    RelaxAvx2Inline(node, term, from, first, last);
}

__attribute__((target("avx2"))) std::size_t ForwardAvx2(const ForwardChunk& chunk,
                                                        std::uint64_t* const node)
{
    constexpr std::uint64_t kPriceMask  = ~std::uint64_t{0} << 32;
    const std::uint8_t* const src       = chunk.bytes;
    const std::uint8_t* counts          = chunk.matchCount;
    const std::uint32_t* const matches  = chunk.matches;
    const std::uint32_t* const charCost = chunk.charCost;
    const std::uint32_t* const position = chunk.positionCost;
    const std::uint64_t* const term     = chunk.term;
    const unsigned nice                 = chunk.niceLength;
    const std::uint32_t* next           = matches;
    // The node of the position at hand stays in a register: its matches lower only nodes three
    // and more ahead.
    std::uint64_t current = node[0];
    for (std::uint32_t i = 0; i < chunk.size; ++i)
    {
        const std::uint64_t here        = current & kPriceMask;
        const std::uint64_t lit         = here + (std::uint64_t{charCost[src[i]]} << 32);
        current                         = node[i + 1] < lit ? node[i + 1] : lit;
        node[i + 1]                     = current;
        const std::uint32_t* const stop = next + counts[i];
        unsigned length                 = kMinMatch;
        for (; next != stop; ++next)
        {
            const std::uint32_t match = *next;
            const unsigned longest    = (match >> 16) & 0x1FFU;
            const unsigned j          = match & 0xFFFFU;
            if (longest >= nice)
            {
                length = longest;
            }
            RelaxAvx2Inline(node + i, term, here + (std::uint64_t{position[match >> 27]} << 32) + j,
                            length, longest);
            length = std::max(length, longest + 1);
        }
    }
    const auto at = static_cast<std::size_t>(next - matches);
    return at;
}
#endif

} // namespace

void RelaxLengthsPlain(std::uint64_t* __restrict node, const std::uint64_t* __restrict term,
                       std::uint64_t from, unsigned first, unsigned last)
{
    RelaxPlainInline(node, term, from, first, last);
}

RelaxFn RelaxLengthsAvx2()
{
#if defined(TOVRA_LHA_HAS_AVX2_FORM)
    __builtin_cpu_init(); // callers may run before main, before the runtime's own set-up
    if (__builtin_cpu_supports("avx2"))
    {
        return RelaxAvx2;
    }
#endif
    return nullptr;
}

std::size_t ForwardPassPlain(const ForwardChunk& chunk, std::uint64_t* const node)
{
    constexpr std::uint64_t kPriceMask = ~std::uint64_t{0} << 32;
    const std::uint8_t* const src      = chunk.bytes;
    std::size_t at                     = 0;
    for (std::uint32_t i = 0; i < chunk.size; ++i)
    {
        const std::uint64_t here = node[i] & kPriceMask;
        node[i + 1] = std::min(node[i + 1], here + (std::uint64_t{chunk.charCost[src[i]]} << 32));
        const unsigned count = chunk.matchCount[i];
        unsigned length      = kMinMatch;
        for (unsigned k = 0; k < count; ++k)
        {
            const std::uint32_t match = chunk.matches[at++];
            const unsigned longest    = (match >> 16) & 0x1FFU;
            const unsigned j          = match & 0xFFFFU;
            if (longest >= chunk.niceLength)
            {
                length = longest;
            }
            RelaxPlainInline(node + i, chunk.term,
                             here + (std::uint64_t{chunk.positionCost[match >> 27]} << 32) + j,
                             length, longest);
            length = std::max(length, longest + 1);
        }
    }
    return at;
}

ForwardPassFn ForwardPassAvx2()
{
#if defined(TOVRA_LHA_HAS_AVX2_FORM)
    if (RelaxLengthsAvx2() != nullptr)
    {
        return ForwardAvx2;
    }
#endif
    return nullptr;
}

ForwardPassFn ForwardPassForThisProcessor()
{
    const ForwardPassFn avx2 = ForwardPassAvx2();
    return avx2 != nullptr ? avx2 : ForwardPassPlain;
}

} // namespace tovra::lha
