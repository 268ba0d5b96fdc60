// The match finder.
//
// The source passes through a buffer that holds the window (the last 8, 32 or 64 KiB, as the
// method allows) and a stretch of bytes ahead; when fewer than a longest match are left ahead,
// the window's start moves up and more is read, so memory does not depend on the member's size.
// Positions count from the member's start; no match reaches before it or farther back than the
// window.
//
// Every position is entered in a hash chain keyed by its next three bytes: m_arrHead holds the
// latest position of each hash, m_arrChain the one before each position. A search walks the chain
// from the newest candidate, first checking the two bytes at the end of the best match so far,
// then comparing eight bytes at a time, and stops after maxChain probes, at a match of
// niceLength, or at the window's end.
//
// The parse is lazy by one step, as in LHa and DEFLATE: a match found at one position is held
// back while the next position is searched too; if that one finds a longer match, the first byte
// goes out as a literal and the longer match is held instead. A held match of maxLazy or more is
// taken without the look ahead, and after one of goodLength only a quarter of the chain is
// probed. A 3-byte match farther back than tooFar costs more bits than its three literals and
// is dropped.
#include "MatchFinder.h"

#include <algorithm>
#include <cstring>

#include "ByteCompare.h"

namespace tovra::lha
{
namespace
{

constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::size_t kLookahead = kMaxMatch + 1; // what must be ahead before a search
constexpr unsigned kShortMatch   = 4;
constexpr std::size_t kSlack     = kMaxMatch + 16; // readable bytes past the data

} // namespace

CMatchFinder::CMatchFinder(unsigned dictionaryBits, const MatchTuning& tuning)
    : m_nWindow(1U << dictionaryBits), m_tuning(tuning),
      m_nHashBits(dictionaryBits <= 13 ? 15 : 16),
      m_arrBuffer(m_nWindow + 1 + kReadChunk + kLookahead + kSlack, 0),
      m_arrHead(new std::uint32_t[std::size_t{1} << m_nHashBits]),
      m_arrChain(new std::uint32_t[std::size_t{2} * m_nWindow])
{
}

void CMatchFinder::Refill(const ReadFn& read)
{
    // Fills the buffer behind what it holds, as far as it goes or the source lasts.
    const std::size_t dataCapacity = m_arrBuffer.size() - kSlack;
    for (;;)
    {
        std::size_t used = m_nEnd - m_nBase;
        if (used == dataCapacity || m_bEof)
        {
            return;
        }
        const std::size_t got = read(m_arrBuffer.data() + used, dataCapacity - used);
        if (got == 0)
        {
            m_bEof = true;
            return;
        }
        m_nEnd += static_cast<std::uint32_t>(got);
    }
}

namespace
{

// What the hot loop needs, copied out of the members so that the compiler may keep it in
// registers (stores into the hash tables could otherwise alias the members).
struct WindowView
{
    const std::uint8_t* bytes; // the byte at member position p is bytes[p - base]
    std::uint32_t base;
    std::uint32_t end;
    std::uint32_t window;
    std::uint32_t chainMask;
    unsigned hashShift;
    std::uint32_t* head;
    std::uint32_t* chain;
};

// Enters pos in its hash chain; returns the chain's previous head (position + 1, 0: none).
inline std::uint32_t Insert(const WindowView& w, std::uint32_t pos)
{
    const std::uint32_t hash =
        ((Load32(w.bytes + (pos - w.base)) & 0xFFFFFFU) * 0x9E3779B1U) >> w.hashShift;
    const std::uint32_t candidate = w.head[hash];
    w.chain[pos & w.chainMask]    = candidate;
    w.head[hash]                  = pos + 1;
    return candidate;
}

// The longest match at pos longer than prevLength along the chain from candidate; 0 when none.
inline unsigned LongestMatch(const WindowView& w, const MatchTuning& tuning, std::uint32_t pos,
                             std::uint32_t candidate, unsigned prevLength, unsigned& distance)
{
    const unsigned maxLength = std::min<std::uint32_t>(kMaxMatch, w.end - pos);
    unsigned best            = std::max(prevLength, kMinMatch - 1);
    if (best >= maxLength)
    {
        return 0;
    }
    unsigned chain      = prevLength >= tuning.goodLength ? tuning.maxChain >> 2 : tuning.maxChain;
    const unsigned nice = std::min(tuning.niceLength, maxLength);
    const std::uint32_t lowest = pos >= w.window ? pos - w.window + 1 : 1; // as position + 1
    const std::uint8_t* here   = w.bytes + (pos - w.base);
    const std::uint32_t first3 = Load32(here) & 0xFFFFFFU;
    unsigned found             = 0;
    while (candidate >= lowest && chain-- != 0)
    {
        const std::uint8_t* there = w.bytes + (candidate - 1 - w.base);
        if (Load16(there + best - 1) == Load16(here + best - 1) &&
            (Load32(there) & 0xFFFFFFU) == first3)
        {
            const unsigned length = 3 + CommonLength(there + 3, here + 3, maxLength - 3);
            if (length > best)
            {
                best     = length;
                found    = length;
                distance = pos - (candidate - 1);
                if (length >= nice)
                {
                    break;
                }
            }
        }
        candidate = w.chain[(candidate - 1) & w.chainMask];
    }
    return found;
}

} // namespace

void CMatchFinder::SetCosts(const BlockCodeLengths& lengths)
{
    // A symbol the block did not use is priced as a rare one.
    constexpr std::uint8_t kUnusedCost = 14;
    for (unsigned s = 0; s < kCharSymbols; ++s)
    {
        m_arrCharCost[s] = lengths.charLengths[s] != 0 ? lengths.charLengths[s] : kUnusedCost;
    }
    for (unsigned p = 0; p < kMaxPositionSyms; ++p)
    {
        const unsigned extra = p > 1 ? p - 1 : 0;
        const unsigned code =
            lengths.positionLengths[p] != 0 ? lengths.positionLengths[p] : kUnusedCost;
        m_arrPositionCost[p] = static_cast<std::uint8_t>(code + extra);
    }
    m_bCosts = true;
}

inline bool CMatchFinder::ShortMatchPays(std::uint32_t pos, unsigned length,
                                         unsigned distance) const
{
    if (!m_bCosts)
    {
        return length > kMinMatch || distance <= m_tuning.tooFar;
    }
    const std::uint8_t* here = m_arrBuffer.data() + (pos - m_nBase);
    unsigned literals        = 0;
    for (unsigned i = 0; i < length; ++i)
    {
        literals += m_arrCharCost[here[i]];
    }
    const unsigned match =
        m_arrCharCost[length + (256 - kMinMatch)] + m_arrPositionCost[PositionSymbol(distance - 1)];
    return match < literals;
}

bool CMatchFinder::Run(const ReadFn& read, CItemBuffer& items, const BlockFn& onBlock)
{
    std::memset(m_arrHead.get(), 0, (std::size_t{1} << m_nHashBits) * sizeof(std::uint32_t));
    m_nBase = m_nEnd = 0;
    m_bEof           = false;
    m_bCosts         = false;
    Refill(read);

    std::uint32_t pos      = 0;
    unsigned matchLength   = 0; // the match found at pos - 1 ... held (0: none)
    unsigned matchDistance = 0;
    bool bLiteralHeld      = false; // the byte at pos - 1 waits to go out
    const auto emit        = [&](auto&& add) {
        add();
        return !items.full() || onBlock(items);
    };

    WindowView w{m_arrBuffer.data(), m_nBase,          m_nEnd,          m_nWindow,
                 2 * m_nWindow - 1,  32 - m_nHashBits, m_arrHead.get(), m_arrChain.get()};
    const MatchTuning tuning = m_tuning;

    for (;;)
    {
        if (w.end - pos < kLookahead && !m_bEof)
        {
            // Move the window up: keep what a search from pos or the held byte may reach.
            const std::uint32_t keep = pos > m_nWindow + 1 ? pos - m_nWindow - 1 : 0;
            if (keep > m_nBase)
            {
                std::memmove(m_arrBuffer.data(), m_arrBuffer.data() + (keep - m_nBase),
                             m_nEnd - keep);
                m_nBase = keep;
            }
            Refill(read);
            w.base = m_nBase;
            w.end  = m_nEnd;
        }
        if (pos >= w.end)
        {
            break;
        }
        std::uint32_t candidate = 0;
        if (w.end - pos >= kMinMatch)
        {
            candidate = Insert(w, pos);
        }
        const unsigned prevLength   = matchLength;
        const unsigned prevDistance = matchDistance;
        matchLength                 = 0;
        if (candidate != 0 && prevLength < tuning.maxLazy)
        {
            unsigned distance = 0;
            matchLength       = LongestMatch(w, tuning, pos, candidate, prevLength, distance);
            if (matchLength != 0 && matchLength <= kShortMatch &&
                !ShortMatchPays(pos, matchLength, distance))
            {
                matchLength = 0;
            }
            matchDistance = distance;
        }
        if (prevLength >= kMinMatch && matchLength <= prevLength)
        {
            // The held match (at pos - 1) wins.
            if (!emit([&] { items.AddMatch(prevLength, prevDistance); }))
            {
                return false;
            }
            const std::uint32_t end        = pos - 1 + prevLength;
            const std::uint32_t lastHashed = w.end - kMinMatch; // the last position with 3 bytes
            const std::uint32_t stop       = std::min(end, lastHashed + 1);
            for (std::uint32_t q = pos + 1; q < stop; ++q)
            {
                Insert(w, q);
            }
            pos          = end;
            matchLength  = 0;
            bLiteralHeld = false;
        }
        else if (bLiteralHeld)
        {
            const std::uint8_t byte = w.bytes[pos - 1 - w.base];
            if (!emit([&] { items.AddLiteral(byte); }))
            {
                return false;
            }
            ++pos;
        }
        else
        {
            bLiteralHeld = true;
            ++pos;
        }
    }
    if (bLiteralHeld)
    {
        const std::uint8_t byte = m_arrBuffer[pos - 1 - m_nBase];
        if (!emit([&] { items.AddLiteral(byte); }))
        {
            return false;
        }
    }
    return true;
}

} // namespace tovra::lha
