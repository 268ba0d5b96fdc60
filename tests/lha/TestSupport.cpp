/*
 * Builds test archives with the program's own writer, rewrites a member name inside one, and
 * computes CRC-32 checksums. MakeArchive puts each member's content in a scratch file, hands that
 * path to the writer under the member's own name, and finishes the archive before closing it.
 * PatchMemberName edits the bytes in place and then renews the header CRC. Both check with ASSERT,
 * which leaves only the helper, so a caller that must stop has to test HasFatalFailure.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tovra::lha::test
{

namespace fs = std::filesystem;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> kTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
            {
                // For i = 128, seven plain shifts bring the set bit down to 1 and the eighth step
                // gives 0xEDB88320.
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            table[i] = c;
        }
        return table;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
    {
        crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void MakeArchive(const fs::path& archive, const std::vector<MemberSpec>& members, Method method)
{
    CTempDir scratch;
    std::FILE* out = ::tovra::test::OpenStdio(archive, "w+b");
    ASSERT_NE(out, nullptr);
    {
        CArchiveWriter writer(out, method);
        int index = 0;
        for (const MemberSpec& member : members)
        {
            // Numbered files keep member names off the disk, so duplicates or backslashes in them
            // cannot disturb the scratch folder.
            const fs::path source = scratch.Path() / std::to_string(index++);
            WriteFile(source, member.content);
            const Status status = writer.AddFile(member.name, source);
            ASSERT_TRUE(status.ok()) << status.reason();
        }
        const Status status = writer.Finish();
        ASSERT_TRUE(status.ok()) << status.reason();
    }
    ASSERT_EQ(std::fclose(out), 0);
}

void PatchMemberName(Bytes& archive, std::size_t offset, const std::string& name)
{
    std::uint8_t* header     = archive.data() + offset;
    const std::size_t length = static_cast<std::size_t>(header[0] | (header[1] << 8));
    ASSERT_EQ(header[20], 2) << "not a level-2 header";
    // Walk the extended headers to the 0x01 one and to the 0x00 one (the header CRC).
    std::size_t pos   = 26;
    std::size_t size  = static_cast<std::size_t>(header[24] | (header[25] << 8));
    std::size_t crcAt = 0;
    bool bPatched     = false;
    while (size != 0 && pos + size <= length)
    {
        if (header[pos] == 0x00)
        {
            crcAt = pos + 1;
        }
        else if (header[pos] == 0x01)
        {
            ASSERT_EQ(size - 3, name.size()) << "the new name must have the old length";
            std::memcpy(header + pos + 1, name.data(), name.size());
            bPatched = true;
        }
        // size counts the type byte, the data and the next header's two-byte size: an 11-byte name
        // has size 14, so from pos 26 the next size sits at 38.
        const std::size_t next = pos + size - 2;
        pos += size;
        size = static_cast<std::size_t>(header[next] | (header[next + 1] << 8));
    }
    ASSERT_TRUE(bPatched && crcAt != 0);
    // The CRC is taken over the header with its own field zeroed, so both bytes are cleared first.
    header[crcAt]           = 0;
    header[crcAt + 1]       = 0;
    const std::uint16_t crc = Crc16(header, length);
    header[crcAt]           = static_cast<std::uint8_t>(crc & 0xFF);
    header[crcAt + 1]       = static_cast<std::uint8_t>(crc >> 8);
}

} // namespace tovra::lha::test
