// Huffman codes for the block writer: lengths limited to 16 bits, complete, canonical.
#pragma once

#include <cstdint>

#include "Methods.h"

namespace tovra::lha
{

// Code lengths for the `count` symbols whose frequencies are `freq` (0: unused, length 0).
// When two or more symbols are used, the code is complete (the sum of 2^-length is exactly 1)
// and no length exceeds kMaxCodeLength. With fewer than two, every length is 0. Returns the
// number of used symbols.
unsigned BuildCodeLengths(const std::uint32_t* freq, unsigned count, std::uint8_t* lengths);

// Canonical codes for `lengths`: by increasing length, and by increasing symbol within a length.
void MakeCanonicalCodes(const std::uint8_t* lengths, unsigned count, std::uint16_t* codes);

} // namespace tovra::lha
