// The level-2 member header.
//
// A level-2 header is a 26-byte base part followed by a chain of extended headers, each of them
// a type byte, its payload and the size of the next one (0 ends the chain). We write two:
//
//   0x00 common header: the CRC-16 of the whole header (computed with these two bytes at 0),
//        optionally followed by one information byte;
//   0x01 file name: the name's bytes, as given, without a folder part.
//
// The first two bytes of the header hold its total length H. A reader takes a 0x00 byte where a
// header should begin for the end of the archive, so the low byte of H must never be 0. When the
// name's length would make it so (222 bytes, 478, ...), we write the common header with its
// information byte, which makes H one larger. No pad byte: some readers find the data by walking
// the chain and would take a pad byte for data. No Unix mode, owner or time headers either: a
// reader running as root would hand the files to the stored owner.
#include "LevelTwoHeader.h"

#include "tovra/lha/ArchiveWriter.h"

namespace tovra::lha
{
namespace
{

constexpr std::size_t kBaseLength = 26;
constexpr std::uint8_t kReserved  = 0x20; // the MS-DOS "archive" attribute
constexpr std::uint8_t kLevel     = 2;
constexpr std::uint8_t kInfoByte  = 0x0F; // what Windows archivers write
constexpr std::size_t kCrcOffset  = 27;   // the common header comes first, its CRC right after

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    out[at]     = static_cast<std::uint8_t>(value & 0xFFU);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFFU);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    Put16(out, at, value & 0xFFFFU);
    Put16(out, at + 2, value >> 16);
}

} // namespace

Status CheckStorableName(const std::string& name)
{
    const NameVerdict verdict = CheckMemberName(name);
    return verdict ? Status::Ok() : Status::Fail(verdict.reason);
}

std::vector<std::uint8_t> BuildLevelTwoHeader(const MemberHeader& header)
{
    const std::size_t nameLength = header.name.size();
    // 26 base bytes, the common header (5 or 6), the name header (name + 3).
    std::size_t commonLength = 5;
    if (((kBaseLength + commonLength + nameLength + 3) & 0xFFU) == 0)
    {
        commonLength = 6;
    }
    const std::size_t total = kBaseLength + commonLength + nameLength + 3;

    std::vector<std::uint8_t> out(total, 0);
    Put16(out, 0, static_cast<std::uint32_t>(total));
    for (std::size_t i = 0; i < 5; ++i)
    {
        out[2 + i] = static_cast<std::uint8_t>(header.method[i]);
    }
    Put32(out, 7, header.compressedSize);
    Put32(out, 11, header.originalSize);
    Put32(out, 15, header.mtime);
    out[19] = kReserved;
    out[20] = kLevel;
    Put16(out, 21, header.dataCrc);
    out[23] = kOsId;
    Put16(out, 24, static_cast<std::uint32_t>(commonLength));

    std::size_t at = kBaseLength;
    out[at]        = 0x00; // common header; CRC at 27..28 stays 0 until the end
    if (commonLength == 6)
    {
        out[at + 3] = kInfoByte;
    }
    Put16(out, at + commonLength - 2, static_cast<std::uint32_t>(nameLength + 3));
    at += commonLength;

    out[at] = 0x01;
    for (std::size_t i = 0; i < nameLength; ++i)
    {
        out[at + 1 + i] = static_cast<std::uint8_t>(header.name[i]);
    }
    // The trailing size (0: end of the chain) is already 0.

    Put16(out, kCrcOffset, Crc16(out.data(), out.size()));
    return out;
}

} // namespace tovra::lha
