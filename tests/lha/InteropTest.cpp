// Every public archive of the interop set: listed with the names its expected outputs show, and
// extracted, each member's bytes checked against the set's CRC-32 table. The archives that
// liblhasa cannot read must fail with a reason, never with a half-written file.
#include <lhasa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "TestSupport.h"
#include "tovra/lha/ArchiveReader.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::lha::test
{
namespace
{

namespace fs = std::filesystem;

const fs::path kInterop = fs::path(TOVRA_SHARED_DIR) / "lha-interop";

// What the set's README says the archives hold: the three larger files by size, and the
// hello-world texts by name. (One 14-byte hello text, "hello world \r\n", is missing from the
// README's table; its CRC-32 b0595a59 is what 7-Zip extracts too.)
const std::map<std::uint64_t, std::uint32_t> kKnownBySize = {
    {  18092, 0x4e46f4a1}, // gpl-2
    {   6829, 0xe4690583}, // gpl-2.gz
    {1241658, 0x06788e85}, // long.txt
};
const std::vector<std::uint32_t> kHelloTexts = {0xaf083b2d, 0xb19b306e, 0x0d4a1185, 0xb0595a59};

// The archives liblhasa 0.3.1 cannot read, and how each one must fail.
enum class Fault
{
    None,
    Crc,
    Unsupported,
    Damaged,     // the walk ends with a reason
    DamagedData, // the headers are sound, but a member's data are refused as damaged
    Truncated
};
const std::map<std::string, Fault> kKnownBroken = {
  // LHARK's own "-lh7-" variant: its P table is no complete code for -lh7-, which our decoder
  // refuses (lhasa decodes it to other bytes, which fail the CRC check)
    {        "lhark04d/lh7.lzh", Fault::DamagedData},
    {   "lhark04d/lh7_long.lzh", Fault::DamagedData},
    {         "unlha32/lh2.lzh", Fault::Unsupported}, // -lh2-: no decoder in 0.3.1
    {         "unlha32/lh3.lzh", Fault::Unsupported}, // -lh3-
    {"regression/truncated.lzh",   Fault::Truncated},
};

// Names of the archives that come without a listing: from their -e/-t outputs where there are
// some, else as `7zz l` shows them (and `lhasa l` where it can).
const std::map<std::string, std::vector<std::string>> kNamesWithoutListing = {
    {       "regression/dir.lzh", {"dir"}                                 },
    {  "regression/multiple.lzh",
     {"file1.txt", "file2-1.txt", "file2-2.txt", "file3.txt", "file4.txt"}},
    {          "unlha32/lh2.lzh",                          {"license.mit"}},
    {          "unlha32/lh3.lzh",                          {"license.mit"}},
    {"lha_osk_201/h0_subdir.lzh",                    {"", "", "hello.txt"}}, // two directory entries without a name
};

std::string Lower(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string LastComponent(std::string path)
{
    while (!path.empty() && path.back() == '/')
    {
        path.pop_back();
    }
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names from an `lha l` listing: the last column between the two dashed rules.
std::vector<std::string> NamesFromListing(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    int rules = 0;
    while (std::getline(lines, line))
    {
        if (line.rfind("----------", 0) == 0)
        {
            ++rules;
            continue;
        }
        // ... SIZE RATIO STAMP NAME: the name follows the ratio ("38.8%" or "******") and the
        // 12-character time stamp.
        std::size_t ratioEnd = line.find("% ", 30);
        if (ratioEnd != std::string::npos)
        {
            ratioEnd += 1;
        }
        else if ((ratioEnd = line.find("****** ", 30)) != std::string::npos)
        {
            ratioEnd += 6;
        }
        if (rules == 1 && ratioEnd != std::string::npos && line.size() >= ratioEnd + 13)
        {
            std::string name        = line.substr(ratioEnd + 14);
            const std::size_t arrow = name.find(" -> ");
            if (arrow != std::string::npos)
            {
                name.erase(arrow);
            }
            names.push_back(LastComponent(name));
        }
    }
    return names;
}

// Names from an `lha e` or `lha t` run: "name\t- Melted" pieces between carriage returns.
std::vector<std::string> NamesFromRun(const std::string& text)
{
    std::vector<std::string> names;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, '\r'))
    {
        std::istringstream lines(piece);
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.rfind("Symbolic Link ", 0) == 0)
            {
                const std::string link = line.substr(14, line.find(" -> ") - 14);
                names.push_back(LastComponent(link));
                continue;
            }
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos && line.find("- Testing") == std::string::npos &&
                line.find("- Melting") == std::string::npos)
            {
                names.push_back(LastComponent(line.substr(0, tab)));
            }
        }
    }
    return names;
}

struct ArchiveCase
{
    std::string relative; // tool/name.lzh
    std::vector<std::string> expectedNames;
    Fault fault        = Fault::None;
    bool bNamesFromRun = false; // only an extraction run was recorded: it may leave members out
};

void PrintTo(const ArchiveCase& c, std::ostream* out)
{
    *out << c.relative;
}

std::vector<ArchiveCase> ListInteropArchives()
{
    std::vector<ArchiveCase> cases;
    std::error_code error;
    for (const auto& tool : fs::directory_iterator(kInterop / "archives", error))
    {
        for (const auto& file : fs::directory_iterator(tool.path()))
        {
            if (file.path().extension() != ".lzh")
            {
                continue;
            }
            ArchiveCase c;
            c.relative = tool.path().filename().string() + "/" + file.path().filename().string();
            const fs::path output = kInterop / "output" / c.relative;
            if (auto known = kNamesWithoutListing.find(c.relative);
                known != kNamesWithoutListing.end())
            {
                c.expectedNames = known->second;
            }
            else if (fs::exists(output.string() + "-l.txt"))
            {
                c.expectedNames = NamesFromListing(ReadText(output.string() + "-l.txt"));
            }
            else if (fs::exists(output.string() + "-e.txt"))
            {
                c.expectedNames = NamesFromRun(ReadText(output.string() + "-e.txt"));
                c.bNamesFromRun = true;
            }
            else if (fs::exists(output.string() + "-t.txt"))
            {
                c.expectedNames = NamesFromRun(ReadText(output.string() + "-t.txt"));
            }
            if (auto broken = kKnownBroken.find(c.relative); broken != kKnownBroken.end())
            {
                c.fault = broken->second;
            }
            cases.push_back(c);
        }
    }
    std::sort(cases.begin(), cases.end(),
              [](const ArchiveCase& a, const ArchiveCase& b) { return a.relative < b.relative; });
    return cases;
}

std::string CaseName(const testing::TestParamInfo<ArchiveCase>& info)
{
    std::string name = info.param.relative;
    for (char& c : name)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)))
        {
            c = '_';
        }
    }
    return name;
}

class InteropArchive : public testing::TestWithParam<ArchiveCase>
{
};

TEST(InteropSet, HoldsTheWholeCorpus)
{
    EXPECT_EQ(ListInteropArchives().size(), 196u) << "looked in " << kInterop;
}

TEST_P(InteropArchive, ListsTheExpectedNames)
{
    const ArchiveCase& c = GetParam();
    ASSERT_FALSE(c.expectedNames.empty()) << "no expected names for " << c.relative;
    auto archiver        = MakeArchiver();
    ArchiveHandle handle = archiver->OpenArchive((kInterop / "archives" / c.relative).string());
    std::vector<std::string> names;
    std::string lastError;
    if (handle != nullptr)
    {
        CArchiveCloser closer(*archiver, handle);
        MemberInfo info;
        for (int found = archiver->FindFirst(handle, "*.*", info); found == 0;
             found     = archiver->FindNext(handle, info))
        {
            // The listings show control bytes as '?', as we do in our output.
            std::string name = Lower(info.name);
            for (char& ch : name)
            {
                if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                {
                    ch = '?';
                }
            }
            names.push_back(name);
        }
        lastError = archiver->LastError(handle);
    }
    std::vector<std::string> expected;
    for (const std::string& name : c.expectedNames)
    {
        expected.push_back(Lower(name));
    }
    if (c.fault == Fault::Damaged || c.fault == Fault::Truncated)
    {
        // The members before the fault are listed; the walk then ends with a reason.
        ASSERT_LE(names.size(), expected.size());
        EXPECT_TRUE(std::equal(names.begin(), names.end(), expected.begin()));
        if (handle != nullptr && c.fault == Fault::Damaged)
        {
            EXPECT_FALSE(lastError.empty());
        }
        return;
    }
    ASSERT_NE(handle, nullptr);
    if (c.bNamesFromRun)
    {
        for (const std::string& name : expected)
        {
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        }
    }
    else
    {
        EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(lastError, "");
}

// The files liblhasa's own reader gives for an archive, in archive order (directories and links
// left out): the reference for what a member's file holds.
std::vector<Bytes> LhasaFiles(const fs::path& archive)
{
    std::vector<Bytes> files;
    std::string path       = archive.string();
    LHAInputStream* stream = lha_input_stream_from(path.data());
    if (stream == nullptr)
    {
        ADD_FAILURE() << "lhasa cannot open " << path;
        return files;
    }
    LHAReader* reader = lha_reader_new(stream);
    lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
    for (LHAFileHeader* header; (header = lha_reader_next_file(reader)) != nullptr;)
    {
        if (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 ||
            header->symlink_target != nullptr)
        {
            continue;
        }
        Bytes data;
        std::uint8_t chunk[4096];
        for (std::size_t got; (got = lha_reader_read(reader, chunk, sizeof chunk)) != 0;)
        {
            data.insert(data.end(), chunk, chunk + got);
        }
        files.push_back(data);
    }
    lha_reader_free(reader);
    lha_input_stream_free(stream);
    return files;
}

TEST_P(InteropArchive, ExtractsWithCheckedContents)
{
    const ArchiveCase& c   = GetParam();
    const fs::path archive = kInterop / "archives" / c.relative;
    std::string reason;
    auto source = OpenFileSource(archive.string(), reason);
    ASSERT_TRUE(source) << reason;
    const ArchiveIndex index = WalkArchive(*source);
    // Flat extraction: a second file member of a name already used is reported, not written.
    bool bDuplicates = false;
    for (std::size_t i = 0; i < index.members.size(); ++i)
    {
        for (std::size_t j = 0; j < i; ++j)
        {
            bDuplicates = bDuplicates ||
                          (index.members[i].kind == MemberKind::File &&
                           index.members[j].kind == MemberKind::File &&
                           SameMemberName(index.members[i].info.name, index.members[j].info.name));
        }
    }

    CTempDir folder;
    auto archiver              = MakeArchiver();
    const CommandResult result = archiver->RunCommand(
        {"e", "-mc", "-n1", "-jse2", archive.string(), folder.Path().string()});
    SCOPED_TRACE(result.output);

    for (const std::string& name : ListFolder(folder.Path()))
    {
        const fs::path path = folder.Path() / name;
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name << " is not a file";
        EXPECT_NE(name.rfind(".tovra-", 0), 0u) << "temporary file left: " << name;
    }

    if (c.fault != Fault::None)
    {
        EXPECT_NE(result.code, 0);
        bool bReasonGiven = !result.error.empty();
        for (const MemberOutcome& outcome : result.members)
        {
            if (outcome.status != MemberStatus::Done)
            {
                EXPECT_FALSE(outcome.reason.empty());
                bReasonGiven = true;
                EXPECT_FALSE(fs::exists(folder.Path() / outcome.name)) << outcome.name;
            }
            if (c.fault == Fault::Crc)
            {
                EXPECT_EQ(outcome.status, MemberStatus::CrcError) << outcome.name;
            }
            if (c.fault == Fault::DamagedData)
            {
                EXPECT_EQ(outcome.status, MemberStatus::Failed) << outcome.name;
                EXPECT_NE(outcome.reason.find("damaged data"), std::string::npos) << outcome.reason;
            }
            if (c.fault == Fault::Unsupported)
            {
                EXPECT_NE(outcome.reason.find("not supported"), std::string::npos);
            }
        }
        EXPECT_TRUE(bReasonGiven);
        if (c.fault == Fault::Truncated)
        {
            EXPECT_NE(result.error.find("truncated"), std::string::npos) << result.error;
        }
        return;
    }

    ASSERT_EQ(result.members.size(), index.members.size());
    // Members of 4 GiB or more (h2_huge.lzh) are refused before a byte is written.
    const bool bTooLarge =
        std::any_of(index.members.begin(), index.members.end(), [](const MemberEntry& entry) {
            return entry.info.originalSize > 0xFFFFFFFFull;
        });
    // A Windows folder cannot hold a name with a control byte or one of <>:"/\|?* (the terminal
    // escape of regression/badterm.lzh): such a member is skipped with its reason there.
    bool bWindowsUnsafe = false;
#ifdef _WIN32
    for (const MemberEntry& entry : index.members)
    {
        bWindowsUnsafe =
            bWindowsUnsafe ||
            (entry.kind == MemberKind::File &&
             std::any_of(entry.info.name.begin(), entry.info.name.end(), [](char ch) {
                 return static_cast<unsigned char>(ch) < 0x20 ||
                        std::string_view("<>:\"|?*").find(ch) != std::string_view::npos;
             }));
    }
#endif
    ASSERT_EQ(result.code, (bDuplicates || bTooLarge || bWindowsUnsafe) ? 1 : 0) << result.error;
    int nChecked = 0;
    const std::vector<Bytes> lhasaFiles =
        c.relative.rfind("maclha_224/", 0) == 0 ? LhasaFiles(archive) : std::vector<Bytes>{};
    std::size_t nLhasa = 0;
    for (const MemberOutcome& outcome : result.members)
    {
        // Outcomes follow the members one to one ("*.*" selects all).
        const std::size_t at = static_cast<std::size_t>(&outcome - result.members.data());
        if (index.members[at].info.originalSize > 0xFFFFFFFFull)
        {
            EXPECT_EQ(outcome.status, MemberStatus::SkippedTooLarge) << outcome.name;
            EXPECT_FALSE(fs::exists(folder.Path() / outcome.name));
            continue;
        }
        if (outcome.status == MemberStatus::SkippedDuplicate)
        {
            EXPECT_TRUE(bDuplicates) << outcome.name;
            continue;
        }
        if (bWindowsUnsafe && outcome.status == MemberStatus::SkippedUnsafe)
        {
            EXPECT_FALSE(outcome.reason.empty()) << outcome.name;
            continue;
        }
        if (outcome.status != MemberStatus::Done)
        {
            EXPECT_EQ(outcome.status, MemberStatus::SkippedNotFile) << outcome.name;
            continue;
        }
        Bytes data = ReadFile(folder.Path() / outcome.name);
        if (index.members[at].osId == 'm')
        {
            // A MacBinary wrapper gives its data fork, as lhasa extracts it.
            ASSERT_LT(nLhasa, lhasaFiles.size());
            EXPECT_EQ(data, lhasaFiles[nLhasa]) << outcome.name;
            ++nLhasa;
        }
        else
        {
            EXPECT_EQ(data.size(), index.members[at].info.originalSize) << outcome.name;
        }
        if (auto known = kKnownBySize.find(data.size()); known != kKnownBySize.end())
        {
            EXPECT_EQ(Crc32(data), known->second) << outcome.name;
            ++nChecked;
        }
        else if (Lower(outcome.name) == "hello.txt" && !bDuplicates) // eas.lzh: an EA file first
        {
            EXPECT_NE(std::find(kHelloTexts.begin(), kHelloTexts.end(), Crc32(data)),
                      kHelloTexts.end())
                << outcome.name << ": CRC-32 " << std::hex << Crc32(data);
            ++nChecked;
        }
    }
    RecordProperty("checked_members", nChecked);
}

INSTANTIATE_TEST_SUITE_P(Corpus, InteropArchive, testing::ValuesIn(ListInteropArchives()),
                         CaseName);

// lhasa shows all-upper-case names of MS-DOS archives in lower case; the stored case must survive.
TEST(InteropNames, KeepTheirStoredCase)
{
    auto archiver = MakeArchiver();
    ArchiveHandle handle =
        archiver->OpenArchive((kInterop / "archives" / "lha213" / "lh5.lzh").string());
    ASSERT_NE(handle, nullptr);
    CArchiveCloser closer(*archiver, handle);
    MemberInfo info;
    ASSERT_EQ(archiver->FindFirst(handle, "*.*", info), 0);
    EXPECT_EQ(info.name, "GPL-2");
    EXPECT_EQ(info.method, "-lh5-");
    EXPECT_EQ(info.originalSize, 18092u);
}

// The 0x42 header carries sizes of 4 GiB or more; liblhasa 0.3.1 ignores it and would report
// the low 32 bits (and a CRC-16 of zeros is 0, so a cut-off file would pass its check).
TEST(InteropNames, LargeSizesComeFromTheExtendedHeader)
{
    std::string reason;
    auto source = OpenFileSource(
        (kInterop / "archives" / "morphos_lha_2717" / "h2_huge.lzh").string(), reason);
    ASSERT_TRUE(source) << reason;
    const ArchiveIndex index = WalkArchive(*source);
    ASSERT_EQ(index.error, "");
    ASSERT_EQ(index.members.size(), 1u);
    EXPECT_EQ(index.members[0].info.originalSize, 4718592000u);
}

} // namespace
} // namespace tovra::lha::test
