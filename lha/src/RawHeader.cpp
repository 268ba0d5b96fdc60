// Raw header reading: the fields liblhasa does not give as stored (the name in its stored case,
// the folder, the 64-bit sizes of the 0x42 header) come from the header's own bytes, which lhasa
// hands over as raw_data; and the level 0/1 headers lhasa refuses are read here.
#include "ReaderParts.h"

#include <lhasa.h>

#include <cstring>
#include <vector>

namespace tovra::lha
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get16(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Get32(const Bytes& b, std::size_t at)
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
void ReadExtendedHeaders(const Bytes& b, std::size_t pos, std::uint32_t size, std::size_t sizeWidth,
                         RawNames& names)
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

RawNames ReadRawNames(const Bytes& b, int level)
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

// Days from 1970-01-01 to the first of month `month` (1..12) of `year`, proleptic Gregorian.
std::int64_t DaysToMonth(std::int64_t year, std::int64_t month)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era       = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const std::int64_t dayOfEra  = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// MS-DOS date and time (local time of the writer; taken as UTC here) as Unix time. Fields out of
// their range (month 0, day 0, 30 February) carry over as they do in timegm.
std::int64_t FromDosTime(std::uint32_t stamp)
{
    const std::int64_t seconds = (stamp & 0x1F) * 2;
    const std::int64_t minutes = (stamp >> 5) & 0x3F;
    const std::int64_t hours   = (stamp >> 11) & 0x1F;
    const std::int64_t day     = (stamp >> 16) & 0x1F;
    std::int64_t month         = static_cast<std::int64_t>((stamp >> 21) & 0x0F) - 1; // from 0
    std::int64_t year          = static_cast<std::int64_t>((stamp >> 25) & 0x7F) + 1980;
    year += month < 0 ? -1 : month / 12;
    month                   = (month % 12 + 12) % 12;
    const std::int64_t days = DaysToMonth(year, month + 1) + day - 1;
    return ((days * 24 + hours) * 60 + minutes) * 60 + seconds;
}

} // namespace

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

bool DescribeMember(const std::uint8_t* rawBytes, const HeaderFields& header, MemberEntry& entry,
                    std::string& reason)
{
    const Bytes raw(rawBytes, rawBytes + entry.headerLength);
    if (raw.size() < 22 || std::memcmp(raw.data() + 2, header.method, 5) != 0)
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

} // namespace tovra::lha
