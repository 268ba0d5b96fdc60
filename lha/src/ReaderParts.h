// What the parts of the reader share: the header fields of one member, how the raw header bytes
// become a member entry, and how member names are split.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tovra/lha/ArchiveReader.h"

namespace tovra::lha
{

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

// Reads a level 0 or 1 header at `offset` that lhasa refused (some tools wrote directory entries
// lhasa 0.3.1 does not accept: an empty name, or a directory stored as an empty -lh0- file). Only
// a header whose checksum is right and whose sizes fit is taken. Fills `fields` and the header
// length; false when the bytes are no such header.
bool ReadRefusedHeader(IByteSource& source, std::uint64_t offset, HeaderFields& fields,
                       std::uint64_t& headerLength);

// Fills `entry` (offset and headerLength set) from the header fields and the raw header bytes
// `raw` (entry.headerLength of them); false and a reason when the raw bytes do not agree with the
// fields.
bool DescribeMember(const std::uint8_t* raw, const HeaderFields& header, MemberEntry& entry,
                    std::string& reason);

// ---- member names (MemberNames.cpp) ----

// The part after the last of `separators`.
std::string LastComponent(const std::string& path, const char* separators);

// A level 0/1 name field may hold a DOS path. Written on a Japanese system it is Shift-JIS, whose
// second bytes may be 0x5C ('\\'): those are not separators. Splits `path` at its last separator
// into a '/'-separated folder and the name.
void SplitDosPath(const std::string& path, bool bShiftJis, std::string& folder, std::string& name);

// The OS ids of the systems whose archivers wrote Shift-JIS names: MS-DOS, Windows, Human68k,
// and the generic id.
bool WritesShiftJis(std::uint8_t osId);

inline std::string Hex(std::uint64_t value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(value));
    return text;
}

} // namespace tovra::lha
