// The walk over an archive's headers and the decoding of one member.
//
// liblhasa reads the headers through our own input stream, which counts every byte handed out.
// When lhasa returns a header, the stream stands right behind it, so the member starts at the
// count minus the header length, and it must start exactly where the previous member ended. When
// lhasa returns nothing, it does so for a clean end and for a fault alike; we look at the byte
// where the next header would begin: the end of the file or a 0x00 end mark is a clean end,
// anything else is a damaged (or truncated) archive. The name is taken from the raw header bytes,
// because lhasa turns all-upper-case names of some OS ids to lower case. The data of -lh5-, -lh6-
// and -lh7- members are decoded with our own decoder (LhDecoder.cpp, several times faster), those
// of every other method with lhasa's decoders, straight from the member's bytes; the CRC-16 is
// checked here.
#include "tovra/lha/ArchiveReader.h"

#include <lhasa.h>

#include "LhDecoder.h"
#include "tovra/lha/ArchiveWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace tovra::lha
{
namespace
{

constexpr std::size_t kDecodeChunk = 64 * 1024;

// ---- the counting input stream --------------------------------------------------------------

struct StreamState
{
    IByteSource* pSource    = nullptr;
    std::uint64_t nPosition = 0;
    bool bInputError        = false;
};

int StreamRead(void* handle, void* buffer, std::size_t size)
{
    auto* state            = static_cast<StreamState*>(handle);
    const std::size_t want = std::min<std::size_t>(size, 1u << 30);
    const long long got    = state->pSource->ReadAt(state->nPosition, buffer, want);
    if (got < 0)
    {
        state->bInputError = true;
        return -1;
    }
    state->nPosition += static_cast<std::uint64_t>(got);
    return static_cast<int>(got);
}

int StreamSkip(void* handle, std::size_t bytes)
{
    auto* state = static_cast<StreamState*>(handle);
    if (bytes > state->pSource->Size() - std::min(state->nPosition, state->pSource->Size()))
    {
        return 0; // the data run past the end of the archive
    }
    state->nPosition += bytes;
    return 1;
}

void StreamClose(void* /*handle*/) {}

LHAInputStreamType kStreamType = {StreamRead, StreamSkip, StreamClose};

struct InputStreamFree
{
    void operator()(LHAInputStream* stream) const { lha_input_stream_free(stream); }
};
struct ReaderFree
{
    void operator()(LHAReader* reader) const { lha_reader_free(reader); }
};
struct DecoderFree
{
    void operator()(LHADecoder* decoder) const { lha_decoder_free(decoder); }
};

// ---- raw header fields ---------------------------------------------------------------------

std::uint32_t Get16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return Get16(b, at) | (Get16(b, at + 2) << 16);
}

struct RawNames
{
    std::string baseName; // level 0/1: the name field of the base header
    std::string extName;  // the 0x01 extended header
    bool bHaveExtName = false;
    std::string folder;                    // the 0x02 extended header, '/'-separated
    bool bHaveLargeSizes          = false; // the 0x42 extended header: sizes of 4 GiB or more
    std::uint64_t largeCompressed = 0;
    std::uint64_t largeOriginal   = 0;
};

// Walks the extended headers that start at `pos`, the first of size `size`; `sizeWidth` is 2
// (levels 1 and 2) or 4 (level 3). Stops quietly at anything that does not fit: lhasa has read
// the same bytes already and accepted them.
void ReadExtendedHeaders(const std::vector<std::uint8_t>& b, std::size_t pos, std::uint32_t size,
                         std::size_t sizeWidth, RawNames& names)
{
    while (size != 0)
    {
        if (size < 1 + sizeWidth || pos + size > b.size())
        {
            return;
        }
        const std::uint8_t type   = b[pos];
        const std::size_t payload = pos + 1;
        const std::size_t length  = size - 1 - sizeWidth;
        const std::size_t next    = pos + size - sizeWidth;
        if (type == 0x01)
        {
            names.extName.assign(b.begin() + static_cast<std::ptrdiff_t>(payload),
                                 b.begin() + static_cast<std::ptrdiff_t>(payload + length));
            names.bHaveExtName = true;
        }
        else if (type == 0x42 && length >= 16)
        {
            const auto get64 = [&b](std::size_t at) {
                return static_cast<std::uint64_t>(Get32(b, at)) |
                       static_cast<std::uint64_t>(Get32(b, at + 4)) << 32;
            };
            names.bHaveLargeSizes = true;
            names.largeCompressed = get64(payload);
            names.largeOriginal   = get64(payload + 8);
        }
        else if (type == 0x02)
        {
            std::string folder;
            for (std::size_t i = payload; i < payload + length; ++i)
            {
                folder += (b[i] == 0xFF || b[i] == '\\') ? '/' : static_cast<char>(b[i]);
            }
            names.folder = folder;
        }
        pos  = next + sizeWidth;
        size = sizeWidth == 2 ? Get16(b, next) : Get32(b, next);
    }
}

RawNames ReadRawNames(const std::vector<std::uint8_t>& b, int level)
{
    RawNames names;
    if (level == 0 || level == 1)
    {
        if (b.size() < 22)
        {
            return names;
        }
        const std::size_t length = b[21];
        if (22 + length > b.size())
        {
            return names;
        }
        names.baseName.assign(b.begin() + 22, b.begin() + 22 + static_cast<std::ptrdiff_t>(length));
        if (level == 1)
        {
            const std::size_t base = static_cast<std::size_t>(b[0]) + 2;
            if (base >= 2 && base <= b.size())
            {
                ReadExtendedHeaders(b, base, Get16(b, base - 2), 2, names);
            }
        }
    }
    else if (level == 2 && b.size() >= 26)
    {
        ReadExtendedHeaders(b, 26, Get16(b, 24), 2, names);
    }
    else if (level == 3 && b.size() >= 32)
    {
        ReadExtendedHeaders(b, 32, Get32(b, 28), 4, names);
    }
    return names;
}

// The part after the last of `separators`.
std::string LastComponent(const std::string& path, const char* separators)
{
    const std::size_t cut = path.find_last_of(separators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A level 0/1 name field may hold a DOS path. Written on a Japanese system it is Shift-JIS, whose
// second bytes may be 0x5C ('\\'): those are not separators. Splits `path` at its last separator
// into a '/'-separated folder and the name.
void SplitDosPath(const std::string& path, bool bShiftJis, std::string& folder, std::string& name)
{
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (bShiftJis && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) &&
            i + 1 < path.size())
        {
            ++i; // the second byte of a double-byte character
        }
        else if (byte == '\\' || byte == '/')
        {
            cut = i;
        }
    }
    if (cut == std::string::npos)
    {
        folder.clear();
        name = path;
        return;
    }
    folder = path.substr(0, cut);
    name   = path.substr(cut + 1);
    for (std::size_t i = 0; i < folder.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(folder[i]);
        if (bShiftJis && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)))
        {
            ++i;
        }
        else if (byte == '\\')
        {
            folder[i] = '/';
        }
    }
}

// The OS ids of the systems whose archivers wrote Shift-JIS names: MS-DOS, Windows, Human68k,
// and the generic id.
bool WritesShiftJis(std::uint8_t osId)
{
    return osId == 'M' || osId == 'W' || osId == 'w' || osId == 'H' || osId == 0;
}

std::string Hex(std::uint64_t value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(value));
    return text;
}

// The fields of a member header that lhasa decoded (or that we read ourselves when lhasa
// refused a header).
struct HeaderFields
{
    char method[6]               = {};
    std::uint64_t compressedSize = 0;
    std::uint64_t originalSize   = 0;
    std::int64_t mtime           = 0;
    std::uint16_t crc            = 0;
    int level                    = 0;
    std::uint8_t osId            = 0;
    bool bSymlink                = false;
    std::string symlinkTarget;
};

HeaderFields FieldsOf(const LHAFileHeader& header)
{
    HeaderFields fields;
    std::memcpy(fields.method, header.compress_method, 5);
    fields.compressedSize = header.compressed_length;
    fields.originalSize   = header.length;
    fields.mtime          = static_cast<std::int64_t>(header.timestamp);
    fields.crc            = header.crc;
    fields.level          = header.header_level;
    fields.osId           = header.os_type;
    fields.bSymlink       = header.symlink_target != nullptr;
    if (fields.bSymlink)
    {
        fields.symlinkTarget = header.symlink_target;
    }
    return fields;
}

// MS-DOS date and time (local time of the writer; taken as UTC here) as Unix time.
std::int64_t FromDosTime(std::uint32_t stamp)
{
    struct tm parts
    {
    };
    parts.tm_sec  = static_cast<int>((stamp & 0x1F) * 2);
    parts.tm_min  = static_cast<int>((stamp >> 5) & 0x3F);
    parts.tm_hour = static_cast<int>((stamp >> 11) & 0x1F);
    parts.tm_mday = static_cast<int>((stamp >> 16) & 0x1F);
    parts.tm_mon  = static_cast<int>((stamp >> 21) & 0x0F) - 1;
    parts.tm_year = static_cast<int>((stamp >> 25) & 0x7F) + 80;
    return static_cast<std::int64_t>(timegm(&parts));
}

// Reads a level 0 or 1 header at `offset` that lhasa refused (some tools wrote directory entries
// lhasa 0.3.1 does not accept: an empty name, or a directory stored as an empty -lh0- file). Only
// a header whose checksum is right and whose sizes fit is taken. Fills `fields` and the header
// length; false when the bytes are no such header.
bool ReadRefusedHeader(IByteSource& source, std::uint64_t offset, HeaderFields& fields,
                       std::uint64_t& headerLength)
{
    std::vector<std::uint8_t> b(257 + 2);
    const long long got = source.ReadAt(offset, b.data(), b.size());
    if (got < 24)
    {
        return false;
    }
    b.resize(static_cast<std::size_t>(got));
    const std::size_t base = static_cast<std::size_t>(b[0]) + 2;
    const int level        = b[20];
    if ((level != 0 && level != 1) || base > b.size() || base < 24 || b[2] != '-' || b[6] != '-' ||
        base < 22 + static_cast<std::size_t>(b[21]) + 2)
    {
        return false;
    }
    unsigned sum = 0;
    for (std::size_t i = 2; i < base; ++i)
    {
        sum += b[i];
    }
    if ((sum & 0xFF) != b[1])
    {
        return false;
    }
    std::memcpy(fields.method, b.data() + 2, 5);
    fields.compressedSize       = Get32(b, 7);
    fields.originalSize         = Get32(b, 11);
    fields.mtime                = FromDosTime(Get32(b, 15));
    fields.level                = level;
    const std::size_t afterName = 22 + b[21];
    fields.crc                  = static_cast<std::uint16_t>(Get16(b, afterName));
    headerLength                = base;
    if (level == 1)
    {
        // The extended headers follow the base part and are counted in the compressed size.
        if (base < afterName + 5)
        {
            return false;
        }
        fields.osId          = b[afterName + 2];
        std::uint64_t at     = offset + base;
        std::uint32_t length = Get16(b, base - 2);
        while (length != 0)
        {
            std::uint8_t next[2];
            if (length < 3 || headerLength + length > base + fields.compressedSize ||
                source.ReadAt(at + length - 2, next, 2) != 2)
            {
                return false;
            }
            headerLength += length;
            at += length;
            length = static_cast<std::uint32_t>(next[0] | (next[1] << 8));
        }
        fields.compressedSize -= headerLength - base;
    }
    return true;
}

// Fills `entry` from lhasa's header and the raw bytes at entry.offset; false and a reason when
// the raw bytes do not agree with what lhasa read.
bool DescribeMember(IByteSource& source, const HeaderFields& header, MemberEntry& entry,
                    std::string& reason)
{
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(entry.headerLength));
    if (raw.size() < 22 ||
        source.ReadAt(entry.offset, raw.data(), raw.size()) != static_cast<long long>(raw.size()) ||
        std::memcmp(raw.data() + 2, header.method, 5) != 0)
    {
        reason = "unexpected header layout at offset " + std::to_string(entry.offset);
        return false;
    }
    const int level = header.level;
    RawNames names  = ReadRawNames(raw, level);
    if (level < 2)
    {
        // Amiga archivers put a comment after a NUL in the name field of level 0/1 headers.
        names.baseName = names.baseName.substr(0, names.baseName.find('\0'));
    }

    std::string stored;
    if (names.bHaveExtName)
    {
        stored       = names.extName;
        entry.folder = names.folder;
        // A level 2/3 name holds no folder part; a '/' in it is not a separator on the platforms
        // that wrote it, but it is one here, so only the part after it can be used.
        entry.info.name = LastComponent(stored, "/");
    }
    else
    {
        stored = names.baseName;
        std::string folder;
        SplitDosPath(stored, WritesShiftJis(header.osId), folder, entry.info.name);
        entry.folder = names.folder.empty() ? folder : names.folder;
    }
    entry.rawName = stored;

    entry.info.method.assign(header.method, 5);
    entry.info.originalSize   = header.originalSize;
    entry.info.compressedSize = header.compressedSize;
    if (names.bHaveLargeSizes)
    {
        // liblhasa 0.3.1 does not read the 0x42 header and keeps the low 32 bits of the sizes.
        if (names.largeCompressed != entry.info.compressedSize)
        {
            reason = "member '" + entry.info.name + "' has 4 GiB or more of compressed data, " +
                     "which cannot be read";
            return false;
        }
        entry.info.originalSize = names.largeOriginal;
    }
    entry.info.mtime       = header.mtime;
    entry.info.crc         = header.crc;
    entry.info.headerLevel = level;
    entry.osId             = header.osId;

    if (header.bSymlink)
    {
        // LHa for UNIX stores a link as "folder/link|target", split over the folder and name
        // fields at the last '/' of the whole text, so the '|' may stand in either of them.
        entry.kind          = MemberKind::Symlink;
        entry.symlinkTarget = header.symlinkTarget;
        std::string full    = entry.folder.empty() ? stored : entry.folder + "/" + stored;
        full                = full.substr(0, full.find('|'));
        entry.info.name     = LastComponent(full, "/");
    }
    else if (std::memcmp(header.method, LHA_COMPRESS_TYPE_DIR, 5) == 0 ||
             (names.baseName.empty() && !names.bHaveExtName && !entry.folder.empty() &&
              header.originalSize == 0))
    {
        entry.kind = MemberKind::Directory;
        if (entry.info.name.empty())
        {
            std::string folder = entry.folder;
            while (!folder.empty() && folder.back() == '/')
            {
                folder.pop_back();
            }
            entry.info.name = LastComponent(folder, "/");
        }
    }
    return true;
}

// Why the walk ended at `boundary` when lhasa found no further header.
std::string EndReason(IByteSource& source, std::uint64_t boundary, const StreamState& state)
{
    if (state.bInputError)
    {
        return "input error while reading the header at offset " + std::to_string(boundary);
    }
    const std::uint64_t size = source.Size();
    if (boundary == size)
    {
        return {}; // no end mark, which every reader accepts
    }
    std::uint8_t first = 0;
    if (source.ReadAt(boundary, &first, 1) != 1)
    {
        return "input error at offset " + std::to_string(boundary);
    }
    if (first == 0)
    {
        return {}; // the end mark; anything after it is not part of the archive
    }
    if (boundary == 0)
    {
        return "not an LHA archive (no valid member header at its start)";
    }
    if (size - boundary < 24)
    {
        return "truncated: the header at offset " + std::to_string(boundary) + " is cut off";
    }
    return "damaged header at offset " + std::to_string(boundary) + " (first byte 0x" +
           Hex(first, 2) + ")";
}

// ---- decoding ------------------------------------------------------------------------------

// The compressed bytes of one member, read ahead in large blocks: lhasa's decoders ask for a
// few bytes at a time.
struct DecoderInput
{
    IByteSource* pSource = nullptr;
    std::uint64_t nNext  = 0; // the next byte of the source to read into the buffer
    std::uint64_t nLeft  = 0; // bytes of the member not yet read into the buffer
    std::vector<std::uint8_t> buffer;
    std::size_t nBufferPos = 0;
    std::size_t nBufferEnd = 0;
    bool bInputError       = false;
};

std::size_t DecoderRead(void* buffer, std::size_t size, void* data)
{
    auto* in = static_cast<DecoderInput*>(data);
    if (in->nBufferPos == in->nBufferEnd)
    {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(in->buffer.size(), in->nLeft));
        if (want == 0)
        {
            return 0;
        }
        const long long got = in->pSource->ReadAt(in->nNext, in->buffer.data(), want);
        if (got <= 0)
        {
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

bool EqualIgnoringAsciiCase(char a, char b)
{
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(a) == lower(b);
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
    if (crc != entry.info.crc)
    {
        reason = CrcMismatch(entry.info.crc, crc);
        return MemberStatus::CrcError;
    }
    return MemberStatus::Done;
}

} // namespace

ArchiveIndex WalkArchive(IByteSource& source)
{
    ArchiveIndex index;
    StreamState state;
    state.pSource = &source;
    std::unique_ptr<LHAInputStream, InputStreamFree> stream(
        lha_input_stream_new(&kStreamType, &state));
    if (!stream)
    {
        index.error = "out of memory";
        return index;
    }
    std::unique_ptr<LHAReader, ReaderFree> reader(lha_reader_new(stream.get()));
    if (!reader)
    {
        index.error = "out of memory";
        return index;
    }
    lha_reader_set_dir_policy(reader.get(), LHA_READER_DIR_PLAIN);

    std::uint64_t boundary = 0; // where the next header must begin
    for (;;)
    {
        LHAFileHeader* header = lha_reader_next_file(reader.get());
        MemberEntry entry;
        HeaderFields fields;
        if (header == nullptr)
        {
            index.error       = EndReason(source, boundary, state);
            index.errorOffset = boundary;
            if (index.error.empty() ||
                !ReadRefusedHeader(source, boundary, fields, entry.headerLength))
            {
                break;
            }
            // lhasa refused a header we can read; lhasa starts afresh behind it.
            index.error.clear();
            entry.offset = boundary;
        }
        else
        {
            if (lha_reader_current_is_fake(reader.get()))
            {
                continue;
            }
            fields             = FieldsOf(*header);
            entry.headerLength = header->raw_data_len;
            entry.offset =
                state.nPosition - std::min<std::uint64_t>(state.nPosition, entry.headerLength);
            if (entry.offset != boundary)
            {
                index.error       = "unexpected data at offset " + std::to_string(boundary);
                index.errorOffset = boundary;
                break;
            }
        }
        std::string reason;
        if (!DescribeMember(source, fields, entry, reason))
        {
            index.error       = reason;
            index.errorOffset = entry.offset;
            break;
        }
        boundary = entry.offset + entry.TotalLength();
        index.members.push_back(entry);
        if (boundary > source.Size())
        {
            index.error = "truncated: the data of member '" + entry.info.name + "' end at offset " +
                          std::to_string(boundary) + ", the archive has " +
                          std::to_string(source.Size()) + " bytes";
            index.errorOffset = source.Size();
            break;
        }
        if (header == nullptr)
        {
            std::uint8_t first = 0;
            if (boundary == source.Size() ||
                (source.ReadAt(boundary, &first, 1) == 1 && first == 0))
            {
                break; // a clean end right behind the refused header
            }
            state.nPosition = boundary;
            reader.reset();
            stream.reset(lha_input_stream_new(&kStreamType, &state));
            reader.reset(stream ? lha_reader_new(stream.get()) : nullptr);
            if (!reader)
            {
                index.error = "out of memory";
                break;
            }
            lha_reader_set_dir_policy(reader.get(), LHA_READER_DIR_PLAIN);
        }
    }
    index.end = boundary;
    return index;
}

MemberStatus DecodeMember(IByteSource& source, const MemberEntry& entry, const DataSink& sink,
                          std::string& reason, const std::function<bool()>& shouldStop,
                          const std::function<void(std::uint64_t done)>& onProgress)
{
    if (entry.kind != MemberKind::File)
    {
        reason = "not a file";
        return MemberStatus::SkippedNotFile;
    }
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
    const std::uint16_t crc = lha_decoder_get_crc(decoder.get());
    if (crc != entry.info.crc)
    {
        reason = CrcMismatch(entry.info.crc, crc);
        return MemberStatus::CrcError;
    }
    return MemberStatus::Done;
}

bool MatchWildcard(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*" || pattern == "*")
    {
        return true;
    }
    // Iterative match with one backtracking point: the last '*' seen.
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && pattern[p] == '*')
        {
            star = p++;
            mark = n;
        }
        else if (p < pattern.size() &&
                 (pattern[p] == '?' || EqualIgnoringAsciiCase(pattern[p], name[n])))
        {
            ++p;
            ++n;
        }
        else if (star != std::string::npos)
        {
            p = star + 1;
            n = ++mark;
        }
        else
        {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
    {
        ++p;
    }
    return p == pattern.size();
}

bool SameMemberName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), EqualIgnoringAsciiCase);
}

} // namespace tovra::lha
