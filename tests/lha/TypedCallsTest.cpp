// The typed calls Extract, Pack and List: names that look like switches, damage after valid
// members, declared sizes that cannot fit, files already in the folder, duplicate member names,
// archives that are not regular files; and the member-name policy for both platforms.
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "tovra/lha/ArchiveReader.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::lha::test
{
namespace
{

namespace fs = std::filesystem;

// Drives the archiver through its typed requests and checks the return code, the outcome of each
// member and the files left on disk. A test writes its sources into its own temporary folder,
// makes an archive with MakeArchive or Pack, in some cases changes bytes of it, and then runs
// Extract or List on the result. The damage tests reuse this fixture and add a parameter that
// edits the archive. Two parts need no archive: the parsing of the command form into the same
// requests, and a table of member names judged under the rules of both platforms.
class TypedCalls : public testing::Test
{
  protected:
    // Returns the full path as a string, the form the requests take. `m_dir / name` gives that
    // string, while `m_dir.Path() / name` gives a std::filesystem::path.
    std::string Source(const std::string& name, const Bytes& content)
    {
        const std::string path = m_dir / name;
        WriteFile(path, content);
        return path;
    }
    // create_directories accepts a folder that is already there, so a test may ask for the same
    // folder again, as the loop over irregular archives does with "dest".
    std::string Folder(const std::string& name)
    {
        fs::create_directories(m_dir.Path() / name);
        return m_dir / name;
    }
    // Gives the member names in archive order. A listing error is recorded with EXPECT, because
    // ASSERT returns without a value and cannot stand in a function that returns one; the caller
    // then compares whatever names were read.
    std::vector<std::string> Names(const std::string& archive)
    {
        std::vector<std::string> names;
        const ListResult list = m_pArchiver->List(archive);
        EXPECT_EQ(list.error, "");
        for (const MemberInfo& info : list.members)
        {
            names.push_back(info.name);
        }
        return names;
    }

    // gtest builds a new fixture object for each test, so no files carry over. Members are
    // destroyed in reverse order: the archiver goes before the folder it worked in.
    CTempDir m_dir;
    std::unique_ptr<IArchiver> m_pArchiver = MakeArchiver();
};

// A pack whose archive and files all look like switches treats every one as a name.
TEST_F(TypedCalls, PackTakesEveryNameAsAFile)
{
    // Were "-lh0" taken for a switch, the next name, users.lzh, would move up into the place of
    // the archive and be written over. The check of its content after the pack would show that.
    const std::string users = Source("users.lzh", ToBytes("not touched"));
    const std::string f     = Source("-x", ToBytes("data of -x"));
    PackRequest request;
    request.archive            = m_dir / "-lh0";
    request.files              = {users, f};
    const CommandResult result = m_pArchiver->Pack(request);
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(ReadFile(users), ToBytes("not touched"));
    // Members carry the bare file name without its folder, in the order of request.files.
    EXPECT_EQ(Names(m_dir / "-lh0"), (std::vector<std::string>{"users.lzh", "-x"}));

    ExtractRequest extract;
    extract.archive = m_dir / "-lh0";
    extract.folder  = Folder("-out");
    ASSERT_EQ(m_pArchiver->Extract(extract).code, 0);
    EXPECT_EQ(ReadFile(m_dir.Path() / "-out" / "-x"), ToBytes("data of -x"));
}

// A pack that fails on a system call says which error it met, by number too: a folder that is
// not there, a folder that is a file, a disk that fills. No archive is left behind.
TEST_F(TypedCalls, FailedPackGivesTheErrorNumber)
{
    // 600 KiB that do not compress cannot fit the 256 KiB mount below, whatever the method, so the
    // pack is bound to run out of space there.
    const std::string source = Source("big.qx2", RandomBytes(600 * 1024, 7));
    const std::string file   = Source("plain", ToBytes("a file"));
    CTmpfsMount mount(256, false);
    struct Case
    {
        // Archive path to pack to, and the errno that the failed call must hand on in errorNumber.
        std::string archive;
        int nErrno;
    };
    std::vector<Case> cases = {
        {(m_dir.Path() / "missing" / "out.lzh").string(), ENOENT},
    };
#if !defined(_WIN32) // where Windows says only that the path is not found
    // A regular file stands where the path needs a folder, which POSIX reports as ENOTDIR and not
    // as ENOENT.
    cases.push_back({(fs::path(file) / "out.lzh").string(), ENOTDIR});
#endif
    // Without a mount only this case is dropped; the other cases still run, so the test is not
    // skipped as a whole.
    if (mount.Mounted())
    {
        cases.push_back({(mount.Path() / "out.lzh").string(), ENOSPC});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.archive);
        PackRequest request;
        request.archive            = c.archive;
        request.files              = {source};
        const CommandResult result = m_pArchiver->Pack(request);
        EXPECT_NE(result.code, 0);
        EXPECT_EQ(result.errorNumber, c.nErrno) << result.error;
        // exists() gives false, without throwing, also where a parent is missing or is a regular
        // file, so the check fits each case.
        EXPECT_FALSE(fs::exists(c.archive));
    }
    if (mount.Mounted())
    {
        // Stricter than the check of the archive's own name: a temporary file left under another
        // name would show up here too.
        EXPECT_TRUE(ListFolder(mount.Path()).empty());
    }
}

// Damage and error are two different results: an archive with readable members and a bad tail
// gives both its members and the damage, while a file that cannot be opened gives only an error
// text.
TEST_F(TypedCalls, ListGivesMembersAndDamage)
{
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive, {
                             {"vyn_uma.qx2", ToBytes("one")},
                             {"vyn_kis.qx2", ToBytes("two")}
    });
    Bytes bytes = ReadFile(archive);
    bytes.pop_back(); // the end mark
    // The offset where the end mark stood, which is where a third header would begin. The damage
    // must be reported at exactly this place.
    const std::size_t cut = bytes.size();
    // These 30 bytes are not 0, so the walk cannot take them for an end mark, and the third one is
    // not the '-' that starts a method id at offset 2 of a header.
    bytes.insert(bytes.end(), {0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a,
                               0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a,
                               0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a});
    WriteFile(archive, bytes);

    const ListResult list = m_pArchiver->List(archive);
    EXPECT_EQ(list.error, "");
    ASSERT_EQ(list.members.size(), 2u);
    ASSERT_TRUE(list.damage.has_value());
    EXPECT_EQ(list.damage->offset, cut);

    // The members before the damage are extracted; the damage is the command's failure.
    ExtractRequest request;
    request.archive            = archive;
    request.folder             = Folder("dest");
    const CommandResult result = m_pArchiver->Extract(request);
    EXPECT_EQ(result.code, 1);
    ASSERT_TRUE(result.damage.has_value());
    EXPECT_EQ(result.damage->offset, cut);
    // The text for the user must name the place as well, as a decimal number.
    EXPECT_NE(result.damage->reason.find(std::to_string(cut)), std::string::npos)
        << result.damage->reason;
    ASSERT_EQ(result.members.size(), 2u);
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_uma.qx2"), ToBytes("one"));
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_kis.qx2"), ToBytes("two"));

    // Here there is no archive to walk, so the failure goes into `error` and not into `damage`.
    EXPECT_FALSE(m_pArchiver->List(m_dir / "missing.lzh").error.empty());
}

// Damage of several kinds after one valid member: the member is extracted, the damage reported
// with the offset where the second member should begin.
struct DamageCase
{
    // Names the case in the test's name and in failure messages.
    const char* label;
    // Edits the archive in place, given the offset of the second header; it may also shorten the
    // vector. The lambdas in the table capture nothing, so they convert to this plain function
    // pointer.
    void (*damage)(Bytes& archive, std::size_t second);
};

// gtest finds this by argument-dependent lookup. Without it a case would be printed as raw bytes,
// pointers included, which can differ from run to run.
void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.label;
}

// TypedCalls already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Damage : public TypedCalls, public testing::WithParamInterface<DamageCase>
{
};

TEST_P(Damage, IsReportedAfterTheValidMembers)
{
    const std::string archive = m_dir / "a.lzh";
    // Lh0 stores the contents as they are, so the length of the first member is known and the
    // second header can be found by adding up sizes.
    MakeArchive(
        archive,
        {
            {"vyn_uma.qx2", ToBytes("first member")},
            {"vyn_kis.qx2",   ToBytes("second one")}
    },
        Method::Lh0);
    Bytes bytes = ReadFile(archive);
    // Our writer's first header is 34 + name length bytes long, its data follow.
    const std::size_t second = 34 + 11 + 12;
    // 34 + 11 + 12 = 57, so byte 59 must be the '-' that opens the second method id. This stops
    // the test before a wrong offset makes the damage land somewhere else.
    ASSERT_EQ(bytes[second + 2], '-');
    GetParam().damage(bytes, second);
    WriteFile(archive, bytes);

    ExtractRequest request;
    request.archive            = archive;
    request.folder             = Folder("dest");
    const CommandResult result = m_pArchiver->Extract(request);
    SCOPED_TRACE(result.output);
    EXPECT_EQ(result.code, 1);
    ASSERT_TRUE(result.damage.has_value());
    // The offset is that of the member's header for each kind of damage, even where the bad byte
    // lies deeper, such as the CRC at second + 27.
    EXPECT_EQ(result.damage->offset, second);
    // The test leaves open whether the damaged member is listed too; only the outcome of the first
    // one is fixed.
    ASSERT_GE(result.members.size(), 1u);
    EXPECT_EQ(result.members[0].status, MemberStatus::Done);
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_uma.qx2"), ToBytes("first member"));
    EXPECT_FALSE(fs::exists(m_dir.Path() / "dest" / "vyn_kis.qx2"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, Damage,
    testing::Values(
        DamageCase{"CutInsideTheHeader", [](Bytes& b, std::size_t at) { b.resize(at + 10); }},
        DamageCase{"BadHeaderCrc", [](Bytes& b, std::size_t at) { b[at + 27] ^= 0xFF; }},
        DamageCase{"EmptyName", [](Bytes& b, std::size_t at) {
            // The name header shrinks to nothing: the size fields say so, the rest is cut out.
            const std::size_t nameHeader = at + 31;
            // Removes the 11 name bytes at at + 32 to at + 42. The type byte before them and the
            // two-byte size of the next header after them stay.
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(nameHeader + 1),
                    b.begin() + static_cast<std::ptrdiff_t>(nameHeader + 12));
            // The size of the name header drops from 14 to 3: one type byte, no name, two bytes
            // for the next size. The high byte at at + 30 is 0 already.
            b[at + 29] = 3;
            // The whole header shrinks from 34 + 11 = 45 bytes to 34, which still fits the low
            // byte of the length.
            b[at]      = static_cast<std::uint8_t>(b[at] - 11);
            // The CRC is taken with its own two bytes at 0 and then stored low byte first. With a
            // stale CRC the case would only repeat BadHeaderCrc and not reach the empty name.
            b[at + 27] = 0;
            b[at + 28] = 0;
            const std::uint16_t crc = Crc16(b.data() + at, b[at]);
            b[at + 27] = static_cast<std::uint8_t>(crc & 0xFF);
            b[at + 28] = static_cast<std::uint8_t>(crc >> 8);
        }},
        DamageCase{"Garbage", [](Bytes& b, std::size_t at) { b[at] = 0x5a; b[at + 2] = 'x'; }}),
    [](const testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.label); });
// clang-format on

TEST_F(TypedCalls, ExistingFilesAreReplacedOnlyWithOverwrite)
{
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive, {
                             {"vyn_uma.qx2", ToBytes("from the archive")},
                             {"vyn_kis.qx2",          ToBytes("new kis")}
    });
    const std::string dest = Folder("dest");
    // Stands in the way of the first member only, so the run shows one member skipped and the next
    // one still extracted.
    WriteFile(m_dir.Path() / "dest" / "vyn_uma.qx2", ToBytes("the user's own"));

    ExtractRequest request;
    request.archive          = archive;
    request.folder           = dest;
    const CommandResult kept = m_pArchiver->Extract(request);
    // A skipped member is enough for code 1, although the other member is done.
    EXPECT_EQ(kept.code, 1);
    ASSERT_EQ(kept.members.size(), 2u);
    EXPECT_EQ(kept.members[0].status, MemberStatus::SkippedExists);
    EXPECT_EQ(kept.members[1].status, MemberStatus::Done);
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_uma.qx2"), ToBytes("the user's own"));
    // ListFolder sorts, hence vyn_kis before vyn_uma. The exact list also rules out a temporary
    // file left behind for the skipped member.
    EXPECT_EQ(ListFolder(dest), (std::vector<std::string>{"vyn_kis.qx2", "vyn_uma.qx2"}));

    // The same request again: now both names exist in the folder, vyn_kis.qx2 from the run before,
    // and both have to be replaced for code 0.
    request.overwrite            = true;
    const CommandResult replaced = m_pArchiver->Extract(request);
    EXPECT_EQ(replaced.code, 0) << replaced.output;
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_uma.qx2"), ToBytes("from the archive"));
}

TEST_F(TypedCalls, ALaterMemberOfTheSameNameIsReported)
{
    const std::string archive = m_dir / "a.lzh";
    // "VYN_UMB.QX2" has the same 11 bytes of length as the name it gets later, so the patch moves
    // no data and changes no size field.
    MakeArchive(archive, {
                             {"vyn_uma.qx2", ToBytes("first")},
                             {  "other.qx2", ToBytes("other")},
                             {"VYN_UMB.QX2", ToBytes("later")}
    });
    // Our writer refuses two sources of one name, so the third member is renamed afterwards
    // (into another case: names are compared ignoring ASCII case).
    {
        std::string reason;
        auto source = OpenFileSource(archive, reason);
        ASSERT_TRUE(source) << reason;
        // The default method may compress, so the third header's place is taken from a walk over
        // the archive and not worked out from the content sizes.
        const ArchiveIndex index = WalkArchive(*source);
        ASSERT_EQ(index.members.size(), 3u);
        Bytes bytes = ReadFile(archive);
        PatchMemberName(bytes, static_cast<std::size_t>(index.members[2].offset), "VYN_UMA.QX2");
        WriteFile(archive, bytes);
    }
    ExtractRequest request;
    request.archive            = archive;
    request.folder             = Folder("dest");
    // Overwriting is allowed, so the skip can only come from the duplicate rule and not from the
    // file that the first member has just created.
    request.overwrite          = true;
    const CommandResult result = m_pArchiver->Extract(request);
    EXPECT_EQ(result.code, 1);
    ASSERT_EQ(result.members.size(), 3u);
    EXPECT_EQ(result.members[0].status, MemberStatus::Done);
    EXPECT_EQ(result.members[2].status, MemberStatus::SkippedDuplicate);
    EXPECT_FALSE(result.members[2].reason.empty());
    // The first member of a name wins; the later one must not replace its content.
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_uma.qx2"), ToBytes("first"));
}

// A tiny archive whose member declares far more than the folder can take is not started.
TEST_F(TypedCalls, DeclaredSizeBeyondTheFreeSpaceIsSkipped)
{
    // Small on purpose: the declared size has to exceed the free space by far, whatever else the
    // machine has.
    CTmpfsMount mount(256, false);
    if (!mount.Mounted())
    {
        GTEST_SKIP() << mount.Why();
    }
    const std::string archive = m_dir / "bomb.lzh";
    MakeArchive(archive,
                {
                    {"vyn_uma.qx2", ToBytes("small")},
                    {   "bomb.qx2",  ToBytes("tiny")}
    },
                Method::Lh0);
    Bytes bytes              = ReadFile(archive);
    // 34 bytes of header, 11 of name and the 5 stored bytes of "small": the second header starts
    // at 50.
    const std::size_t second = 34 + 11 + 5;
    // Original size 0xF0000000 (3.75 GiB); the header CRC is fixed by renaming the member.
    bytes[second + 11] = 0x00;
    bytes[second + 12] = 0x00;
    bytes[second + 13] = 0x00;
    // The size field is little-endian, so this is its top byte: 0xF0 << 24 = 4026531840.
    bytes[second + 14] = 0xF0;
    // The name stays the same; the call is there for the new header CRC. Without it the changed
    // header would count as damage and the space check would not be reached.
    PatchMemberName(bytes, second, "bomb.qx2");
    WriteFile(archive, bytes);

    ExtractRequest request;
    request.archive            = archive;
    request.folder             = mount.Path().string();
    const CommandResult result = m_pArchiver->Extract(request);
    SCOPED_TRACE(result.output);
    EXPECT_EQ(result.code, 1);
    ASSERT_EQ(result.members.size(), 2u);
    // Space is judged for each member by itself, so the small one before is still extracted.
    EXPECT_EQ(result.members[0].status, MemberStatus::Done);
    EXPECT_EQ(result.members[1].status, MemberStatus::SkippedNoSpace);
    EXPECT_EQ(ListFolder(mount.Path()), (std::vector<std::string>{"vyn_uma.qx2"}));
}

// The space goes while a member is written (another program fills the disk): the write fails and
// the partial file is removed.
TEST_F(TypedCalls, SpaceRunningOutDuringTheWriteLeavesNoPartialFile)
{
    // 1 MiB takes the 600 KiB member at first, so a check of the free space before the write
    // passes and the failure has to come from the write itself.
    CTmpfsMount mount(1024, false);
    if (!mount.Mounted())
    {
        GTEST_SKIP() << mount.Why();
    }
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive,
                {
                    {"big.qx2", RandomBytes(600 * 1024, 4)}
    },
                Method::Lh0);
    const fs::path filler = mount.Path() / "filler";
    bool bFilled          = false;
    CommandHooks hooks;
    hooks.onProgress = [&](const std::string&, std::uint64_t, std::uint64_t) {
        // Only the first progress call fills the disk; later calls leave the filler alone.
        if (!bFilled)
        {
            bFilled        = true;
            std::FILE* out = ::tovra::test::OpenStdio(filler, "wb");
            const Bytes block(4096, 0x20);
            // Writes 4 KiB blocks until one fails. The flush after each block pushes it out of the
            // stdio buffer, so a full disk is noticed at once.
            while (out != nullptr &&
                   std::fwrite(block.data(), 1, block.size(), out) == block.size() &&
                   std::fflush(out) == 0)
            {
            }
            if (out != nullptr)
            {
                std::fclose(out);
            }
        }
    };
    ExtractRequest request;
    request.archive            = archive;
    request.folder             = mount.Path().string();
    const CommandResult result = m_pArchiver->Extract(request, &hooks);
    SCOPED_TRACE(result.output);
    // Without a progress call the disk would not have been filled and the checks below would prove
    // nothing.
    EXPECT_TRUE(bFilled);
    EXPECT_EQ(result.code, 1);
    ASSERT_EQ(result.members.size(), 1u);
    // Failed, not SkippedNoSpace: the member was started and broke off during the write.
    EXPECT_EQ(result.members[0].status, MemberStatus::Failed);
    EXPECT_NE(result.members[0].reason.find("No space"), std::string::npos)
        << result.members[0].reason;
    EXPECT_EQ(ListFolder(mount.Path()), std::vector<std::string>{"filler"});
}

// Members are decoded several at once: each file is whole, the outcomes stay in archive order,
// and the caller's hooks never run on two threads at the same time.
TEST_F(TypedCalls, ParallelExtractionKeepsOrderAndSerialisesHooks)
{
    std::vector<MemberSpec> members;
    for (std::uint32_t i = 0; i < 12; ++i)
    {
        // Each member has its own size and seed, so contents that got swapped between members
        // cannot pass the comparison below.
        Bytes content = RandomBytes(200 * 1024 + i * 999, 100 + i);
        for (std::size_t k = 0; k < content.size(); k += 7)
        {
            content[k] = 'a'; // compressible enough to be -lh5-
        }
        members.push_back({"vyn_" + std::to_string(i) + ".qx2", content});
    }
    const std::string archive = m_dir / "many.lzh";
    MakeArchive(archive, members);
    // Atomic, because if the rule under test were broken, several threads would change these at
    // once.
    std::atomic<int> nInside{0};
    std::atomic<bool> bOverlap{false};
    // Both hooks share this counter, so a progress call that overlaps a stop question is caught as
    // well. A second thread inside gets 2 from the increment, and the yield gives it a better
    // chance to arrive.
    const auto enter = [&] {
        if (++nInside > 1)
        {
            bOverlap = true;
        }
        std::this_thread::yield();
        --nInside;
    };
    CommandHooks hooks;
    hooks.onProgress = [&](const std::string&, std::uint64_t, std::uint64_t) { enter(); };
    hooks.shouldStop = [&] {
        enter();
        return false;
    };
    ExtractRequest request;
    request.archive            = archive;
    request.folder             = Folder("dest");
    const CommandResult result = m_pArchiver->Extract(request, &hooks);
    ASSERT_EQ(result.code, 0) << result.output;
    ASSERT_EQ(result.members.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        // Members may finish in another order than they were started; the results must still
        // follow the archive.
        EXPECT_EQ(result.members[i].name, members[i].name);
        EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / members[i].name), members[i].content)
            << members[i].name;
    }
    EXPECT_FALSE(bOverlap);
}

// Shift-JIS 表 is 0x95 0x5C: its second byte is a backslash, and the name is an ordinary one.
TEST_F(TypedCalls, ShiftJisSecondByte5CIsAnOrdinaryName)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names are Unicode, not Shift-JIS bytes: NamesWindowsTest.cpp";
#endif
    // The hex escape ends before 'v', which is no hex digit, so the name starts with exactly two
    // bytes, 0x95 and 0x5C.
    const std::string name = "\x95\x5cvyn_uma.qx2";
    const std::string file = Source(name, ToBytes("hyou"));
    PackRequest pack;
    pack.archive = m_dir / "sjis.lzh";
    pack.files   = {file};
    ASSERT_EQ(m_pArchiver->Pack(pack).code, 0);
    EXPECT_EQ(Names(m_dir / "sjis.lzh"), std::vector<std::string>{name});
    ExtractRequest request;
    request.archive = m_dir / "sjis.lzh";
    request.folder  = Folder("dest");
    ASSERT_EQ(m_pArchiver->Extract(request).code, 0);
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / name), ToBytes("hyou"));
}

// A folder everywhere; a FIFO (which must not block the open) and a device on POSIX systems.
TEST_F(TypedCalls, ArchivesThatAreNoRegularFileAreRefusedAtOnce)
{
    std::vector<std::string> paths = {::tovra::test::Utf8(m_dir.Path())};
#ifndef _WIN32
    const std::string fifo = m_dir / "fifo.lzh";
    // Opening a FIFO for reading normally waits for a writer, and none comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(fifo);
    paths.push_back("/dev/zero");
#endif
    for (const std::string& path : paths)
    {
        const auto start = std::chrono::steady_clock::now();
        ExtractRequest request;
        request.archive            = path;
        request.folder             = Folder("dest");
        const CommandResult result = m_pArchiver->Extract(request);
        // Code 2 marks an archive that could not be used at all, against 1 for damage or skipped
        // members in the tests above.
        EXPECT_EQ(result.code, 2) << path;
        EXPECT_NE(result.error.find("not a regular file"), std::string::npos) << result.error;
        EXPECT_FALSE(m_pArchiver->List(path).error.empty());
        EXPECT_EQ(m_pArchiver->OpenArchive(path), nullptr);
        PackRequest pack;
        // Here the path is the target: packing must refuse to put an archive in place of a folder,
        // FIFO or device.
        pack.archive = path;
        pack.files   = {Source("f.qx2", ToBytes("f"))};
        EXPECT_NE(m_pArchiver->Pack(pack).code, 0) << path;
        // One limit over the four calls made on this path: Extract, List, OpenArchive and Pack.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST_F(TypedCalls, TheCommandFormParsesIntoTheRequests)
{
    ParsedCommand command;
    std::string reason;
    ASSERT_TRUE(
        ParseCommand({"e", "-mc", "-n1", "-jse2", "a.lzh", "dir\\", "*.*"}, command, reason));
    EXPECT_EQ(command.kind, ParsedCommand::Kind::Extract);
    EXPECT_EQ(command.extract.archive, "a.lzh");
    EXPECT_EQ(command.extract.folder, "dir\\");
    EXPECT_EQ(command.extract.patterns, std::vector<std::string>{"*.*"});
    // Set in the command form, while a typed ExtractRequest left as it is keeps existing files.
    EXPECT_TRUE(command.extract.overwrite);

    // "--" ends the switches: "-lh6" before it picks the method, while "-x.lzh" and "-lh0" after
    // it are the archive and a file.
    ASSERT_TRUE(ParseCommand({"m", "-lh6", "--", "-x.lzh", "-lh0", "f"}, command, reason));
    EXPECT_EQ(command.kind, ParsedCommand::Kind::Pack);
    EXPECT_EQ(command.pack.archive, "-x.lzh");
    EXPECT_EQ(command.pack.files, (std::vector<std::string>{"-lh0", "f"}));
    EXPECT_EQ(command.pack.method, Method::Lh6);
    EXPECT_TRUE(command.pack.moveFiles);

    // The first name ends the switches too, so "-lh0" after out.lzh is a file and the method stays
    // Lh5. `command` still held the move and Lh6 of the call before, so this also shows that
    // parsing starts from fresh values.
    ASSERT_TRUE(ParseCommand({"a", "out.lzh", "-lh0"}, command, reason));
    EXPECT_FALSE(command.pack.moveFiles);
    EXPECT_EQ(command.pack.method, Method::Lh5);
    EXPECT_EQ(command.pack.files, std::vector<std::string>{"-lh0"});

    // Without "--" a leading "-x.lzh" is refused as a switch and not guessed to be a name.
    EXPECT_FALSE(ParseCommand({"e", "-x.lzh", "dir"}, command, reason));
    EXPECT_NE(reason.find("unknown switch"), std::string::npos);
}

// ---- the member-name policy ----------------------------------------------------------------

struct NameCase
{
    const char* label;
    // A std::string and not a C string, because one case holds a NUL byte inside the name.
    std::string name;
    // The expected faults under the two sets of rules; None means that the name is accepted.
    NameFault posix;
    NameFault windows;
};

// Prints the label and not the name, since some names hold a NUL, an escape byte or bytes that are
// not UTF-8.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.label;
}

class NamePolicy : public testing::TestWithParam<NameCase>
{
};

TEST_P(NamePolicy, GivesTheVerdictOfEachPlatform)
{
    const NameCase& c         = GetParam();
    // The platform is an argument, so both columns of the table are checked on whichever system
    // runs the tests.
    const NameVerdict posix   = CheckMemberName(c.name, NamePlatform::Posix);
    const NameVerdict windows = CheckMemberName(c.name, NamePlatform::Windows);
    EXPECT_EQ(posix.fault, c.posix);
    EXPECT_EQ(windows.fault, c.windows);
    // A verdict carries a reason exactly when it refuses the name.
    EXPECT_EQ(posix.ok(), posix.reason.empty());
    EXPECT_EQ(windows.ok(), windows.reason.empty());
    // The form without a platform must follow the rules of the system it was built for.
    EXPECT_EQ(CheckMemberName(c.name).fault,
              kNativeNamePlatform == NamePlatform::Windows ? c.windows : c.posix);
}

using F = NameFault;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, NamePolicy,
    testing::Values(
        NameCase{"Plain", "vyn_uma.qx2", F::None, F::None},
        NameCase{"ShiftJis5C", "\x95\x5cvyn_uma.qx2", F::None, F::None},
        NameCase{"ShiftJisSo", "\x83\x5c\x83\x74\x83\x67.qx2", F::None, F::None},
        NameCase{"Empty", "", F::Empty, F::Empty},
        NameCase{"Dot", ".", F::DotName, F::DotName},
        NameCase{"DotDot", "..", F::DotName, F::DotName},
        NameCase{"Nul", std::string("a\0b", 3), F::NulByte, F::NulByte},
        NameCase{"Slash", "a/b", F::FolderPart, F::FolderPart},
        NameCase{"BackslashTraversal", "..\\escaped.txt", F::None, F::FolderPart},
        NameCase{"LoneBackslash", "a\\b", F::None, F::FolderPart},
        NameCase{"LoneLeadByteAtEnd", "a\x95", F::None, F::None},
        NameCase{"ShiftJisThenBackslash", "\x95\x5c\\x", F::None, F::FolderPart},
        NameCase{"Colon", "vyn.qx2:stream", F::None, F::StreamName},
        NameCase{"DriveLetter", "C:x", F::None, F::StreamName},
        NameCase{"Con", "CON", F::None, F::DeviceName},
        NameCase{"ConWithExtension", "con.qx2", F::None, F::DeviceName},
        NameCase{"NulWithTwoExtensions", "Nul.tar.gz", F::None, F::DeviceName},
        NameCase{"Com1", "COM1.txt", F::None, F::DeviceName},
        NameCase{"Lpt9", "lpt9", F::None, F::DeviceName},
        NameCase{"Com0IsNoDevice", "COM0", F::None, F::None},
        NameCase{"Console", "CONSOLE.txt", F::None, F::None},
        NameCase{"AuxWithSpace", "AUX .txt", F::None, F::DeviceName},
        NameCase{"TrailingDot", "vyn.", F::None, F::TrailingDotOrSpace},
        NameCase{"TrailingSpace", "vyn.qx2 ", F::None, F::TrailingDotOrSpace},
        NameCase{"Question", "a?.qx2", F::None, F::ForbiddenByte},
        NameCase{"Escape", "\x1b[2Jx", F::None, F::ForbiddenByte},
        NameCase{"TooLong", std::string(kMaxMemberNameLength + 1, 'a'), F::TooLong, F::TooLong},
        NameCase{"Longest", std::string(kMaxMemberNameLength, 'a'), F::None, F::None}),
    [](const testing::TestParamInfo<NameCase>& param) { return std::string(param.param.label); });
// clang-format on

} // namespace
} // namespace tovra::lha::test
