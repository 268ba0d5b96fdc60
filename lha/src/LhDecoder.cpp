// The -lh5-, -lh6- and -lh7- decoder.
//
// The stream is a run of blocks. A block starts with its item count N (16 bits) and three code
// tables: the T code (sent as lengths in the "pt" form, 5-bit count), the C code (its lengths sent
// as T symbols, with runs of zero lengths) and the P code (lengths in the pt form, PBIT-bit
// count). Each table has a single-symbol form (count 0) whose code takes no bits. Then come N
// items: a C symbol below 256 is a literal byte; c >= 256 is a match of c - 253 bytes (3..256),
// followed by a P symbol p giving the distance: p = 0 and p = 1 mean offsets 0 and 1, a larger p
// is followed by p - 1 bits b, offset 2^(p-1) + b; the match copies from offset + 1 bytes back.
// Bits are read most significant first. The window starts filled with spaces, because LHa for
// UNIX emits matches that reach before the start of the member, and every reader takes those
// bytes as spaces.
//
// Bits sit left-aligned in a 64-bit register that is refilled with one unaligned 8-byte load
// while at least eight bytes remain in the input block (so it always holds at least 56 bits, as
// much as one item needs: C code, P code and 15 offset bits). Near the end the register is padded
// with 0 bits, and reading any of those padding bits means the data ended early. The codes are
// canonical (shorter codes first, equal lengths in symbol order); each is decoded with a table
// indexed by the next 12 (C) or 8 (T, P) bits, whose entries give the symbol and the code length,
// or point to a second-level table for the remaining bits of longer codes. Only complete codes
// with lengths up to 16 are built, so every index hits a symbol; a table with no lengths at all
// (for example the P table of a block without matches) is accepted and fails when it is used.
//
// The output goes into one buffer: the window (2^dictionaryBits bytes, spaces at first), then
// the piece being decoded (256 KiB), then room for a match and the 8-byte copies running past its
// end. A match with distance 8 or more is copied 8 bytes at a time; a shorter one a byte at a
// time. When a piece is delivered, its last window's bytes move to the front. The output stops at
// the member's original size: a match running past it is cut, as lhasa does; the bits after it
// are not looked at.
//
// Everything in the stream is checked before it is used: counts (T n <= 19, C n <= 510, P n <=
// NP), code lengths (at most 16, complete codes), zero runs that reach past n, blocks of 0 items,
// single symbols out of range, and the end of the data. lhasa clamps or tolerates most of these;
// no tool writes them.
#include "LhDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tovra::lha
{
namespace
{

constexpr unsigned kTSymbols      = kLengthSymbols;   // NT
constexpr unsigned kCSymbols      = kCharSymbols;     // NC: 256 literals and 254 match lengths
constexpr unsigned kMaxPSymbols   = kMaxPositionSyms; // the largest NP
constexpr std::size_t kPiece      = 256 * 1024;
constexpr std::size_t kInputBlock = 64 * 1024;
constexpr std::size_t kSlack      = 256 + 16; // a match past the piece, and 8-byte copies after it

// ---- the code tables -------------------------------------------------------------------------

// An entry: the symbol (or a second-level table's start) in the upper 16 bits, the code length in
// the low 5 bits.
constexpr std::uint32_t kLink    = 0x100; // the entry points to a second-level table
constexpr std::uint32_t kInvalid = 0x200; // no code starts with these bits

template <unsigned kPrimaryBits, unsigned kSymbols> class CCodeTable
{
  public:
    static constexpr unsigned kSubBits      = kMaxCodeLength - kPrimaryBits;
    static constexpr std::size_t kPrimary   = std::size_t{1} << kPrimaryBits;
    static constexpr std::size_t kSubSize   = std::size_t{1} << kSubBits;
    static constexpr std::uint32_t kSubMask = (1U << kSubBits) - 1;

    // Every bit pattern decodes to `symbol` and takes no bits.
    void SetSingle(unsigned symbol)
    {
        std::fill_n(m_arrEntries.begin(), kPrimary, static_cast<std::uint32_t>(symbol) << 16);
    }

    // Builds the canonical code of `lengths[0..n)`; "" or why the lengths form no usable code.
    std::string Build(const std::uint8_t* lengths, unsigned n, const char* what)
    {
        std::array<unsigned, kMaxCodeLength + 1> count{};
        for (unsigned s = 0; s < n; ++s)
        {
            if (lengths[s] > kMaxCodeLength)
            {
                return std::string(what) + " has a code longer than 16 bits";
            }
            ++count[lengths[s]];
        }
        count[0]       = 0;
        long long left = 1; // codes of the current length still free
        unsigned used  = 0;
        for (unsigned len = 1; len <= kMaxCodeLength; ++len)
        {
            left = left * 2 - count[len];
            used += count[len];
            if (left < 0)
            {
                return std::string(what) + " is over-full";
            }
        }
        std::fill_n(m_arrEntries.begin(), kPrimary, kInvalid);
        if (used == 0)
        {
            return {}; // no code at all: fails if used
        }
        if (left != 0)
        {
            return std::string(what) + " is incomplete";
        }
        std::array<std::uint32_t, kMaxCodeLength + 2> next{};
        for (unsigned len = 1; len <= kMaxCodeLength; ++len)
        {
            next[len + 1] = (next[len] + count[len]) << 1;
        }
        std::size_t subNext = kPrimary;
        for (unsigned s = 0; s < n; ++s)
        {
            const unsigned len = lengths[s];
            if (len == 0)
            {
                continue;
            }
            const std::uint32_t code = next[len]++;
            const std::uint32_t leaf = (static_cast<std::uint32_t>(s) << 16) | len;
            if (len <= kPrimaryBits)
            {
                const std::size_t first = static_cast<std::size_t>(code) << (kPrimaryBits - len);
                std::fill_n(m_arrEntries.begin() + static_cast<std::ptrdiff_t>(first),
                            std::size_t{1} << (kPrimaryBits - len), leaf);
                continue;
            }
            const std::uint32_t prefix = code >> (len - kPrimaryBits);
            std::uint32_t& link        = m_arrEntries[prefix];
            if ((link & kLink) == 0)
            {
                // Complete codes give at most one second-level table per symbol.
                link = static_cast<std::uint32_t>(subNext << 16) | kLink;
                std::fill_n(m_arrEntries.begin() + static_cast<std::ptrdiff_t>(subNext), kSubSize,
                            kInvalid);
                subNext += kSubSize;
            }
            const std::size_t first = (link >> 16) + ((code << (kMaxCodeLength - len)) & kSubMask);
            std::fill_n(m_arrEntries.begin() + static_cast<std::ptrdiff_t>(first),
                        std::size_t{1} << (kMaxCodeLength - len), leaf);
        }
        return {};
    }

    // The entry for the code at the top of `bits` (left-aligned); kInvalid set when none.
    [[nodiscard]] std::uint32_t Lookup(std::uint64_t bits) const
    {
        std::uint32_t entry = m_arrEntries[static_cast<std::size_t>(bits >> (64 - kPrimaryBits))];
        if ((entry & kLink) != 0)
        {
            entry = m_arrEntries[(entry >> 16) +
                                 (static_cast<std::uint32_t>(bits >> (64 - kMaxCodeLength)) &
                                  kSubMask)];
        }
        return entry;
    }

  private:
    std::array<std::uint32_t, kPrimary + kSymbols * kSubSize> m_arrEntries{};
};

using CTCode = CCodeTable<8, kTSymbols + 1>;
using CCCode = CCodeTable<12, kCSymbols>;
using CPCode = CCodeTable<8, kMaxPSymbols>;

std::uint64_t LoadBigEndian64(const std::uint8_t* p)
{
    std::uint64_t value = 0;
    std::memcpy(&value, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

} // namespace

struct CLhDecoder::State
{
    const LhMethod& method;
    IByteSource& source;
    std::uint64_t nNext;      // the next byte of the source to read
    std::uint64_t nLeft;      // compressed bytes not yet read from the source
    std::uint64_t nRemaining; // original bytes not yet delivered
    std::string failure;      // set once the decoder failed

    // the input block and the bit register
    std::vector<std::uint8_t> arrInput;
    const std::uint8_t* pIn    = nullptr;
    const std::uint8_t* pInEnd = nullptr;
    std::uint64_t bits         = 0; // left-aligned
    unsigned nBits             = 0; // valid bits in `bits`, padding included
    unsigned nPadBits          = 0; // 0 bits appended after the end of the data
    bool bOverrun              = false;
    bool bInputError           = false;

    // the output
    std::vector<std::uint8_t> arrOut;
    std::size_t nWindow = 0;
    std::size_t nPiece  = 0; // the most decoded at a time: kPiece, or less for a small member
    std::size_t nPos    = 0;

    unsigned nBlockLeft = 0;
    CTCode tCode;
    CCCode cCode;
    CPCode pCode;

    State(const LhMethod& m, IByteSource& s, std::uint64_t start, std::uint64_t compressed,
          std::uint64_t original)
        : method(m), source(s), nNext(start), nLeft(compressed), nRemaining(original)
    {
        arrInput.resize(kInputBlock);
        pIn = pInEnd = arrInput.data();
        nWindow      = std::size_t{1} << method.dictionaryBits;
        nPiece       = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, original));
        arrOut.assign(nWindow + nPiece + kSlack, ' ');
        nPos = nWindow;
    }

    // Moves the unread input to the front of the block and reads more after it.
    void LoadInput()
    {
        const std::size_t kept = static_cast<std::size_t>(pInEnd - pIn);
        std::memmove(arrInput.data(), pIn, kept);
        pIn    = arrInput.data();
        pInEnd = pIn + kept;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(arrInput.size() - kept, nLeft));
        if (want == 0)
        {
            return;
        }
        const long long got = source.ReadAt(nNext, arrInput.data() + kept, want);
        if (got <= 0)
        {
            bInputError = got < 0;
            nLeft       = 0; // the data end here
            return;
        }
        nNext += static_cast<std::uint64_t>(got);
        nLeft -= static_cast<std::uint64_t>(got);
        pInEnd += got;
    }

    // Fills the register to at least 56 bits.
    void Refill()
    {
        if (pInEnd - pIn >= 8)
        {
            bits |= LoadBigEndian64(pIn) >> nBits;
            pIn += (63 - nBits) >> 3;
            nBits |= 56;
            return;
        }
        RefillSlowly();
    }

    void RefillSlowly()
    {
        if (pInEnd - pIn < 8 && nLeft > 0)
        {
            LoadInput();
        }
        while (nBits < 56)
        {
            if (pIn == pInEnd && nLeft > 0)
            {
                LoadInput(); // after a short read
            }
            if (pIn < pInEnd)
            {
                bits |= static_cast<std::uint64_t>(*pIn++) << (56 - nBits);
            }
            else
            {
                if (nBits < nPadBits)
                {
                    bOverrun = true; // padding was read: the data ended early
                }
                nPadBits += 8;
            }
            nBits += 8;
        }
    }

    [[nodiscard]] bool ReadPastEnd() const { return bOverrun || nBits < nPadBits; }

    void Skip(unsigned count)
    {
        bits <<= count;
        nBits -= count;
    }

    // The next `count` bits (1..16) as a number.
    unsigned Get(unsigned count)
    {
        Refill();
        const auto value = static_cast<unsigned>(bits >> (64 - count));
        Skip(count);
        return value;
    }

    // A code length in the pt form: 3 bits, and for 7 one more per further 1 bit.
    bool GetLength(unsigned& length)
    {
        length = Get(3);
        if (length == 7)
        {
            while (Get(1) == 1)
            {
                if (++length > kMaxCodeLength)
                {
                    return false;
                }
            }
        }
        return true;
    }

    // The T table or the P table; `special` is the index after which the 2-bit count of zero
    // lengths follows (T only), or -1.
    template <typename Table>
    std::string ReadPtTable(Table& table, unsigned countBits, unsigned limit, int special,
                            const char* what)
    {
        const unsigned n = Get(countBits);
        if (n == 0)
        {
            const unsigned symbol = Get(countBits);
            if (symbol >= limit)
            {
                return std::string(what) + ": single symbol " + std::to_string(symbol) +
                       " out of range";
            }
            table.SetSingle(symbol);
            return {};
        }
        if (n > limit)
        {
            return std::string(what) + ": " + std::to_string(n) + " lengths, at most " +
                   std::to_string(limit) + " allowed";
        }
        std::array<std::uint8_t, kMaxPSymbols + kTSymbols> lengths{};
        unsigned i = 0;
        while (i < n)
        {
            unsigned length = 0;
            if (!GetLength(length))
            {
                return std::string(what) + " has a code longer than 16 bits";
            }
            lengths[i++] = static_cast<std::uint8_t>(length);
            if (static_cast<int>(i) == special + 1)
            {
                // Zero lengths for up to three more symbols; LHa for UNIX counts them even past
                // n (writing 3 when n is 3), so the count is clipped at n.
                const unsigned zeros = Get(2);
                i                    = std::min(n, i + zeros);
            }
        }
        if (ReadPastEnd())
        {
            return "the data end early";
        }
        return table.Build(lengths.data(), n, what);
    }

    std::string ReadCTable()
    {
        const unsigned n = Get(9);
        if (n == 0)
        {
            const unsigned symbol = Get(9);
            if (symbol >= kCSymbols)
            {
                return "C table: single symbol " + std::to_string(symbol) + " out of range";
            }
            cCode.SetSingle(symbol);
            return {};
        }
        if (n > kCSymbols)
        {
            return "C table: " + std::to_string(n) + " lengths, at most 510 allowed";
        }
        std::array<std::uint8_t, kCSymbols> lengths{};
        unsigned i = 0;
        while (i < n)
        {
            Refill();
            const std::uint32_t entry = tCode.Lookup(bits);
            if ((entry & kInvalid) != 0 || ReadPastEnd())
            {
                return ReadPastEnd() ? "the data end early" : "T code used but empty";
            }
            Skip(entry & 0x1F);
            const unsigned symbol = entry >> 16;
            if (symbol > 2)
            {
                lengths[i++] = static_cast<std::uint8_t>(symbol - 2);
                continue;
            }
            const unsigned run = symbol == 0 ? 1 : symbol == 1 ? Get(4) + 3 : Get(9) + 20;
            if (run > n - i)
            {
                return "C table: a run of zero lengths reaches past its count";
            }
            i += run; // the lengths are 0 already
        }
        if (ReadPastEnd())
        {
            return "the data end early";
        }
        return cCode.Build(lengths.data(), n, "C table");
    }

    std::string StartBlock()
    {
        nBlockLeft = Get(16);
        if (nBlockLeft == 0)
        {
            return "a block with no items";
        }
        std::string why = ReadPtTable(tCode, 5, kTSymbols, 2, "T table");
        if (why.empty())
        {
            why = ReadCTable();
        }
        if (why.empty())
        {
            why =
                ReadPtTable(pCode, method.positionCountBits, method.positionSymbols, -1, "P table");
        }
        if (why.empty() && ReadPastEnd())
        {
            why = "the data end early";
        }
        return why;
    }

    // Decodes items until the output reaches `stop` (or a little past it).
    std::string DecodeUntil(std::size_t stop)
    {
        std::uint8_t* const out = arrOut.data();
        std::size_t pos         = nPos;
        std::string why;
        while (pos < stop)
        {
            if (nBlockLeft == 0)
            {
                why = StartBlock();
                if (!why.empty())
                {
                    break;
                }
            }
            unsigned blockLeft = nBlockLeft;
            while (blockLeft > 0 && pos < stop)
            {
                Refill();
                if (bOverrun)
                {
                    break;
                }
                const std::uint32_t entry = cCode.Lookup(bits);
                if ((entry & kInvalid) != 0)
                {
                    why = "C code used but empty";
                    break;
                }
                Skip(entry & 0x1F);
                const unsigned symbol = entry >> 16;
                --blockLeft;
                if (symbol < 256)
                {
                    out[pos++] = static_cast<std::uint8_t>(symbol);
                    continue;
                }
                const std::size_t length = symbol - 253;
                const std::uint32_t p    = pCode.Lookup(bits);
                if ((p & kInvalid) != 0)
                {
                    why = "P code used but empty";
                    break;
                }
                Skip(p & 0x1F);
                const unsigned extra = (p >> 16) > 1 ? (p >> 16) - 1 : 0;
                std::size_t distance = (p >> 16) + 1;
                if (extra > 0)
                {
                    distance = (std::size_t{1} << extra) + 1 +
                               static_cast<std::size_t>(bits >> (64 - extra));
                    Skip(extra);
                }
                // P symbols stay below NP, so the distance is at most the window and pos is never
                // less than the window: the source lies inside the buffer.
                std::uint8_t* dst       = out + pos;
                const std::uint8_t* src = dst - distance;
                if (distance >= 8)
                {
                    for (std::size_t i = 0; i < length; i += 8)
                    {
                        std::memcpy(dst + i, src + i, 8);
                    }
                }
                else if (distance == 1)
                {
                    std::memset(dst, *src, length);
                }
                else
                {
                    for (std::size_t i = 0; i < length; ++i)
                    {
                        dst[i] = src[i];
                    }
                }
                pos += length;
            }
            nBlockLeft = blockLeft;
            if (!why.empty())
            {
                break;
            }
            if (bOverrun)
            {
                why = "the data end early";
                break;
            }
        }
        nPos = pos;
        return why;
    }
};

CLhDecoder::CLhDecoder(const LhMethod& method, IByteSource& source, std::uint64_t start,
                       std::uint64_t compressedSize, std::uint64_t originalSize)
    : m_pState(std::make_unique<State>(method, source, start, compressedSize, originalSize))
{
}

CLhDecoder::~CLhDecoder() = default;

bool CLhDecoder::Next(const std::uint8_t*& data, std::size_t& size, std::string& reason)
{
    State& s = *m_pState;
    size     = 0;
    if (!s.failure.empty())
    {
        reason = s.failure;
        return false;
    }
    if (s.nRemaining == 0)
    {
        return true;
    }
    if (s.nPos > s.nWindow)
    {
        std::memmove(s.arrOut.data(), s.arrOut.data() + s.nPos - s.nWindow, s.nWindow);
        s.nPos = s.nWindow;
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(s.nPiece, s.nRemaining));
    std::string why           = s.DecodeUntil(s.nWindow + want);
    const std::size_t decoded = s.nPos - s.nWindow;
    if (why.empty() && decoded >= s.nRemaining && s.ReadPastEnd())
    {
        why = "the data end early"; // the last item took bits past the end
    }
    if (s.bInputError)
    {
        why = "input error while reading the data";
    }
    if (!why.empty())
    {
        s.failure = "damaged data: " + why;
        reason    = s.failure;
        return false;
    }
    data = s.arrOut.data() + s.nWindow;
    // All of a piece is delivered (a match may have run a little past `want`), up to the end.
    size = static_cast<std::size_t>(std::min<std::uint64_t>(decoded, s.nRemaining));
    s.nRemaining -= size;
    return true;
}

std::string LhDecodeBuffer(const LhMethod& method, const void* data, std::size_t size,
                           std::size_t originalSize, std::vector<std::uint8_t>& out)
{
    out.clear();
    auto source = MakeMemorySource(data, size);
    CLhDecoder decoder(method, *source, 0, size, originalSize);
    for (;;)
    {
        const std::uint8_t* piece = nullptr;
        std::size_t length        = 0;
        std::string reason;
        if (!decoder.Next(piece, length, reason))
        {
            return reason;
        }
        if (length == 0)
        {
            return {};
        }
        out.insert(out.end(), piece, piece + length);
    }
}

} // namespace tovra::lha
