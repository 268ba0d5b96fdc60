// The match finder: the sliding window over the source, hash chains and the lazy parse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BlockWriter.h"

namespace tovra::lha
{

// How hard the match finder looks.
struct MatchTuning
{
    unsigned maxChain;   // probes of one hash chain at most
    unsigned goodLength; // a previous match this long: probe a quarter of the chain only
    unsigned niceLength; // a match this long ends the search
    unsigned maxLazy;    // a previous match this long is taken without looking one byte on
    unsigned tooFar;     // a match of 3 bytes farther back than this is not worth its position
};

constexpr MatchTuning kDefaultTuning = {96, 8, 128, 16, 4096};

class CMatchFinder
{
  public:
    // Reads source bytes into `buffer` (at most `capacity` of them); 0 at the end (or on failure,
    // which the reader remembers for its caller).
    using ReadFn = std::function<std::size_t(std::uint8_t* buffer, std::size_t capacity)>;
    // Hands a full block of items on (and clears it); false stops the parse.
    using BlockFn = std::function<bool(CItemBuffer& items)>;

    CMatchFinder(unsigned dictionaryBits, const MatchTuning& tuning = kDefaultTuning);

    // Parses the whole source into items. Returns false when onBlock stopped it. The last, partial
    // block stays in `items` for the caller.
    bool Run(const ReadFn& read, CItemBuffer& items, const BlockFn& onBlock);

    // Prices the shortest matches with the codes of the block just written: a 3-byte match is
    // taken only when it costs fewer bits than its three literals would. Until the first block
    // is written, the tooFar rule stands in.
    void SetCosts(const BlockCodeLengths& lengths);

  private:
    void Refill(const ReadFn& read);
    bool ShortMatchPays(std::uint32_t pos, unsigned length, unsigned distance) const;

    std::uint32_t m_nWindow;
    MatchTuning m_tuning;
    unsigned m_nHashBits;
    std::vector<std::uint8_t> m_arrBuffer; // source bytes from m_nBase to m_nEnd
    // Per hash: the latest position + 1 (0: none); cleared for each member.
    std::unique_ptr<std::uint32_t[]> m_arrHead;
    // Per position mod 2 * window: the previous one + 1. Never cleared: an entry is read only
    // after its position was entered in this member.
    std::unique_ptr<std::uint32_t[]> m_arrChain;
    std::uint32_t m_nBase = 0; // the member position of m_arrBuffer[0]
    std::uint32_t m_nEnd  = 0; // the member position after the last byte read
    bool m_bEof           = false;
    bool m_bCosts         = false;                 // m_arrCharCost and m_arrPositionCost are known
    std::uint8_t m_arrCharCost[kCharSymbols] = {}; // bits per C symbol
    std::uint8_t m_arrPositionCost[kMaxPositionSyms] =
        {}; // bits per position symbol, extra included
};

} // namespace tovra::lha
