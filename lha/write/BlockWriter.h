// The block writer: one block of items with its own Huffman tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BitWriter.h"
#include "Methods.h"

namespace tovra::lha
{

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
    explicit CItemBuffer(std::size_t capacity) : m_arrItems(std::min<std::size_t>(capacity, 65535))
    {
    }

    void AddLiteral(std::uint8_t byte)
    {
        m_arrItems[m_nCount++] = byte;
        m_arrCharFreq[byte]++;
    }
    void AddMatch(unsigned length, unsigned distance)
    {
        const unsigned symbol  = length + (256 - kMinMatch);
        const unsigned j       = distance - 1;
        m_arrItems[m_nCount++] = symbol | (j << 16);
        m_arrCharFreq[symbol]++;
        m_arrPositionFreq[PositionSymbol(j)]++;
    }
    bool full() const { return m_nCount == m_arrItems.size(); }
    bool empty() const { return m_nCount == 0; }
    std::size_t count() const { return m_nCount; }
    void Clear();

    const std::uint32_t* items() const { return m_arrItems.data(); }
    const std::uint32_t* charFreq() const { return m_arrCharFreq; }
    const std::uint32_t* positionFreq() const { return m_arrPositionFreq; }

  private:
    std::vector<std::uint32_t> m_arrItems;
    std::size_t m_nCount                              = 0;
    std::uint32_t m_arrCharFreq[kCharSymbols]         = {};
    std::uint32_t m_arrPositionFreq[kMaxPositionSyms] = {};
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
