// The innermost steps of the optimal parse: the ends of one match at every length it allows,
// and the forward pass over a chunk that takes them for every match of every position.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovra::lha
{

// Lowers node[l] to from + term[l] where that is less, for l from first to last (nothing when
// first > last). Every value must be below 2^63. node and term are read (and node written back
// unchanged) up to three entries past last.
using RelaxFn = void (*)(std::uint64_t* node, const std::uint64_t* term, std::uint64_t from,
                         unsigned first, unsigned last);

// The plain form, for every processor.
void RelaxLengthsPlain(std::uint64_t* node, const std::uint64_t* term, std::uint64_t from,
                       unsigned first, unsigned last);

// The AVX2 form, or null where it is not built or the processor lacks AVX2.
RelaxFn RelaxLengthsAvx2();

// The entries past a chunk's last node and a term table's last length that the forms may read.
constexpr std::size_t kRelaxSlack = 4;

// What the forward pass over one chunk reads.
struct ForwardChunk
{
    const std::uint8_t* bytes;         // the chunk's bytes
    std::uint32_t size;                // how many
    const std::uint8_t* matchCount;    // per position: how many matches it has
    const std::uint32_t* matches;      // theirs in order: the distance's position symbol << 27 |
                                       // length << 16 | distance - 1
    const std::uint32_t* charCost;     // bits per literal (in the low 32 bits of a node's sum)
    const std::uint32_t* positionCost; // bits per position symbol, its extra bits included
    const std::uint64_t* term; // per length 3..256: the bits of its C symbol << 32 | l << 16
    unsigned niceLength;       // a match this long is taken only whole
};

// Gives every node of the chunk the fewest bits that reach it and how (node[i]: the bits in the
// high 32, the last item in the low 32: 0 a literal, else length << 16 | distance - 1; of two
// ways as cheap, the one with the smaller low half). node[0] must be 0 and node[1..size] above
// every sum, with kRelaxSlack entries more behind; term has kRelaxSlack entries past length 256.
// Every match of a position lowers the nodes of the lengths the matches before it do not reach
// (a match of niceLength or more only its own). Returns the number of matches read.
using ForwardPassFn = std::size_t (*)(const ForwardChunk& chunk, std::uint64_t* node);

std::size_t ForwardPassPlain(const ForwardChunk& chunk, std::uint64_t* node);

// The AVX2 form, or null where it is not built or the processor lacks AVX2.
ForwardPassFn ForwardPassAvx2();

// The fastest form this processor runs; every form gives the same result.
ForwardPassFn ForwardPassForThisProcessor();

} // namespace tovra::lha
