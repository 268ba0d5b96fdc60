// The optimal parser: one segment of a member into blocks, each parsed for the fewest bits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BitWriter.h"
#include "BlockWriter.h"

namespace tovra::lha
{

// How hard the parser looks.
struct ParserTuning
{
    unsigned maxChain;      // probes of the 4-byte hash chain at most
    unsigned goodLength;    // once a match is this long, a quarter of the probes at most remain
    unsigned niceLength;    // a match this long ends the search, and the bytes it covers are
                            // neither searched nor parsed
    std::size_t blockItems; // a block closes once its first pass has this many items
    unsigned insertChain;   // steps at most where a position is only entered in the tree (the
                            // bytes a long match covers, the history before a segment), in
                            // the 8 KiB window; twice as many in the larger ones
};

constexpr ParserTuning kDefaultParserTuning = {24, 16, 48, 24 * 1024, 8};

// Encodes segments: stretches of a member that follow some history of the member (the bytes
// before them, as far back as the window reaches). One parser per thread; it keeps its tables
// from one segment to the next.
class CSegmentParser
{
  public:
    CSegmentParser(unsigned dictionaryBits, unsigned positionSymbols, unsigned positionCountBits,
                   const ParserTuning& tuning = kDefaultParserTuning);
    ~CSegmentParser();
    CSegmentParser(const CSegmentParser&)            = delete;
    CSegmentParser& operator=(const CSegmentParser&) = delete;

    // Appends the segment data[history, history + size) to `bits` as whole blocks. Matches may
    // reach into the `history` bytes before it (at most the window; 0 at the member's start).
    void Encode(const std::uint8_t* data, std::size_t history, std::size_t size, CBitWriter& bits);

    // Whether the parser was made with these settings.
    bool Has(unsigned dictionaryBits, unsigned positionSymbols, unsigned positionCountBits,
             const ParserTuning& tuning) const;

    // Items and blocks written since the parser was made.
    std::uint64_t itemCount() const;
    std::uint64_t blockCount() const;

  private:
    struct State;
    std::unique_ptr<State> m_pState;
};

} // namespace tovra::lha
