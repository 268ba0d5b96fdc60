// What the reader and the writer share about the -lh5-, -lh6- and -lh7- streams: the method
// table and the symbol counts that all three methods have in common.
#pragma once

#include <cstdint>
#include <string>

#include "tovra/lha/Method.h"

namespace tovra::lha
{

// What tells the methods apart.
struct MethodParameters
{
    Method method;
    const char* id;             // "-lh5-"
    unsigned dictionaryBits;    // the window is 2^dictionaryBits bytes (0 for -lh0-)
    unsigned positionSymbols;   // NP: position symbols 0..NP-1
    unsigned positionCountBits; // PBIT: width of the count of the position table
};

const MethodParameters& ParametersOf(Method method);

// The -lh5-, -lh6- or -lh7- method named `id` (5 characters), or null for every other method
// (-lh0- included: it has no stream to decode).
const MethodParameters* FindLhMethod(const std::string& id);

constexpr unsigned kCharSymbols     = 510; // NC: 256 literals and the lengths 3..256
constexpr unsigned kLengthSymbols   = 19;  // NT: the code of the C-table lengths
constexpr unsigned kCharCountBits   = 9;   // CBIT: width of the C-table count
constexpr unsigned kLengthCountBits = 5;   // TBIT: width of the T-table count
constexpr unsigned kMinMatch        = 3;
constexpr unsigned kMaxMatch        = 256;
constexpr unsigned kMaxPositionSyms = 17; // the largest NP (-lh7-)
constexpr unsigned kMaxCodeLength   = 16; // no Huffman code is longer

} // namespace tovra::lha
