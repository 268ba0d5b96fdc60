// The innermost step of the optimal parse: the ends of one match at every length it allows.
#pragma once

#include <cstdint>

namespace tovra::lha
{

// Lowers node[l] to from + term[l] where that is less, for l from first to last (nothing when
// first > last). Every value must be below 2^63.
using RelaxFn = void (*)(std::uint64_t* node, const std::uint64_t* term, std::uint64_t from,
                         unsigned first, unsigned last);

// The plain form, for every processor.
void RelaxLengthsPlain(std::uint64_t* node, const std::uint64_t* term, std::uint64_t from,
                       unsigned first, unsigned last);

// The fastest form this processor runs; every form gives the same result.
RelaxFn RelaxLengthsForThisProcessor();

// The AVX2 form, or null where it is not built or the processor lacks AVX2.
RelaxFn RelaxLengthsAvx2();

} // namespace tovra::lha
