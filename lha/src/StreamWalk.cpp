// The walk over an archive's headers.
//
// liblhasa reads the headers through our own input stream, which counts every byte handed out.
// When lhasa returns a header, the stream stands right behind it, so the member starts at the
// count minus the header length, and it must start exactly where the previous member ended. When
// lhasa returns nothing, it does so for a clean end and for a fault alike; we look at the byte
// where the next header would begin: the end of the file or a 0x00 end mark is a clean end,
// anything else is a damaged (or truncated) archive. The name is taken from the raw header bytes
// (RawHeader.cpp), because lhasa turns all-upper-case names of some OS ids to lower case.
#include "ReaderParts.h"

#include <lhasa.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tovra::lha
{
namespace
{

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
        // The header's own bytes: lhasa's copy, or read here for a header lhasa refused.
        std::vector<std::uint8_t> refused;
        const std::uint8_t* raw = header != nullptr ? header->raw_data : nullptr;
        if (header == nullptr)
        {
            refused.resize(static_cast<std::size_t>(entry.headerLength));
            if (source.ReadAt(entry.offset, refused.data(), refused.size()) !=
                static_cast<long long>(refused.size()))
            {
                index.error       = "input error at offset " + std::to_string(entry.offset);
                index.errorOffset = entry.offset;
                break;
            }
            raw = refused.data();
        }
        std::string reason;
        if (!DescribeMember(raw, fields, entry, reason))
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

} // namespace tovra::lha
