/*
 * Supports the writer tests from two sides: it makes reproducible input data from a seed, and it
 * has independent decoders read back what was written. Archives go to whole-archive readers, which
 * are command-line tools or, on Windows, the linked liblhasa; bare bit streams go to liblhasa's
 * decoder on either platform. Mismatches in archives become GoogleTest failures, while a helper
 * that cannot do its work throws.
 */
#include "TestSupport.h"

#include "gen/RealisticRecords.h"
#include "gen/SampleGenerator.h"

#ifdef _WIN32
#include <sys/utime.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "../LhasaReference.h"

#include <gtest/gtest.h>
#include <lha_reader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tovra::lha::test
{

// Sets the access time along with the modification time, to a whole second, and throws if the
// system call fails.
void SetMtime(const std::filesystem::path& path, std::int64_t seconds)
{
#ifdef _WIN32
    struct __utimbuf64 times = {};
    times.actime             = static_cast<__time64_t>(seconds);
    times.modtime            = static_cast<__time64_t>(seconds);
    if (::_wutime64(path.c_str(), &times) != 0)
#else
    struct timespec times[2] = {};
    times[0].tv_sec          = static_cast<time_t>(seconds);
    times[1].tv_sec          = static_cast<time_t>(seconds);
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
#endif
    {
        throw std::runtime_error("cannot set the time of " + path.u8string());
    }
}

void ExpectOtherReadersAccept(
    const std::filesystem::path& archive,
    const std::vector<std::pair<std::string, std::filesystem::path>>& members,
    const std::string& bsdtarOptions)
{
#ifdef _WIN32
    // No outside tool runs in this branch, so the cast just marks the parameter as used.
    static_cast<void>(bsdtarOptions);
    // liblhasa's reader over the whole archive: each member's bytes, then in a second pass each
    // member's CRC.
    std::vector<std::pair<std::string, Bytes>> found;
    // Each pass opens the archive anew, so the CRC check meets members whose data no earlier read
    // has consumed.
    for (const bool bCheck : {false, true})
    {
        std::FILE* file = ::tovra::test::OpenStdio(archive, "rb");
        // ASSERT leaves this function at once, as the calls below need a valid pointer; the EXPECT
        // checks further down let the remaining members be tested.
        ASSERT_NE(file, nullptr) << archive.u8string();
        LHAInputStream* stream = lha_input_stream_from_FILE(file);
        LHAReader* reader      = stream == nullptr ? nullptr : lha_reader_new(stream);
        ASSERT_NE(reader, nullptr);
        for (LHAFileHeader* header; (header = lha_reader_next_file(reader)) != nullptr;)
        {
            const std::string name = header->filename != nullptr ? header->filename : "";
            if (bCheck)
            {
                EXPECT_EQ(lha_reader_check(reader, nullptr, nullptr), 1) << name << ": CRC";
                continue;
            }
            Bytes data;
            std::uint8_t chunk[4096];
            for (std::size_t got; (got = lha_reader_read(reader, chunk, sizeof chunk)) != 0;)
                data.insert(data.end(), chunk, chunk + got);
            EXPECT_EQ(data.size(), header->length) << name;
            found.emplace_back(name, std::move(data));
        }
        // Released in reverse order of creation, because the reader draws on the stream and the
        // stream on the file.
        lha_reader_free(reader);
        lha_input_stream_free(stream);
        std::fclose(file);
    }
    for (const auto& [name, source] : members)
    {
        // An empty name matches the first member found.
        const auto it = std::find_if(found.begin(), found.end(), [&](const auto& member) {
            return name.empty() || member.first == name;
        });
        ASSERT_NE(it, found.end()) << name;
        EXPECT_TRUE(it->second == ReadFile(source)) << name << ": liblhasa reads other bytes";
    }
#else
    // Pass an absolute archive path: the lhasa command changes folder first, and a relative one
    // would then no longer resolve.
    const std::string quoted = ShellQuote(archive.string());
    std::string output;
    // lhasa writes nothing for "t", but runs from the archive's folder all the same.
    EXPECT_EQ(RunShell("cd " + ShellQuote(archive.parent_path().string()) + " && lhasa t " + quoted,
                       &output),
              0)
        << output;
    output.clear();
    EXPECT_EQ(RunShell("7zz t " + quoted, &output), 0) << output;
    // The shell takes a pipeline's status from its last command, here cmp, so 0 means the
    // extracted bytes equal the source file.
    for (const auto& [name, source] : members)
    {
        output.clear();
        const std::string options = bsdtarOptions.empty() ? "" : bsdtarOptions + " ";
        // Without a member name bsdtar writes out every member in turn, so an empty name suits
        // archives with a single member.
        const std::string member  = name.empty() ? "" : " " + ShellQuote(name);
        // bsdtar turns member names into the locale's characters: a UTF-8 one, whatever the
        // caller's is.
        EXPECT_EQ(RunShell("LC_ALL=C.UTF-8 bsdtar " + options + "-xOf " + quoted + member +
                               " | cmp - " + ShellQuote(source.string()),
                           &output),
                  0)
            << name << ": " << output;
    }
#endif
}

// Output beyond `size` is cut off, but a shorter result is not padded, so a comparison with the
// expected bytes still shows the shortfall.
Bytes DecodeWithLhasa(const std::string& method, const Bytes& stream, std::size_t size)
{
    auto decoded = LhasaDecode(method, stream, size);
    if (!decoded)
    {
        throw std::runtime_error("liblhasa has no decoder " + method);
    }
    decoded->resize(std::min(decoded->size(), size));
    return std::move(*decoded);
}

// The C++ standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
// Masking the raw number keeps that, where a library distribution could differ.
Bytes RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
    {
        b = static_cast<std::uint8_t>(random() & 0xFFU);
    }
    return bytes;
}

// Maps random bytes to the letters a to h: byte 13 becomes f. As 256 is a multiple of 8, each
// letter stays equally likely.
Bytes ShortMatchText(std::size_t size, std::uint32_t seed)
{
    Bytes out = RandomBytes(size, seed);
    for (auto& b : out)
    {
        b = static_cast<std::uint8_t>('a' + b % 8U);
    }
    return out;
}

Bytes SixBitNoise(std::size_t size, std::uint32_t seed)
{
    Bytes out = RandomBytes(size, seed);
    for (auto& b : out)
    {
        // Clears the top two bits, leaving values 0 to 63: 0xFF becomes 0x3F.
        b = static_cast<std::uint8_t>(b & 0x3FU);
    }
    return out;
}

// Joins the records with nothing added between them. The builder gets the record's index and the
// same seed each time; 0 records give an empty result.
Bytes RecordFile(std::size_t records, std::uint32_t seed, int fileType)
{
    Bytes out;
    std::string record;
    for (std::size_t r = 0; r < records; ++r)
    {
        tools::BuildRecord(fileType, Format::Qx2, r, seed, record);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Built like RecordFile, with the same index and seed arguments, but from the realistic record
// builder.
Bytes RealisticRecordFile(std::size_t records, std::uint32_t seed, int fileType)
{
    Bytes out;
    std::string record;
    for (std::size_t r = 0; r < records; ++r)
    {
        tools::BuildRealisticRecord(fileType, Format::Qx2, r, seed, record);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

} // namespace tovra::lha::test
