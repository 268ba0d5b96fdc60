// The forms of the parse's innermost step.
#include "RelaxLengths.h"

#include <algorithm>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TOVRA_LHA_HAS_AVX2_FORM 1
#endif

namespace tovra::lha
{
namespace
{

#if defined(TOVRA_LHA_HAS_AVX2_FORM)
// Four lengths at a time. Every value is below 2^63, so the signed compare serves.
__attribute__((target("avx2"))) void RelaxAvx2(std::uint64_t* __restrict node,
                                               const std::uint64_t* __restrict term,
                                               std::uint64_t from, unsigned first, unsigned last)
{
    const __m256i base = _mm256_set1_epi64x(static_cast<long long>(from));
    unsigned l         = first;
    for (; l + 3 <= last; l += 4)
    {
        auto* const at    = reinterpret_cast<__m256i*>(node + l);
        const __m256i now = _mm256_loadu_si256(at);
        const __m256i cand =
            _mm256_add_epi64(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(term + l)));
        _mm256_storeu_si256(at, _mm256_blendv_epi8(now, cand, _mm256_cmpgt_epi64(now, cand)));
    }
    for (; l <= last; ++l)
    {
        node[l] = std::min(node[l], from + term[l]);
    }
}
#endif

} // namespace

void RelaxLengthsPlain(std::uint64_t* __restrict node, const std::uint64_t* __restrict term,
                       std::uint64_t from, unsigned first, unsigned last)
{
    for (unsigned l = first; l <= last; ++l)
    {
        node[l] = std::min(node[l], from + term[l]);
    }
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

RelaxFn RelaxLengthsForThisProcessor()
{
    const RelaxFn avx2 = RelaxLengthsAvx2();
    return avx2 != nullptr ? avx2 : RelaxLengthsPlain;
}

} // namespace tovra::lha
