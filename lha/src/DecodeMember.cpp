// The decoding of one member: -lh5-, -lh6- and -lh7- with our own decoder (LhDecoder.cpp,
// several times faster), every other method with lhasa's decoders, straight from the member's
// bytes; the CRC-16 is checked here.
#include "ReaderParts.h"

#include <lhasa.h>

#include "LhDecoder.h"
#include "tovra/lha/Crc16.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tovra::lha
{
namespace
{

// Serves twice: as the size of the read-ahead buffer for compressed bytes and as the most decoded
// bytes asked of lhasa in one go.
constexpr std::size_t kDecodeChunk = 64 * 1024;

// Lets a unique_ptr own lhasa's C handle, so that each early return in DecodeMemberData frees the
// decoder.
struct DecoderFree
{
    void operator()(LHADecoder* decoder) const { lha_decoder_free(decoder); }
};

// The compressed bytes of one member, read ahead in large blocks: lhasa's decoders ask for a
// few bytes at a time.
struct DecoderInput
{
    IByteSource* pSource = nullptr;
    std::uint64_t nNext  = 0; // the next byte of the source to read into the buffer
    std::uint64_t nLeft  = 0; // bytes of the member not yet read into the buffer
    std::vector<std::uint8_t> buffer;
    // The unread bytes lie from nBufferPos up to nBufferEnd. Equal positions mean an empty buffer,
    // which is also the initial state, so the first DecoderRead fills it.
    std::size_t nBufferPos = 0;
    std::size_t nBufferEnd = 0;
    bool bInputError       = false;
};

// The callback through which lhasa pulls compressed bytes; `data` is the DecoderInput given to
// lha_decoder_new. It may hand over fewer bytes than asked, since one call never joins two buffer
// fills, and 0 tells the decoder that the input is over.
std::size_t DecoderRead(void* buffer, std::size_t size, void* data)
{
    auto* in = static_cast<DecoderInput*>(data);
    if (in->nBufferPos == in->nBufferEnd)
    {
        // The limit by nLeft keeps the read inside this member. With 70000 compressed bytes the
        // fills ask for 65536 and then 4464. The minimum is taken in 64 bits, before the cast, so
        // a large nLeft is not cut where size_t is narrower.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(in->buffer.size(), in->nLeft));
        if (want == 0)
        {
            return 0;
        }
        const long long got = in->pSource->ReadAt(in->nNext, in->buffer.data(), want);
        if (got <= 0)
        {
            // lhasa sees the same 0 for a failed read and for the end of the data; this flag lets
            // DecodeMemberData tell them apart afterwards. A source that merely ends early is not
            // flagged and shows up there as a short count.
            in->bInputError = got < 0;
            return 0;
        }
        in->nNext += static_cast<std::uint64_t>(got);
        in->nLeft -= static_cast<std::uint64_t>(got);
        in->nBufferPos = 0;
        in->nBufferEnd = static_cast<std::size_t>(got);
    }
    const std::size_t count = std::min(size, in->nBufferEnd - in->nBufferPos);
    std::memcpy(buffer, in->buffer.data() + in->nBufferPos, count);
    in->nBufferPos += count;
    return count;
}

std::string CrcMismatch(std::uint16_t stored, std::uint16_t computed)
{
    return "stored CRC " + Hex(stored, 4) + ", the data give " + Hex(computed, 4);
}

// DecodeMember for -lh5-, -lh6- and -lh7-: our decoder, its pieces straight to the sink.
MemberStatus DecodeLhMember(const LhMethod& method, IByteSource& source, const MemberEntry& entry,
                            std::uint64_t start, const DataSink& sink, std::string& reason,
                            const std::function<bool()>& shouldStop,
                            const std::function<void(std::uint64_t done)>& onProgress)
{
    CLhDecoder decoder(method, source, start, entry.info.compressedSize, entry.info.originalSize);
    std::uint16_t crc  = 0;
    std::uint64_t done = 0;
    for (;;)
    {
        // Asked before each piece, the first included, so a stop takes effect between pieces and
        // never in the middle of a sink call.
        if (shouldStop && shouldStop())
        {
            reason = "stopped";
            return MemberStatus::Stopped;
        }
        const std::uint8_t* piece = nullptr;
        std::size_t size          = 0;
        if (!decoder.Next(piece, size, reason))
        {
            return MemberStatus::Failed;
        }
        if (size == 0)
        {
            break;
        }
        // The CRC runs on from piece to piece and covers the data as decoded, before the sink sees
        // them. It therefore still matches the stored one when the sink is the MacBinary filter,
        // which drops bytes.
        crc = Crc16(piece, size, crc);
        done += size;
        if (!sink(piece, size, reason))
        {
            return MemberStatus::Failed;
        }
        if (onProgress)
        {
            onProgress(done);
        }
    }
    // The verdict comes only after the sink has taken all the data, so whoever receives them must
    // be able to throw them away on any status but Done, as the extractor does with its temporary
    // file.
    if (crc != entry.info.crc)
    {
        reason = CrcMismatch(entry.info.crc, crc);
        return MemberStatus::CrcError;
    }
    return MemberStatus::Done;
}

// Classic Mac OS archivers (OS id 'm') store a file as MacBinary: a 128-byte header that names
// the file and gives the lengths of its two forks, then the data fork, padded to a multiple of
// 128 bytes, then the resource fork. When a member is such a wrapper around a data fork alone,
// only the data fork is the file; anything else is handed on unchanged.
class CMacBinaryFilter
{
  public:
    CMacBinaryFilter(const MemberEntry& entry, const DataSink& sink) : m_entry(entry), m_sink(sink)
    {
    }

    // Pieces may be cut anywhere, so the header is gathered across calls. After a piece of 100
    // bytes, one of 50 gives 28 to the header, and its other 22 go on through the state chosen
    // just then.
    bool Put(const std::uint8_t* data, std::size_t size, std::string& reason)
    {
        if (m_eState == State::Header)
        {
            const std::size_t take = std::min(size, kHeader - m_arrHeader.size());
            m_arrHeader.insert(m_arrHeader.end(), data, data + take);
            data += take;
            size -= take;
            if (m_arrHeader.size() < kHeader)
            {
                return true;
            }
            if (IsDataForkWrapper())
            {
                m_eState = State::Fork;
            }
            else
            {
                m_eState = State::Plain;
                if (!m_sink(m_arrHeader.data(), m_arrHeader.size(), reason))
                {
                    return false;
                }
            }
        }
        if (m_eState == State::Fork)
        {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, m_nForkLeft));
            m_nForkLeft -= take;
            // Once the fork is used up this still returns true: the decoder has to run on to the
            // member's end for its length and CRC to be checked.
            return take == 0 || m_sink(data, take, reason); // the padding is dropped
        }
        return size == 0 || m_sink(data, size, reason);
    }

    // Hands on what is still held back (a member shorter than a MacBinary header).
    bool Finish(std::string& reason)
    {
        // Header state with bytes in hand means that fewer than 128 ever came, as Put leaves that
        // state at the 128th.
        if (m_eState != State::Header || m_arrHeader.empty())
        {
            return true;
        }
        m_eState = State::Plain;
        return m_sink(m_arrHeader.data(), m_arrHeader.size(), reason);
    }

  private:
    static constexpr std::size_t kHeader = 128;
    enum class State
    {
        Header,
        Fork,
        Plain
    };

    // Put together byte by byte, as the lengths sit at unaligned offsets and the host's byte order
    // may differ. The casts come before the shifts, because a plain int could not hold a high
    // first byte moved up by 24. The bytes 00 00 01 2C give 300.
    static std::uint32_t BigEndian32(const std::uint8_t* p)
    {
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
               static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    }

    // Needs the full 128 bytes in m_arrHeader. On success it also sets m_nForkLeft, which Put
    // counts down.
    bool IsDataForkWrapper()
    {
        const std::uint8_t* h        = m_arrHeader.data();
        const std::size_t nameLength = h[1];
        const std::uint32_t dataFork = BigEndian32(h + 83);
        const std::uint32_t rsrcFork = BigEndian32(h + 87);
        const std::uint64_t padded   = (static_cast<std::uint64_t>(dataFork) + 127) / 128 * 128;
        const std::uint64_t total    = m_entry.info.originalSize;
        // The declared size must fit the header's fork length, with the last padding whole,
        // partial or absent. A fork of 300 bytes pads to 384, so a total from 428 to 512 passes. A
        // non-empty resource fork rules the wrapper out, since dropping it would lose data.
        if (h[0] != 0 || h[74] != 0 || h[82] != 0 || nameLength == 0 || nameLength > 63 ||
            rsrcFork != 0 || total < kHeader + dataFork || total > kHeader + padded)
        {
            return false;
        }
        m_nForkLeft = dataFork;
        return true;
    }

    // Both are references: the entry and the sink must outlive the filter.
    const MemberEntry& m_entry;
    const DataSink& m_sink;
    State m_eState = State::Header;
    std::vector<std::uint8_t> m_arrHeader;
    std::uint64_t m_nForkLeft = 0;
};

// The OS id of classic Mac OS archivers.
constexpr std::uint8_t kMacOsId = 'm';

MemberStatus DecodeMemberData(IByteSource& source, const MemberEntry& entry, const DataSink& sink,
                              std::string& reason, const std::function<bool()>& shouldStop,
                              const std::function<void(std::uint64_t done)>& onProgress)
{
    // A copy of its own, because lhasa takes the name as a non-const char pointer.
    std::string method   = entry.info.method;
    LHADecoderType* type = lha_decoder_for_name(method.data());
    if (type == nullptr)
    {
        reason = "compression method " + method + " is not supported";
        return MemberStatus::Failed;
    }
    const std::uint64_t start = entry.offset + entry.headerLength;
    if (start + entry.info.compressedSize > source.Size())
    {
        reason = "truncated: the data end at offset " +
                 std::to_string(start + entry.info.compressedSize) + ", the archive has " +
                 std::to_string(source.Size()) + " bytes";
        return MemberStatus::Failed;
    }
    if (const LhMethod* lhMethod = FindLhMethod(method))
    {
        return DecodeLhMember(*lhMethod, source, entry, start, sink, reason, shouldStop,
                              onProgress);
    }
    // Declared before the decoder, which keeps a pointer to it, so that it is destroyed after it.
    DecoderInput input;
    input.pSource = &source;
    input.nNext   = start;
    input.nLeft   = entry.info.compressedSize;
    input.buffer.resize(kDecodeChunk);
    std::unique_ptr<LHADecoder, DecoderFree> decoder(lha_decoder_new(
        type, DecoderRead, &input, static_cast<std::size_t>(entry.info.originalSize)));
    if (!decoder)
    {
        reason = "cannot start the decoder for " + method;
        return MemberStatus::Failed;
    }
    std::vector<std::uint8_t> chunk(kDecodeChunk);
    std::uint64_t done = 0;
    for (;;)
    {
        if (shouldStop && shouldStop())
        {
            reason = "stopped";
            return MemberStatus::Stopped;
        }
        // A 0 may mean a complete member, a failed read or damaged data; the checks after the loop
        // tell which.
        const std::size_t got = lha_decoder_read(decoder.get(), chunk.data(), chunk.size());
        if (got == 0)
        {
            break;
        }
        done += got;
        if (!sink(chunk.data(), got, reason))
        {
            return MemberStatus::Failed;
        }
        if (onProgress)
        {
            onProgress(done);
        }
    }
    // Comes before the length check, since a failed read also leaves the count short and would
    // otherwise be reported as damaged data.
    if (input.bInputError)
    {
        reason = "input error while reading the data";
        return MemberStatus::Failed;
    }
    if (done != entry.info.originalSize)
    {
        reason = "damaged data: " + std::to_string(done) + " of " +
                 std::to_string(entry.info.originalSize) + " bytes could be decoded";
        return MemberStatus::Failed;
    }
    // lhasa keeps the CRC of what it has decoded, so this path does not compute one itself.
    const std::uint16_t crc = lha_decoder_get_crc(decoder.get());
    if (crc != entry.info.crc)
    {
        reason = CrcMismatch(entry.info.crc, crc);
        return MemberStatus::CrcError;
    }
    return MemberStatus::Done;
}

} // namespace

MemberStatus DecodeMember(IByteSource& source, const MemberEntry& entry, const DataSink& sink,
                          std::string& reason, const std::function<bool()>& shouldStop,
                          const std::function<void(std::uint64_t done)>& onProgress)
{
    if (entry.kind != MemberKind::File)
    {
        reason = "not a file";
        return MemberStatus::SkippedNotFile;
    }
    if (entry.osId != kMacOsId)
    {
        return DecodeMemberData(source, entry, sink, reason, shouldStop, onProgress);
    }
    CMacBinaryFilter filter(entry, sink);
    const DataSink filtered = [&filter](const std::uint8_t* data, std::size_t size,
                                        std::string& why) { return filter.Put(data, size, why); };
    MemberStatus status = DecodeMemberData(source, entry, filtered, reason, shouldStop, onProgress);
    // Held-back bytes are released only after the length and CRC checks have passed. The sink can
    // still refuse them, which turns a good member into a failed one.
    if (status == MemberStatus::Done && !filter.Finish(reason))
    {
        status = MemberStatus::Failed;
    }
    return status;
}

} // namespace tovra::lha
