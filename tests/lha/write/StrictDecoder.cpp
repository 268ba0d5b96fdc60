/*
 * Decodes a bit stream of Huffman-coded blocks and back-references, and stops at the first rule it
 * finds broken. One bit reader runs through the whole stream, so every table must be read in
 * stream order: the T table unpacks the lengths of the C table, then comes the P table, then the
 * block's items. C symbols yield literals or match lengths, and P symbols yield distances. Helpers
 * report a broken rule by throwing Failure, which StrictDecode turns into its returned text.
 */
#include "StrictDecoder.h"

#include <array>

namespace tovra::lha::test
{
namespace
{

constexpr unsigned kMaxLength = 16;

struct Failure
{
    std::string reason;
};

// Takes bits from the most significant end of each byte. It keeps a reference, so the vector must
// outlive the reader.
class CBitReader
{
  public:
    explicit CBitReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}

    // The first bit read becomes the highest bit of the result: from byte 0xB0 (10110000), Get(3)
    // gives 5 and a following Get(2) gives 2. Get(0) gives 0 and consumes nothing.
    unsigned Get(unsigned count)
    {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i)
        {
            if (m_nBit >= m_bytes.size() * 8)
            {
                throw Failure{"the stream needs bits past its end"};
            }
            const unsigned byte = m_bytes[m_nBit >> 3];
            const unsigned bit  = (byte >> (7U - (m_nBit & 7U))) & 1U;
            value               = (value << 1) | bit;
            ++m_nBit;
        }
        return value;
    }
    std::size_t position() const { return m_nBit; }

  private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_nBit = 0;
};

// A canonical code from its lengths; `single` >= 0 for the zero-bit single-symbol form.
class CCode
{
  public:
    void SetSingle(unsigned symbol) { m_nSingle = static_cast<int>(symbol); }

    // A length of 0 marks an unused symbol. Each code of length len takes 2^(16 - len) of 65536
    // shares, and a complete code uses them exactly: lengths 1, 2, 2 take 32768 + 16384 + 16384.
    // All-zero lengths count as incomplete.
    void SetLengths(const std::vector<unsigned>& lengths, const char* what)
    {
        m_nSingle = -1;
        m_count.fill(0);
        std::uint64_t kraft = 0;
        for (unsigned len : lengths)
        {
            if (len > kMaxLength)
            {
                throw Failure{std::string(what) + ": a code longer than 16 bits"};
            }
            if (len != 0)
            {
                m_count[len]++;
                kraft += std::uint64_t{1} << (kMaxLength - len);
            }
        }
        if (kraft != (std::uint64_t{1} << kMaxLength))
        {
            throw Failure{std::string(what) +
                          (kraft < (1U << kMaxLength) ? ": incomplete code" : ": over-full code")};
        }
        // Symbols ordered by length, then by number, match the order of canonical codes, so Decode
        // needs no stored code values.
        m_sorted.clear();
        for (unsigned len = 1; len <= kMaxLength; ++len)
        {
            for (unsigned s = 0; s < lengths.size(); ++s)
            {
                if (lengths[s] == len)
                {
                    m_sorted.push_back(s);
                }
            }
        }
    }

    // `first` is the lowest code of the current length and `index` its place in m_sorted. With
    // lengths 1, 2, 2 and bits 11: at length 1, code 1 is past the one code there, so index
    // becomes 1 and first 2; at length 2, 3 - 2 = 1 picks m_sorted[2], symbol 2.
    unsigned Decode(CBitReader& bits) const
    {
        if (m_nSingle >= 0)
        {
            return static_cast<unsigned>(m_nSingle);
        }
        unsigned code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= kMaxLength; ++len)
        {
            code = (code << 1) | bits.Get(1);
            // The subtraction cannot wrap: a miss means code >= first + count, and both sides are
            // then doubled for the next length.
            if (code - first < m_count[len])
            {
                return m_sorted[index + code - first];
            }
            index += m_count[len];
            first = (first + m_count[len]) << 1;
        }
        throw Failure{"no symbol for the code"};
    }

  private:
    std::array<unsigned, kMaxLength + 1> m_count{};
    std::vector<unsigned> m_sorted;
    int m_nSingle = -1;
};

// Reads the code lengths of a T or P table. A count of 0 means that one symbol number follows and
// its code takes no bits.
void ReadPtTable(CBitReader& bits, unsigned countBits, unsigned maxCount, bool bT, CCode& code,
                 const char* what)
{
    const unsigned n = bits.Get(countBits);
    if (n == 0)
    {
        const unsigned symbol = bits.Get(countBits);
        if (bT)
        {
            throw Failure{"single-symbol T table (libarchive refuses it)"};
        }
        if (symbol >= maxCount)
        {
            throw Failure{std::string(what) + ": single symbol out of range"};
        }
        code.SetSingle(symbol);
        return;
    }
    if (n > maxCount)
    {
        throw Failure{std::string(what) + ": count too large"};
    }
    // Sized by maxCount, so symbols from n onwards keep length 0, that is, unused.
    std::vector<unsigned> lengths(maxCount, 0);
    unsigned i = 0;
    while (i < n)
    {
        unsigned len = bits.Get(3);
        // Three bits hold lengths 0 to 6 directly. From 7 on, each 1 bit adds one and a 0 bit ends
        // it: 111 110 is 9.
        if (len == 7)
        {
            while (bits.Get(1) == 1)
            {
                if (++len > kMaxLength)
                {
                    throw Failure{std::string(what) + ": a length over 16"};
                }
            }
        }
        lengths[i++] = len;
        // The T table has a 2-bit skip after its third length, read even when n is 3. A skip of 2
        // moves i from 3 to 5 and leaves lengths 3 and 4 at 0.
        if (bT && i == 3)
        {
            const unsigned zeros = bits.Get(2);
            if (i + zeros > n)
            {
                throw Failure{"T table: zero run past the count"};
            }
            i += zeros;
        }
    }
    code.SetLengths(lengths, what);
}

} // namespace

// On failure `out` keeps the bytes decoded so far. With size 0 no block is read, so just an empty
// stream passes.
std::string StrictDecode(const std::vector<std::uint8_t>& stream, std::size_t size,
                         unsigned dictionaryBits, unsigned positionSymbols,
                         unsigned positionCountBits, std::vector<std::uint8_t>& out)
{
    out.clear();
    CBitReader bits(stream);
    try
    {
        while (out.size() < size)
        {
            const unsigned items = bits.Get(16);
            if (items == 0)
            {
                throw Failure{"a block of 0 items"};
            }
            // New tables for each block; nothing carries over from the one before.
            CCode t, c, p;
            ReadPtTable(bits, 5, 19, true, t, "T table");
            const unsigned n = bits.Get(9);
            if (n == 0)
            {
                bits.Get(9);
                throw Failure{"single-symbol C table (libarchive refuses it)"};
            }
            if (n > 510)
            {
                throw Failure{"C table: count too large"};
            }
            std::vector<unsigned> lengths(510, 0);
            unsigned i = 0;
            while (i < n)
            {
                // T symbols 0, 1 and 2 stand for runs of 1, 3 to 18 and 20 to 531 unused C
                // symbols. Higher ones give a length plus 2, so symbol 18 means length 16.
                const unsigned symbol = t.Decode(bits);
                unsigned zeros        = 0;
                if (symbol == 0)
                {
                    zeros = 1;
                }
                else if (symbol == 1)
                {
                    zeros = bits.Get(4) + 3;
                }
                else if (symbol == 2)
                {
                    zeros = bits.Get(9) + 20;
                }
                else
                {
                    lengths[i++] = symbol - 2;
                    continue;
                }
                if (i + zeros > n)
                {
                    throw Failure{"C table: zero run past the count"};
                }
                i += zeros;
            }
            c.SetLengths(lengths, "C table");
            ReadPtTable(bits, positionCountBits, positionSymbols, false, p, "P table");

            for (unsigned k = 0; k < items; ++k)
            {
                // Checked before each item, so a block that still has items once `size` is reached
                // fails.
                if (out.size() >= size)
                {
                    throw Failure{"the last block is longer than needed"};
                }
                const unsigned symbol = c.Decode(bits);
                if (symbol < 256)
                {
                    out.push_back(static_cast<std::uint8_t>(symbol));
                    continue;
                }
                // Symbol 256 is a match of 3 bytes and 509, the highest, one of 256.
                const unsigned length   = symbol - 253;
                const unsigned position = p.Decode(bits);
                // The P symbol is the bit length of j, whose top 1 bit is implied: symbol 5 reads
                // 4 more bits and gives 16 to 31. One is added below because j = 0 means the
                // previous byte.
                const unsigned j =
                    position <= 1 ? position : (1U << (position - 1)) + bits.Get(position - 1);
                const std::size_t distance = std::size_t{j} + 1;
                if (distance > out.size())
                {
                    throw Failure{"a match reaches before the start of the member"};
                }
                if (distance > (std::size_t{1} << dictionaryBits))
                {
                    throw Failure{"a match reaches beyond the window"};
                }
                if (out.size() + length > size)
                {
                    throw Failure{"a match runs past the original size"};
                }
                // Copying byte by byte lets a match overlap its own output: distance 1 repeats the
                // last byte `length` times.
                for (unsigned m = 0; m < length; ++m)
                {
                    out.push_back(out[out.size() - distance]);
                }
            }
        }
        // The rest of the last byte is 0 bits, and nothing follows it.
        const std::size_t used = (bits.position() + 7) / 8;
        // At most 7 bits remain here, all within the last used byte, so Get cannot run past the
        // end.
        while (bits.position() % 8 != 0)
        {
            if (bits.Get(1) != 0)
            {
                throw Failure{"non-zero pad bits"};
            }
        }
        if (used != stream.size())
        {
            throw Failure{"bytes after the data"};
        }
    }
    catch (const Failure& failure)
    {
        return failure.reason;
    }
    return {};
}

} // namespace tovra::lha::test
