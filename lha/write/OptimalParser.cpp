// The optimal parser.
//
// A segment is parsed in chunks of 32 KiB. For every position of a chunk the match finder lists
// the matches worth having: the nearest match of each length that a nearer one does not reach.
// It looks up the latest position with the same three bytes, then walks a binary tree of the
// positions with the same 4-byte hash (at most maxChain steps, and never farther back than the
// window or the member's start). A match of niceLength or more ends the search, and the bytes it
// covers are entered in the tree without being parsed, with at most insertChain steps: a walk
// cut short drops the subtrees it did not reach, which inside long matches costs next to nothing
// in size and saves most of the walking on repetitive records.
//
// The chunk is then parsed by prices: a forward pass gives every position the fewest bits that
// reach it (a literal from the position before, or a match of any length 3..256 from a position
// further back, priced by the C code of its length symbol, the P code of its position symbol and
// the extra bits of its distance), and the cheapest path is read back from the chunk's end.
//
// A block is parsed twice. The first pass prices the symbols with the code lengths of the block
// before (at the segment's start, with estimates from its byte frequencies); once it has
// gathered blockItems items, the block ends at that chunk's end, code lengths are built from the
// symbols that pass chose, and the block is parsed again with them from the stored matches. The
// second pass's items are written with codes built for them (the block writer), and these code
// lengths price the next block's first pass. When the first pass's items cost within 1/600 of
// the same bits by the prices they were chosen with as by their own code lengths (a block much
// like the one before), the second pass would choose nearly the same items: the first pass's
// are written instead.
//
// A block is not split where the kinds of bytes change (records whose fields alternate between
// digits, letters and Shift-JIS text): the tables of a block cost about 160 bytes on such records,
// more than a block that follows one kind of field saves.
#include "OptimalParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ByteCompare.h"

#include "Huffman.h"
#include "RelaxLengths.h"

namespace tovra::lha
{
namespace
{

const ForwardPassFn g_forward = ForwardPassForThisProcessor();

constexpr std::size_t kChunk       = 32 * 1024;
constexpr std::size_t kSlack       = kMaxMatch + 16; // readable bytes past the data
constexpr unsigned kHash3Bits      = 14;
constexpr unsigned kHash4Bits      = 16;
constexpr std::uint64_t kUnreached = ~std::uint64_t{0} >> 1; // above every sum, also as signed
constexpr unsigned kUnusedCost     = 15; // bits of a symbol the pricing block did not use
// A block's first pass is written as it is when its items cost less than 1/kClosePrices more
// or fewer bits by the prices they were chosen with than by their own code lengths. Wider
// (1/250) halves the second passes of text but adds a tenth of a percent to its size; 1/300
// still added half a tenth to -lh6- on generated records.
constexpr std::uint64_t kClosePrices = 600;

inline std::uint32_t Hash3(std::uint32_t four)
{
    return ((four & 0xFFFFFFU) * 0x9E3779B1U) >> (32 - kHash3Bits);
}
inline std::uint32_t Hash4(std::uint32_t four)
{
    return (four * 0x9E3779B1U) >> (32 - kHash4Bits);
}

// A found match as the forward pass reads it: its distance's position symbol from bit 27, the
// length from bit 16, distance - 1 in the low 16.
inline std::uint32_t PackMatch(unsigned length, unsigned distance)
{
    return (PositionSymbol(distance - 1U) << 27) | (length << 16) | (distance - 1U);
}

// Bits per symbol, as the parse counts them.
struct Prices
{
    std::uint32_t charCost[kCharSymbols];
    std::uint32_t positionCost[kMaxPositionSyms]; // the P code and the extra bits

    void FromLengths(const std::uint8_t* charLengths, const std::uint8_t* positionLengths)
    {
        for (unsigned s = 0; s < kCharSymbols; ++s)
        {
            charCost[s] = charLengths[s] != 0 ? charLengths[s] : kUnusedCost;
        }
        for (unsigned p = 0; p < kMaxPositionSyms; ++p)
        {
            const unsigned extra = p > 1 ? p - 1 : 0;
            positionCost[p] = (positionLengths[p] != 0 ? positionLengths[p] : kUnusedCost) + extra;
        }
    }

    // Before any block: literals by their frequency in `sample`, lengths and positions by
    // what text and records usually give.
    void Estimate(const std::uint8_t* sample, std::size_t size)
    {
        std::uint32_t freq[256] = {};
        for (std::size_t i = 0; i < size; ++i)
        {
            freq[sample[i]]++;
        }
        const double total = static_cast<double>(size) + 256.0;
        for (unsigned s = 0; s < 256; ++s)
        {
            const double bits = std::log2(total / (freq[s] + 1.0));
            charCost[s]       = static_cast<std::uint32_t>(std::clamp(std::lround(bits), 1L, 15L));
        }
        for (unsigned s = 256; s < kCharSymbols; ++s)
        {
            const unsigned length = s - 253;
            charCost[s] =
                5 + static_cast<std::uint32_t>(std::log2(static_cast<double>(length - 2)));
        }
        for (unsigned p = 0; p < kMaxPositionSyms; ++p)
        {
            positionCost[p] = 4 + (p > 1 ? p - 1 : 0);
        }
    }

    std::uint32_t Distance(unsigned j) const { return positionCost[PositionSymbol(j)]; }

    // The bits of symbols with these frequencies.
    std::uint64_t Bits(const std::uint32_t* charFreq, const std::uint32_t* positionFreq) const
    {
        std::uint64_t sum = 0;
        for (unsigned s = 0; s < kCharSymbols; ++s)
        {
            sum += std::uint64_t{charFreq[s]} * charCost[s];
        }
        for (unsigned p = 0; p < kMaxPositionSyms; ++p)
        {
            sum += std::uint64_t{positionFreq[p]} * positionCost[p];
        }
        return sum;
    }
};

} // namespace

struct CSegmentParser::State
{
    ParserTuning given; // as the caller gave it
    ParserTuning tuning;
    unsigned nPositionSymbols   = 0;
    unsigned nPositionCountBits = 0;
    std::uint32_t nWindow       = 0;
    unsigned nInsertChain       = 0;

    std::vector<std::uint8_t> bytes; // history and segment, with slack
    // The hash tables hold positions as nBase + position + 1, so that entries left from earlier
    // segments (all below nBase + 1) count as none without clearing the tables each time.
    std::vector<std::uint32_t> head3; // per 3-byte hash: the latest position
    std::vector<std::uint32_t> head4; // per 4-byte hash: the latest position
    std::vector<std::uint32_t> tree;  // per position mod the window: its two subtrees
    std::uint32_t nBase     = 0;
    std::uint32_t nNextBase = 0;
    std::uint32_t nDataEnd  = 0; // the end of the bytes

    // The matches of the block's positions, stored by the first pass for the second.
    std::vector<std::uint8_t> matchCount;
    std::vector<std::uint32_t> matches; // the first nMatches are the block's
    std::size_t nMatches = 0;
    // The first pass's items: a literal's byte, or a match's length << 16 | distance - 1.
    std::vector<std::uint32_t> firstItems;

    // The forward pass over one chunk.
    // Per position: the fewest bits that reach it in the high 32 bits, and how in the low 32 (0:
    // a literal, else the match's length << 16 | distance - 1). Of two ways as cheap the one with
    // the smaller low half is kept (a literal, then the shorter match, then the nearer), so the
    // pass is a plain minimum.
    std::vector<std::uint64_t> node;
    std::vector<std::uint32_t> path;

    Prices prices;
    CItemBuffer items{65535};
    std::uint64_t nItems  = 0;
    std::uint64_t nBlocks = 0;

    // Finds the matches at pos (at most `limit` bytes long) into `out` when `out` is given, and
    // enters pos in the tables. Returns the number found; `longest` receives the longest length.
    //
    // The 4-byte hash leads to a binary tree of the window's positions with that hash, ordered
    // by the bytes that follow them (up to 256, or the data's end); walking down from the root
    // meets the positions that share the longest prefixes with pos, nearest first, and the walk
    // re-links the tree so that pos becomes its new root. A walk stops after maxChain steps
    // (insertChain when pos is only entered),
    // and the subtrees not reached are cut off there.
    template <bool kFind>
    unsigned Search(std::uint32_t pos, std::uint32_t limit, std::uint32_t* out, unsigned& longest)
    {
        // Copied out of the members: the stores into the tree could otherwise alias them.
        const std::uint8_t* const here = bytes.data() + pos;
        std::uint32_t* const nodes     = tree.data();
        const std::uint32_t mask       = nWindow - 1;
        const std::uint32_t four       = Load32(here);
        const std::uint32_t h3         = Hash3(four);
        const std::uint32_t h4         = Hash4(four);
        const std::uint32_t cand3      = head3[h3];
        std::uint32_t candidate        = head4[h4];
        const std::uint32_t entry      = nBase + pos + 1;
        head3[h3]                      = entry;
        head4[h4]                      = entry;
        // A candidate is in reach at a distance of 1 to `reach`: entered in this segment's
        // tables (above nBase) and inside the window.
        const std::uint32_t reach = std::min(pos, mask);
        const unsigned lenLimit   = std::min<std::uint32_t>(kMaxMatch, nDataEnd - pos);
        const unsigned clip       = std::min<unsigned>(lenLimit, limit);
        const unsigned good       = tuning.goodLength;
        const unsigned goodChain  = tuning.maxChain / 4;
        unsigned count            = 0;
        unsigned best             = kMinMatch - 1;
        longest                   = 0;
        if (kFind && clip >= kMinMatch && entry - cand3 - 1 < reach)
        {
            const std::uint8_t* there = here - (entry - cand3);
            if ((Load32(there) & 0xFFFFFFU) == (four & 0xFFFFFFU))
            {
                best         = 3 + CommonLength(there + 3, here + 3, clip - 3);
                out[count++] = PackMatch(best, entry - cand3);
            }
        }
        std::uint32_t* left  = &nodes[2 * (entry & mask) + 1]; // where the next smaller goes
        std::uint32_t* right = &nodes[2 * (entry & mask)];     // where the next greater goes
        unsigned leftLength  = 0;
        unsigned rightLength = 0;
        unsigned depth       = kFind ? tuning.maxChain : nInsertChain;
        for (;;)
        {
            const std::uint32_t delta = entry - candidate;
            if (delta - 1 >= reach || depth-- == 0)
            {
                *left = *right = 0;
                break;
            }
            std::uint32_t* pair       = &nodes[2 * (candidate & mask)];
            const std::uint8_t* there = here - delta;
            unsigned length           = std::min(leftLength, rightLength);
            if (there[length] == here[length])
            {
                ++length;
                length += CommonLength(there + length, here + length, lenLimit - length);
                if (kFind)
                {
                    const unsigned clipped = std::min(length, clip);
                    if (clipped > best)
                    {
                        if (best < good && clipped >= good)
                        {
                            depth = std::min(depth, goodChain);
                        }
                        best         = clipped;
                        out[count++] = PackMatch(clipped, delta);
                    }
                }
                if (length >= lenLimit)
                {
                    // The same bytes as far as they are compared: pos takes the place of that
                    // position in the tree.
                    *right = pair[0];
                    *left  = pair[1];
                    break;
                }
            }
            if (there[length] < here[length])
            {
                *right      = candidate;
                right       = pair + 1;
                candidate   = *right;
                rightLength = length;
            }
            else
            {
                *left      = candidate;
                left       = pair;
                candidate  = *left;
                leftLength = length;
            }
        }
        longest = count != 0 ? best : 0;
        return count;
    }

    void Insert(std::uint32_t pos)
    {
        unsigned ignored = 0;
        Search<false>(pos, 0, nullptr, ignored);
    }

    // Lists the matches of every position of [start, end) (appending to matchCount and
    // matches). The last three positions of the data are not searched.
    void FindChunk(std::uint32_t start, std::uint32_t end, std::uint32_t dataEnd)
    {
        const std::size_t countAt = matchCount.size();
        matchCount.resize(countAt + (end - start)); // 0 where nothing is found
        std::uint8_t* const counts    = matchCount.data() + countAt;
        const std::uint32_t searchEnd = dataEnd >= 3 ? dataEnd - 3 : 0;
        const std::uint32_t stopAt    = std::min(end, searchEnd);
        std::uint32_t pos             = start;
        while (pos < stopAt)
        {
            // The matches are written in place: a search finds fewer than kMaxMatch of them,
            // as their lengths grow.
            if (matches.size() - nMatches < kMaxMatch)
            {
                matches.resize(2 * matches.size() + kMaxMatch);
            }
            unsigned longest    = 0;
            const unsigned n    = Search<true>(pos, end - pos, matches.data() + nMatches, longest);
            counts[pos - start] = static_cast<std::uint8_t>(n);
            nMatches += n;
            if (longest >= tuning.niceLength)
            {
                // The bytes of a long match are entered, not searched.
                const std::uint32_t stop = std::min(pos + longest, end);
                for (std::uint32_t q = pos + 1; q < std::min(stop, searchEnd); ++q)
                {
                    Insert(q);
                }
                pos = stop;
                continue;
            }
            ++pos;
        }
    }

    // The forward pass and the path back over [start, end), whose matches start at
    // matchCount[countAt] and matches[matchAt]. Calls add(length, distance) per item in order
    // (length 0: a literal). Advances countAt and matchAt past the chunk.
    template <typename AddFn>
    void ParseChunk(std::uint32_t start, std::uint32_t end, std::size_t& countAt,
                    std::size_t& matchAt, AddFn&& add)
    {
        const std::uint32_t n   = end - start;
        const std::uint8_t* src = bytes.data() + start;
        std::fill(node.begin(), node.begin() + static_cast<std::ptrdiff_t>(n) + 1, kUnreached);
        node[0]                 = 0;
        std::uint64_t* const at = node.data();
        // Per length: the bits of its C symbol (high half) and the length (in the choice's place).
        std::uint64_t term[kMaxMatch + 1 + kRelaxSlack] = {};
        for (unsigned length = kMinMatch; length <= kMaxMatch; ++length)
        {
            term[length] = (std::uint64_t{prices.charCost[length + (256 - kMinMatch)]} << 32) |
                           (std::uint64_t{length} << 16);
        }
        const ForwardChunk chunk = {src,
                                    n,
                                    matchCount.data() + countAt,
                                    matches.data() + matchAt,
                                    prices.charCost,
                                    prices.positionCost,
                                    term,
                                    tuning.niceLength};
        matchAt += g_forward(chunk, at);
        countAt += n;
        // The path back from the chunk's end, then its items in order.
        path.clear();
        for (std::uint32_t i = n; i > 0;)
        {
            const auto c = static_cast<std::uint32_t>(at[i]);
            path.push_back(c);
            i -= c == 0 ? 1 : c >> 16;
        }
        std::uint32_t pos = 0;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
        {
            const std::uint32_t c = *it;
            if (c == 0)
            {
                add(0U, static_cast<unsigned>(src[pos]));
                ++pos;
            }
            else
            {
                add(c >> 16, (c & 0xFFFFU) + 1U);
                pos += c >> 16;
            }
        }
    }

    void WriteItems(CBitWriter& bits, BlockCodeLengths& lengths)
    {
        WriteBlock(items, nPositionSymbols, nPositionCountBits, bits, &lengths);
        nItems += items.count();
        ++nBlocks;
        items.Clear();
        prices.FromLengths(lengths.charLengths, lengths.positionLengths);
    }
};

CSegmentParser::CSegmentParser(unsigned dictionaryBits, unsigned positionSymbols,
                               unsigned positionCountBits, const ParserTuning& tuning)
    : m_pState(new State)
{
    State& s             = *m_pState;
    s.given              = tuning;
    s.tuning             = tuning;
    s.tuning.niceLength  = std::clamp(tuning.niceLength, kMinMatch + 1, kMaxMatch);
    s.tuning.blockItems  = std::clamp<std::size_t>(tuning.blockItems, 1, 65535 - kChunk);
    s.nPositionSymbols   = positionSymbols;
    s.nPositionCountBits = positionCountBits;
    s.nWindow            = 1U << dictionaryBits;
    // The trees of the larger windows are deeper: entering a position there walks twice as far.
    s.nInsertChain = dictionaryBits > 13 ? 2 * tuning.insertChain : tuning.insertChain;
    s.head3.resize(std::size_t{1} << kHash3Bits);
    s.head4.resize(std::size_t{1} << kHash4Bits);
    s.tree.resize(std::size_t{2} << dictionaryBits);
    s.node.resize(kChunk + 1 + kRelaxSlack, kUnreached);
}

CSegmentParser::~CSegmentParser() = default;

bool CSegmentParser::Has(unsigned dictionaryBits, unsigned positionSymbols,
                         unsigned positionCountBits, const ParserTuning& tuning) const
{
    const State& s = *m_pState;
    return s.nWindow == (1U << dictionaryBits) && s.nPositionSymbols == positionSymbols &&
           s.nPositionCountBits == positionCountBits && s.given.maxChain == tuning.maxChain &&
           s.given.goodLength == tuning.goodLength && s.given.niceLength == tuning.niceLength &&
           s.given.blockItems == tuning.blockItems && s.given.insertChain == tuning.insertChain;
}

std::uint64_t CSegmentParser::itemCount() const
{
    return m_pState->nItems;
}

std::uint64_t CSegmentParser::blockCount() const
{
    return m_pState->nBlocks;
}

void CSegmentParser::Encode(const std::uint8_t* data, std::size_t history, std::size_t size,
                            CBitWriter& bits)
{
    State& s = *m_pState;
    if (size == 0)
    {
        return;
    }
    if (history > s.nWindow)
    {
        // History beyond the window cannot be reached.
        data += history - s.nWindow;
        history = s.nWindow;
    }
    const std::size_t total = history + size;
    s.bytes.resize(total + kSlack);
    std::memcpy(s.bytes.data(), data, total);
    std::memset(s.bytes.data() + total, 0, kSlack);
    if (total + 1 > 0xFFFFFFFFU - s.nNextBase)
    {
        std::fill(s.head3.begin(), s.head3.end(), 0U);
        std::fill(s.head4.begin(), s.head4.end(), 0U);
        s.nNextBase = 0;
    }
    s.nBase            = s.nNextBase;
    s.nNextBase        = s.nBase + static_cast<std::uint32_t>(total);
    const auto dataEnd = static_cast<std::uint32_t>(total);
    s.nDataEnd         = dataEnd;
    for (std::uint32_t pos = 0; pos < history; ++pos)
    {
        if (pos + 3 < dataEnd)
        {
            s.Insert(pos);
        }
    }

    s.prices.Estimate(s.bytes.data() + history, std::min<std::size_t>(size, 64 * 1024));
    BlockCodeLengths lengths{};
    auto blockStart = static_cast<std::uint32_t>(history);
    while (blockStart < dataEnd)
    {
        // The first pass: chunk after chunk until the block has its items.
        s.matchCount.clear();
        s.nMatches = 0;
        s.firstItems.clear();
        std::uint32_t charFreq[kCharSymbols]         = {};
        std::uint32_t positionFreq[kMaxPositionSyms] = {};
        std::size_t itemCount                        = 0;
        std::uint32_t end                            = blockStart;
        std::size_t countAt                          = 0;
        std::size_t matchAt                          = 0;
        while (end < dataEnd && itemCount < s.tuning.blockItems)
        {
            const std::uint32_t chunkStart = end;
            end = static_cast<std::uint32_t>(std::min<std::size_t>(dataEnd, chunkStart + kChunk));
            s.FindChunk(chunkStart, end, dataEnd);
            s.ParseChunk(chunkStart, end, countAt, matchAt, [&](unsigned length, unsigned value) {
                ++itemCount;
                if (length == 0)
                {
                    charFreq[value]++;
                    s.firstItems.push_back(value);
                }
                else
                {
                    charFreq[length + (256 - kMinMatch)]++;
                    positionFreq[PositionSymbol(value - 1)]++;
                    s.firstItems.push_back((length << 16) | (value - 1));
                }
            });
        }

        // The second pass, priced by the first pass's own choices; unless the first pass's
        // items cost nearly as many bits by the prices they were chosen with as by their own
        // code lengths: then a second pass would choose nearly the same items, and the first
        // pass's are written.
        std::uint8_t charLengths[kCharSymbols];
        std::uint8_t positionLengths[kMaxPositionSyms] = {};
        // A code of one used symbol has no lengths: price that symbol as one bit.
        if (BuildCodeLengths(charFreq, kCharSymbols, charLengths) == 1)
        {
            for (unsigned c = 0; c < kCharSymbols; ++c)
            {
                charLengths[c] = charFreq[c] != 0 ? 1 : 0;
            }
        }
        if (BuildCodeLengths(positionFreq, s.nPositionSymbols, positionLengths) == 1)
        {
            for (unsigned p = 0; p < s.nPositionSymbols; ++p)
            {
                positionLengths[p] = positionFreq[p] != 0 ? 1 : 0;
            }
        }
        const std::uint64_t pricedBits = s.prices.Bits(charFreq, positionFreq);
        s.prices.FromLengths(charLengths, positionLengths);
        const std::uint64_t ownBits = s.prices.Bits(charFreq, positionFreq);
        const std::uint64_t apart =
            pricedBits > ownBits ? pricedBits - ownBits : ownBits - pricedBits;
        if (apart * kClosePrices < ownBits)
        {
            for (const std::uint32_t item : s.firstItems)
            {
                if (s.items.full())
                {
                    s.WriteItems(bits, lengths);
                }
                if (item < 256)
                {
                    s.items.AddLiteral(static_cast<std::uint8_t>(item));
                }
                else
                {
                    s.items.AddMatch(item >> 16, (item & 0xFFFFU) + 1U);
                }
            }
            if (!s.items.empty())
            {
                s.WriteItems(bits, lengths);
            }
            blockStart = end;
            continue;
        }
        countAt = 0;
        matchAt = 0;
        for (std::uint32_t chunkStart = blockStart; chunkStart < end;)
        {
            const std::uint32_t chunkEnd =
                static_cast<std::uint32_t>(std::min<std::size_t>(end, chunkStart + kChunk));
            s.ParseChunk(chunkStart, chunkEnd, countAt, matchAt,
                         [&](unsigned length, unsigned value) {
                             if (s.items.full())
                             {
                                 s.WriteItems(bits, lengths);
                             }
                             if (length == 0)
                             {
                                 s.items.AddLiteral(static_cast<std::uint8_t>(value));
                             }
                             else
                             {
                                 s.items.AddMatch(length, value);
                             }
                         });
            chunkStart = chunkEnd;
        }
        if (!s.items.empty())
        {
            s.WriteItems(bits, lengths);
        }
        blockStart = end;
    }
}

} // namespace tovra::lha
