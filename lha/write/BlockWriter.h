// The block writer: one block of items with its own Huffman tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BitWriter.h"

namespace tovra::lha
{

constexpr unsigned kCharSymbols     = 510; // NC: 256 literals and the lengths 3..256
constexpr unsigned kLengthSymbols   = 19;  // NT: the code of the C-table lengths
constexpr unsigned kMinMatch        = 3;
constexpr unsigned kMaxMatch        = 256;
constexpr unsigned kMaxPositionSyms = 17;

// The bit length of j (0 for 0): the position symbol of the distance j + 1.
inline unsigned PositionSymbol(unsigned j)
{
    return j == 0 ? 0U : 32U - static_cast<unsigned>(__builtin_clz(j));
}

// The items of one block as the match finder produces them, with their frequencies.
// An item is a C symbol in the low 16 bits and, for a match, its distance - 1 in the high 16.
class CItemBuffer
{
  public:
    // A block holds at most 65535 items (its count has 16 bits).
    explicit CItemBuffer(std::size_t capacity) : m_items(std::min<std::size_t>(capacity, 65535)) {}

    void AddLiteral(std::uint8_t byte)
    {
        m_items[m_nCount++] = byte;
        m_charFreq[byte]++;
    }
    void AddMatch(unsigned length, unsigned distance)
    {
        const unsigned symbol = length + (256 - kMinMatch);
        const unsigned j      = distance - 1;
        m_items[m_nCount++]   = symbol | (j << 16);
        m_charFreq[symbol]++;
        m_positionFreq[PositionSymbol(j)]++;
    }
    bool full() const { return m_nCount == m_items.size(); }
    bool empty() const { return m_nCount == 0; }
    std::size_t count() const { return m_nCount; }
    void Clear();

    const std::uint32_t* items() const { return m_items.data(); }
    const std::uint32_t* charFreq() const { return m_charFreq; }
    const std::uint32_t* positionFreq() const { return m_positionFreq; }

  private:
    std::vector<std::uint32_t> m_items;
    std::size_t m_nCount                           = 0;
    std::uint32_t m_charFreq[kCharSymbols]         = {};
    std::uint32_t m_positionFreq[kMaxPositionSyms] = {};
};

// The code lengths a block was written with (0: the symbol did not occur).
struct BlockCodeLengths
{
    std::uint8_t charLengths[kCharSymbols];
    std::uint8_t positionLengths[kMaxPositionSyms];
};

// Writes `items` as one block: the item count, the T, C and P tables, the coded items.
// positionSymbols is NP (14, 16 or 17) and positionCountBits PBIT (4 or 5). When `used` is
// given, it receives the block's code lengths.
void WriteBlock(const CItemBuffer& items, unsigned positionSymbols, unsigned positionCountBits,
                CBitWriter& bits, BlockCodeLengths* used = nullptr);

} // namespace tovra::lha
