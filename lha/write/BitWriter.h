// The bit writer of the compressed stream: values go out most significant bit first, bytes are
// filled from bit 7 down, and the last byte is padded with 0 bits.
//
// Up to 56 bits go in with one Put: the pending bits (fewer than 8) and the new ones are shifted
// together in a 64-bit register, and all complete bytes are stored at once as one unaligned
// 8-byte big-endian store. The caller reserves room before a run of Puts (a block's worst case),
// so a Put never checks the buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace tovra::lha
{

class CBitWriter
{
  public:
    // Makes room for at least `bytes` more bytes of output.
    void Reserve(std::size_t bytes)
    {
        if (m_arrOut.size() < m_nUsed + bytes + 8)
        {
            m_arrOut.resize(m_nUsed + bytes + 8);
        }
    }

    // Writes the low `count` bits of `bits` (the others must be 0); count <= 56.
    void Put(std::uint64_t bits, unsigned count)
    {
        if (count == 0)
        {
            return;
        }
        const unsigned total      = m_nBitCount + count;
        const std::uint64_t value = (m_nBits << count) | bits;
        const std::uint64_t word  = ToBigEndian(value << (64 - total));
        std::memcpy(m_arrOut.data() + m_nUsed, &word, 8);
        m_nUsed += total >> 3;
        m_nBitCount = total & 7U;
        m_nBits     = value & ((std::uint64_t{1} << m_nBitCount) - 1U);
    }

    // Pads the last byte with 0 bits.
    void Flush()
    {
        if (m_nBitCount != 0)
        {
            Reserve(1);
            m_arrOut[m_nUsed++] = static_cast<std::uint8_t>(m_nBits << (8 - m_nBitCount));
            m_nBitCount         = 0;
            m_nBits             = 0;
        }
    }

    // Appends everything `other` holds: its complete bytes, then its pending bits.
    void Append(const CBitWriter& other)
    {
        Reserve(other.m_nUsed + 16);
        const std::uint8_t* from = other.m_arrOut.data();
        std::size_t i            = 0;
        if (m_nBitCount == 0)
        {
            std::memcpy(m_arrOut.data() + m_nUsed, from, other.m_nUsed);
            m_nUsed += other.m_nUsed;
            i = other.m_nUsed;
        }
        for (; i + 4 <= other.m_nUsed; i += 4)
        {
            Put((std::uint64_t{from[i]} << 24) | (std::uint64_t{from[i + 1]} << 16) |
                    (std::uint64_t{from[i + 2]} << 8) | from[i + 3],
                32);
        }
        for (; i < other.m_nUsed; ++i)
        {
            Put(from[i], 8);
        }
        Put(other.m_nBits, other.m_nBitCount);
    }

    // Forgets everything, pending bits included.
    void Clear()
    {
        m_nUsed     = 0;
        m_nBits     = 0;
        m_nBitCount = 0;
    }

    // The complete bytes written since the last Take; `Take` forgets them.
    const std::uint8_t* data() const { return m_arrOut.data(); }
    std::size_t size() const { return m_nUsed; }
    void Take() { m_nUsed = 0; }

  private:
    static std::uint64_t ToBigEndian(std::uint64_t value)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return value;
#else
        return __builtin_bswap64(value);
#endif
    }

    std::vector<std::uint8_t> m_arrOut = std::vector<std::uint8_t>(64 * 1024);
    std::size_t m_nUsed                = 0;
    std::uint64_t m_nBits              = 0; // the last m_nBitCount bits, not yet a complete byte
    unsigned m_nBitCount               = 0;
};

} // namespace tovra::lha
