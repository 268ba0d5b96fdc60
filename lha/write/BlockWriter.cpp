// The block writer.
//
// A block is its item count (16 bits), three code tables and the items. The C code covers the
// 510 literal and length symbols; its lengths are sent as symbols of the small T code (one zero,
// a run of 3-18 zeros with 4 extra bits, a run of 20 or more with 9, or a length 1-16), and the T
// code's own lengths go first, in the "pt" form: each length in 3 bits, 7 and above as 111 and a
// unary tail, with a 2-bit count of zero lengths after the third. The P code of the position
// symbols follows in the same form. An item is its C code; a match adds the P code of the bit
// length p of its distance - 1 and the low p - 1 bits of that number.
//
// Readers differ in what they accept, so the tables keep to the form all of them read:
//   - every code is complete and no longer than 16 bits;
//   - a C code with one used symbol gets a second, never used, symbol of the same length 1
//     (one reader refuses the single-symbol form of the C table);
//   - when the C lengths would be sent with one T symbol only, one more zero length is sent, so
//     that the T code has two symbols (the same reader refuses the single-symbol T table);
//   - the P table uses the single-symbol form (count 0, then the symbol) when at most one
//     position symbol occurs; every reader takes that;
//   - no zero run reaches past the table's count.
#include "BlockWriter.h"

#include <algorithm>
#include <cstring>

#include "Huffman.h"

namespace tovra::lha
{
namespace
{

// The T symbols that send `count` C lengths; fills freq.
std::size_t LengthSymbols(const std::uint8_t* lengths, unsigned count, std::uint16_t* out,
                          std::uint16_t* extra, std::uint32_t* freq)
{
    std::size_t n   = 0;
    const auto emit = [&](unsigned symbol, unsigned bits) {
        out[n]   = static_cast<std::uint16_t>(symbol);
        extra[n] = static_cast<std::uint16_t>(bits);
        ++n;
        freq[symbol]++;
    };
    std::fill(freq, freq + kLengthSymbols, 0U);
    unsigned i = 0;
    while (i < count)
    {
        if (lengths[i] != 0)
        {
            emit(lengths[i] + 2U, 0);
            ++i;
            continue;
        }
        unsigned run = 0;
        while (i + run < count && lengths[i + run] == 0)
        {
            ++run;
        }
        i += run;
        if (run <= 2)
        {
            for (unsigned k = 0; k < run; ++k)
            {
                emit(0, 0);
            }
        }
        else if (run <= 18)
        {
            emit(1, run - 3);
        }
        else if (run == 19)
        {
            emit(0, 0);
            emit(1, 15);
        }
        else
        {
            emit(2, run - 20);
        }
    }
    return n;
}

unsigned UsedCount(const std::uint8_t* lengths, unsigned count)
{
    while (count > 0 && lengths[count - 1] == 0)
    {
        --count;
    }
    return count;
}

// A "pt" table: count, then each length; for the T table (zeroRunAfter = 3) the 2-bit count of
// zero lengths that follows the third length.
void WritePtTable(const std::uint8_t* lengths, unsigned count, unsigned countBits,
                  unsigned zeroRunAfter, CBitWriter& bits)
{
    bits.Put(count, countBits);
    unsigned i = 0;
    while (i < count)
    {
        const unsigned len = lengths[i++];
        if (len <= 6)
        {
            bits.Put(len, 3);
        }
        else
        {
            bits.Put((std::uint64_t{1} << (len - 3)) - 2U, len - 3);
        }
        if (i == zeroRunAfter)
        {
            unsigned zeros = 0;
            while (zeros < 3 && i + zeros < count && lengths[i + zeros] == 0)
            {
                ++zeros;
            }
            bits.Put(zeros, 2);
            i += zeros;
        }
    }
}

} // namespace

void CItemBuffer::Clear()
{
    m_nCount = 0;
    std::memset(m_arrCharFreq, 0, sizeof m_arrCharFreq);
    std::memset(m_arrPositionFreq, 0, sizeof m_arrPositionFreq);
}

void WriteBlock(const CItemBuffer& items, unsigned positionSymbols, unsigned positionCountBits,
                CBitWriter& bits, BlockCodeLengths* used)
{
    // The C code, with a second symbol when only one is used.
    std::uint8_t charLengths[kCharSymbols];
    if (BuildCodeLengths(items.charFreq(), kCharSymbols, charLengths) == 1)
    {
        const unsigned only =
            static_cast<unsigned>(std::find_if(items.charFreq(), items.charFreq() + kCharSymbols,
                                               [](std::uint32_t f) { return f != 0; }) -
                                  items.charFreq());
        charLengths[only]              = 1;
        charLengths[only == 0 ? 1 : 0] = 1;
    }
    unsigned charCount = UsedCount(charLengths, kCharSymbols);

    // The T symbols that send the C lengths, and their code; never a single T symbol.
    std::uint16_t lengthSyms[kCharSymbols + 1];
    std::uint16_t lengthExtra[kCharSymbols + 1];
    std::uint32_t lengthFreq[kLengthSymbols];
    std::size_t lengthSymCount =
        LengthSymbols(charLengths, charCount, lengthSyms, lengthExtra, lengthFreq);
    std::uint8_t tLengths[kLengthSymbols];
    if (BuildCodeLengths(lengthFreq, kLengthSymbols, tLengths) < 2)
    {
        // All C lengths equal and no zero among them (a complete code of 2^k symbols, k < 9):
        // one zero length more makes a second T symbol.
        ++charCount;
        lengthSymCount = LengthSymbols(charLengths, charCount, lengthSyms, lengthExtra, lengthFreq);
        BuildCodeLengths(lengthFreq, kLengthSymbols, tLengths);
    }
    std::uint16_t tCodes[kLengthSymbols];
    MakeCanonicalCodes(tLengths, kLengthSymbols, tCodes);

    std::uint16_t charCodes[kCharSymbols];
    MakeCanonicalCodes(charLengths, kCharSymbols, charCodes);

    // The P code; the single-symbol form when at most one position symbol occurs.
    std::uint8_t pLengths[kMaxPositionSyms] = {};
    std::uint16_t pCodes[kMaxPositionSyms]  = {};
    const unsigned pUsed = BuildCodeLengths(items.positionFreq(), positionSymbols, pLengths);
    if (pUsed >= 2)
    {
        MakeCanonicalCodes(pLengths, positionSymbols, pCodes);
    }

    // Room for the tables and the worst case of every item (16 + 16 + 15 bits).
    bits.Reserve(2048 + items.count() * 6);
    bits.Put(items.count(), 16);
    WritePtTable(tLengths, UsedCount(tLengths, kLengthSymbols), kLengthCountBits, 3, bits);
    bits.Put(charCount, kCharCountBits);
    for (std::size_t i = 0; i < lengthSymCount; ++i)
    {
        const unsigned symbol = lengthSyms[i];
        bits.Put(tCodes[symbol], tLengths[symbol]);
        if (symbol == 1)
        {
            bits.Put(lengthExtra[i], 4);
        }
        else if (symbol == 2)
        {
            bits.Put(lengthExtra[i], kCharCountBits);
        }
    }
    if (pUsed >= 2)
    {
        WritePtTable(pLengths, UsedCount(pLengths, positionSymbols), positionCountBits, 0, bits);
    }
    else
    {
        const unsigned only =
            pUsed == 0
                ? 0U
                : static_cast<unsigned>(std::find_if(items.positionFreq(),
                                                     items.positionFreq() + positionSymbols,
                                                     [](std::uint32_t f) { return f != 0; }) -
                                        items.positionFreq());
        bits.Put(0, positionCountBits);
        bits.Put(only, positionCountBits);
    }

    if (used != nullptr)
    {
        std::memcpy(used->charLengths, charLengths, sizeof charLengths);
        std::memset(used->positionLengths, 0, sizeof used->positionLengths);
        std::memcpy(used->positionLengths, pLengths, positionSymbols);
        if (pUsed == 1)
        {
            // The single position symbol costs no bits; note it as used.
            for (unsigned p = 0; p < positionSymbols; ++p)
            {
                used->positionLengths[p] = items.positionFreq()[p] != 0 ? 1 : 0;
            }
        }
    }

    // The items. A match goes out with one Put: C code, P code, extra bits (at most 47 bits).
    const std::uint32_t* item = items.items();
    const std::uint32_t* end  = item + items.count();
    for (; item != end; ++item)
    {
        const unsigned symbol = *item & 0xFFFFU;
        if (symbol < 256)
        {
            bits.Put(charCodes[symbol], charLengths[symbol]);
            continue;
        }
        const unsigned j     = *item >> 16;
        const unsigned p     = PositionSymbol(j);
        const unsigned extra = p > 1 ? p - 1 : 0;
        std::uint64_t value =
            (static_cast<std::uint64_t>(charCodes[symbol]) << pLengths[p]) | pCodes[p];
        value = (value << extra) | (j & ((1U << extra) - 1U));
        bits.Put(value, charLengths[symbol] + pLengths[p] + extra);
    }
}

} // namespace tovra::lha
