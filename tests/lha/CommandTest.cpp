// The commands e, m and a through RunCommand: hostile member names, faults of the destination,
// failures in the middle of m, names that must survive, switches, and round trips.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "tovra/lha/ArchiveReader.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::lha::test
{
namespace
{

namespace fs = std::filesystem;

// Base fixture of the command tests. GoogleTest builds a fresh object for each test, so each one
// has its own folder and its own archiver and no state passes between them.
class Commands : public testing::Test
{
  protected:
    CommandResult Run(const std::vector<std::string>& args, const CommandHooks* hooks = nullptr)
    {
        return m_pArchiver->RunCommand(args, hooks);
    }
    // Lists the members in archive order, which lets callers check positions as well as presence.
    // If the archive cannot be opened, it records a failure without stopping the test and returns
    // an empty list.
    std::vector<std::string> MemberNames(const std::string& archive)
    {
        std::vector<std::string> names;
        ArchiveHandle handle = m_pArchiver->OpenArchive(archive);
        if (handle == nullptr)
        {
            ADD_FAILURE() << "cannot open " << archive;
            return names;
        }
        // Created only after the null check, so it is never given a null handle.
        CArchiveCloser closer(*m_pArchiver, handle);
        MemberInfo info;
        for (int found = m_pArchiver->FindFirst(handle, "*.*", info); found == 0;
             found     = m_pArchiver->FindNext(handle, info))
        {
            names.push_back(info.name);
        }
        // The loop ends on any nonzero result, and that alone does not tell the end of the list
        // from a read fault. An empty error text confirms that the listing is whole.
        EXPECT_EQ(m_pArchiver->LastError(handle), "");
        return names;
    }
    // Creates an input file and returns its full path, ready to be used as a command argument.
    // `name` may hold a subfolder, as in "b/VYN_UMA.QX3", whose folder the caller creates first.
    std::string Source(const std::string& name, const Bytes& content)
    {
        const std::string path = m_dir / name;
        WriteFile(path, content);
        return path;
    }

    CTempDir m_dir;
    std::unique_ptr<IArchiver> m_pArchiver = MakeArchiver();
};

// No file and no temporary file of ours is left in `folder` other than `expected`.
void ExpectFolderHolds(const fs::path& folder, std::vector<std::string> expected)
{
    // Callers may give the names in any order. The comparison is exact and in sequence, so it
    // depends on ListFolder returning its names in the same plain byte order, capitals before
    // small letters.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(folder), expected);
}

// ---- hostile member names ------------------------------------------------------------------

struct HostileNameCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* label;
    // A std::string and not a C string, because one case holds a zero byte in the middle and needs
    // its length of 3 kept.
    std::string stored;   // the name patched into the header
    std::string expected; // the file that must appear in the folder; empty: skipped
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of a raw dump of
// the object's bytes.
void PrintTo(const HostileNameCase& c, std::ostream* out)
{
    *out << c.label;
}

// Commands already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class HostileName : public Commands, public testing::WithParamInterface<HostileNameCase>
{
};

// Packs a harmless member, rewrites its name inside the archive's bytes, extracts it, and then
// looks at three folders: the destination, its parent and an unrelated one. A name either loses
// its folder part ("../x" becomes "x") or the member is skipped.
TEST_P(HostileName, NeverLeavesTheFolder)
{
    const HostileNameCase& c = GetParam();
    CTempDir outside; // where an escaping name would land
    // A copy, because the parameter is constant and the path of `outside` is known only once the
    // test runs, not when the table is built.
    std::string stored       = c.stored;
    const std::string marker = "@OUT@";
    if (const std::size_t at = stored.find(marker); at != std::string::npos)
    {
        stored.replace(at, marker.size(), outside.Path().string());
    }
    const std::string archive = m_dir / "hostile.lzh";
    // The placeholder name is as long as the hostile one ("../x" is packed as "nnnn"), so the
    // patch can overwrite it in place. The marker must therefore be replaced before this point, as
    // the real path has another length.
    MakeArchive(archive,
                {
                    {std::string(stored.size(), 'n'), ToBytes("payload\r\n")}
    },
                Method::Lh0);
    // An ASSERT inside a helper returns only from that helper. Without this check the test would
    // go on with a broken archive.
    ASSERT_FALSE(HasFatalFailure());
    Bytes bytes = ReadFile(archive);
    PatchMemberName(bytes, 0, stored);
    ASSERT_FALSE(HasFatalFailure());
    WriteFile(archive, bytes);

    fs::create_directory(m_dir.Path() / "dest");
    const fs::path dest        = m_dir.Path() / "dest";
    const CommandResult result = Run({"e", archive, dest.string()});
    SCOPED_TRACE(result.output);
    ASSERT_EQ(result.members.size(), 1u);
    // A skipped member still makes the whole command return a nonzero code, and it must carry a
    // reason that can be shown to the user.
    if (c.expected.empty())
    {
        EXPECT_EQ(result.members[0].status, MemberStatus::SkippedUnsafe);
        EXPECT_FALSE(result.members[0].reason.empty());
        EXPECT_NE(result.code, 0);
        ExpectFolderHolds(dest, {});
    }
    else
    {
        EXPECT_EQ(result.code, 0) << result.error;
        ExpectFolderHolds(dest, {c.expected});
        EXPECT_EQ(ReadFile(dest / c.expected), ToBytes("payload\r\n"));
    }
    ExpectFolderHolds(outside.Path(), {});
    // With "dest" as the destination, an obeyed "../x" would land here beside the archive and show
    // up as a third entry.
    ExpectFolderHolds(m_dir.Path(), {"dest", "hostile.lzh"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, HostileName,
    testing::Values(HostileNameCase{"ParentFolder", "../x", "x"},
                    HostileNameCase{"ParentOfParent", "../../x", "x"},
                    HostileNameCase{"AbsolutePath", "@OUT@/x", "x"},
                    HostileNameCase{"AbsoluteEtc", "/etc/x", "x"},
                    HostileNameCase{"Dot", ".", ""},
                    HostileNameCase{"DotDot", "..", ""},
                    HostileNameCase{"TrailingSlash", "sub/", ""},
                    HostileNameCase{"OnlySlash", "/", ""},
                    HostileNameCase{"ParentOnly", "a/..", ""},
                    HostileNameCase{"Nul", std::string("a\0b", 3), ""}),
    [](const testing::TestParamInfo<HostileNameCase>& param) {
        return std::string(param.param.label);
                              // clang-format on
                          });

// A link already sits in the destination under the member's name and points to a file elsewhere.
// Opening that path for writing would go through the link and overwrite the victim, so the link
// itself has to be replaced by a regular file.
TEST_F(Commands, ExtractionReplacesASymlinkInsteadOfFollowingIt)
{
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so the rest is compiled on Windows too but not run there.
    GTEST_SKIP() << "symbolic links need a privilege on Windows that test programs do not have";
#endif
    CTempDir outside;
    const fs::path victim = outside.Path() / "victim";
    WriteFile(victim, ToBytes("keep me"));
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive, {
                             {"vyn_uma.qx2", ToBytes("new data")}
    });
    fs::create_directory(m_dir.Path() / "dest");
    fs::create_symlink(victim, m_dir.Path() / "dest" / "vyn_uma.qx2");

    const CommandResult result = Run({"e", archive, (m_dir.Path() / "dest").string()});
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(ReadFile(victim), ToBytes("keep me"));
    EXPECT_FALSE(fs::is_symlink(m_dir.Path() / "dest" / "vyn_uma.qx2"));
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_uma.qx2"), ToBytes("new data"));
}

TEST_F(Commands, SymlinkEntriesOfTheInteropSetAreNotCreated)
{
    const fs::path regression = fs::path(TOVRA_SHARED_DIR) / "lha-interop/archives/regression";
    for (const char* name : {"symlink1.lzh", "symlink2.lzh", "symlink3.lzh"})
    {
        CTempDir dest;
        const CommandResult result = Run({"e", (regression / name).string(), dest.Path().string()});
        for (const auto& item : fs::directory_iterator(dest.Path()))
        {
            // symlink_status looks at the entry itself. Plain is_regular_file on the path would
            // follow a link and accept one that points to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(item.path()))) << item.path();
        }
        bool bSkipped = false;
        for (const MemberOutcome& outcome : result.members)
        {
            bSkipped = bSkipped || outcome.status == MemberStatus::SkippedNotFile;
        }
        // The loop over the folder also passes when nothing was extracted, so at least one member
        // must be reported as skipped for not being a file.
        EXPECT_TRUE(bSkipped) << name;
    }
}

// ---- faults of the data and the destination ------------------------------------------------

TEST_F(Commands, CrcErrorLeavesNoFile)
{
    // The data is stored with Lh0, so there is no compressed stream for a decoder to reject. A
    // flipped bit comes out as one wrong bit of content, and only the checksum can catch it.
    const std::string archive = m_dir / "bad.lzh";
    MakeArchive(archive,
                {
                    {"vyn_uma.qx2", RandomBytes(5000, 1)}
    },
                Method::Lh0);
    Bytes bytes = ReadFile(archive);
    bytes[bytes.size() - 100] ^= 0x40; // inside the stored data
    WriteFile(archive, bytes);
    fs::create_directory(m_dir.Path() / "dest");
    const CommandResult result = Run({"e", archive, (m_dir.Path() / "dest").string()});
    ASSERT_EQ(result.members.size(), 1u);
    EXPECT_EQ(result.members[0].status, MemberStatus::CrcError);
    EXPECT_NE(result.members[0].reason.find("CRC"), std::string::npos);
    EXPECT_NE(result.code, 0);
    // The checksum is known to be wrong only after the last byte has been read, so whatever was
    // written until then must be gone again.
    ExpectFolderHolds(m_dir.Path() / "dest", {});
}

// Checks both ways in: OpenArchive gives null, while RunCommand gives code 2 and a readable error.
// The archive's own folder is the destination, so the folder check shows that nothing was created.
TEST_F(Commands, NonArchiveIsRefusedWithAReason)
{
    const std::string archive = Source("data.lzh", ToBytes("just some text\r\n"));
    EXPECT_EQ(m_pArchiver->OpenArchive(archive), nullptr);
    const CommandResult result = Run({"e", archive, m_dir.Path().string()});
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.error.find("not an LHA archive"), std::string::npos) << result.error;
    ExpectFolderHolds(m_dir.Path(), {"data.lzh"});
    EXPECT_EQ(m_pArchiver->OpenArchive(m_dir / "missing.lzh"), nullptr);
}

TEST_F(Commands, ReadOnlyDestinationFailsClearly)
{
    CTmpfsMount mount(64, true);
    if (!mount.Mounted())
    {
        // The mount depends on what the system permits, so its absence skips the test with the
        // reason and does not fail it.
        GTEST_SKIP() << mount.Why();
    }
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive, {
                             {"vyn_uma.qx2", ToBytes("x")}
    });
    const CommandResult result = Run({"e", archive, mount.Path().string()});
    EXPECT_NE(result.code, 0);
    ASSERT_EQ(result.members.size(), 1u);
    EXPECT_EQ(result.members[0].status, MemberStatus::Failed);
    // Looks for the system's own wording for a read-only file system, so that the user learns the
    // cause and not just that the member failed.
    EXPECT_NE(result.members[0].reason.find("Read-only"), std::string::npos)
        << result.members[0].reason;
}

TEST_F(Commands, FullDiskLeavesNoPartialFile)
{
    CTmpfsMount mount(128, false);
    if (!mount.Mounted())
    {
        GTEST_SKIP() << mount.Why();
    }
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive, {
                             {"small.qx2",     ToBytes("fits")},
                             { "big.qx2", RandomBytes(1 << 20,         2)}
    });
    const CommandResult result = Run({"e", archive, mount.Path().string()});
    SCOPED_TRACE(result.output);
    // One member done and one skipped still counts as a failed command. The outcomes keep archive
    // order, so index 0 is the small file and index 1 the big one.
    EXPECT_NE(result.code, 0);
    ASSERT_EQ(result.members.size(), 2u);
    EXPECT_EQ(result.members[0].status, MemberStatus::Done);
    // Its declared size is larger than the free space: not even started.
    EXPECT_EQ(result.members[1].status, MemberStatus::SkippedNoSpace);
    ExpectFolderHolds(mount.Path(), {"small.qx2"});
}

TEST_F(Commands, StopDuringExtractionLeavesNoPartialFile)
{
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive, {
                             {"big.qx2", RandomBytes(1 << 20, 3)}
    });
    fs::create_directory(m_dir.Path() / "dest");
    int nCalls = 0;
    CommandHooks hooks;
    // Answers false three times and true from the fourth call on. The member is 1 MiB so that
    // extraction is still under way when the fourth call comes.
    hooks.shouldStop           = [&nCalls] { return ++nCalls > 3; };
    const CommandResult result = Run({"e", archive, (m_dir.Path() / "dest").string()}, &hooks);
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(result.error, "stopped");
    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(result.members.size(), 1u);
    EXPECT_EQ(result.members[0].status, MemberStatus::Stopped);
    ExpectFolderHolds(m_dir.Path() / "dest", {});
}

// "*.qx2" selects "VYN_UMA.QX2", and the file on disk keeps the stored capitals: case is ignored
// for matching only.
TEST_F(Commands, PatternsSelectMembersIgnoringCase)
{
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive, {
                             {"VYN_UMA.QX2", ToBytes("1")},
                             {"vyn_kis.qx3", ToBytes("2")},
                             {     "README", ToBytes("3")}
    });
    fs::create_directory(m_dir.Path() / "qx2");
    fs::create_directory(m_dir.Path() / "all");
    EXPECT_EQ(Run({"e", archive, (m_dir.Path() / "qx2").string(), "*.qx2"}).code, 0);
    ExpectFolderHolds(m_dir.Path() / "qx2", {"VYN_UMA.QX2"});
    // Three things at once: switches are accepted between the command and the archive, a
    // destination may end in a slash, and "*.*" also selects "README", which has no dot.
    EXPECT_EQ(
        Run({"e", "-mc", "-n1", "-jse2", archive, (m_dir.Path() / "all").string() + "/", "*.*"})
            .code,
        0);
    ExpectFolderHolds(m_dir.Path() / "all", {"README", "VYN_UMA.QX2", "vyn_kis.qx3"});
}

// ---- m and a -------------------------------------------------------------------------------

TEST_F(Commands, MoveReplacesSameNamesIgnoringCaseAndKeepsTheRest)
{
    const std::string archive = m_dir / "out.lzh";
    MakeArchive(archive,
                {
                    {"VYN_UMA.QX3", ToBytes("old uma")},
                    {"vyn_kis.qx3", ToBytes("old kis")}
    });
    const std::string uma = Source("vyn_uma.qx3", ToBytes("new uma"));
    const std::string ket = Source("vyn_ket.qx3", ToBytes("new ket"));

    const CommandResult result = Run({"m", "-mc", "-n1", "-jse2", archive, uma, ket});
    ASSERT_EQ(result.code, 0) << result.output;
    // A replaced member keeps its old position but takes the new file's spelling, and a new name
    // goes to the end: VYN_UMA, vyn_kis plus uma and ket gives vyn_uma, vyn_kis, vyn_ket.
    EXPECT_EQ(MemberNames(archive),
              (std::vector<std::string>{"vyn_uma.qx3", "vyn_kis.qx3", "vyn_ket.qx3"}));
    EXPECT_FALSE(fs::exists(uma));
    EXPECT_FALSE(fs::exists(ket));

    fs::create_directory(m_dir.Path() / "dest");
    ASSERT_EQ(Run({"e", archive, (m_dir.Path() / "dest").string()}).code, 0);
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_uma.qx3"), ToBytes("new uma"));
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_kis.qx3"), ToBytes("old kis"));
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / "vyn_ket.qx3"), ToBytes("new ket"));
    // The sources were in this folder too, so this shows both that they were removed and that no
    // temporary file stayed behind.
    ExpectFolderHolds(m_dir.Path(), {"dest", "out.lzh"});
}

// Both "A.QX3" and "a.qx3" match the new "a.qx3" when case is ignored. The new member takes the
// place of the first and the second is dropped, which leaves a.qx3, b.qx3.
TEST_F(Commands, MoveReplacesEveryMemberOfTheSameName)
{
    const std::string archive = m_dir / "out.lzh";
    MakeArchive(archive,
                {
                    {"A.QX3", ToBytes("1")},
                    {"b.qx3", ToBytes("2")},
                    {"a.qx3", ToBytes("3")}
    });
    const std::string source = Source("a.qx3", ToBytes("new"));
    ASSERT_EQ(Run({"m", archive, source}).code, 0);
    EXPECT_EQ(MemberNames(archive), (std::vector<std::string>{"a.qx3", "b.qx3"}));
}

// Differs from m only in that the source stays. The archive does not exist beforehand, so this
// also covers creating one.
TEST_F(Commands, AddKeepsTheSources)
{
    const std::string archive = m_dir / "out.lzh";
    const std::string uma     = Source("vyn_uma.qx3", ToBytes("uma"));
    ASSERT_EQ(Run({"a", archive, uma}).code, 0);
    EXPECT_TRUE(fs::exists(uma));
    EXPECT_EQ(MemberNames(archive), (std::vector<std::string>{"vyn_uma.qx3"}));
}

// The state before a failed m: the archive's bytes and every source's bytes.
struct Snapshot
{
    Bytes archive;
    std::vector<Bytes> sources;
};

// Call it after the archive and the sources are written and before the command runs. The contents
// are held in memory, so they survive even if the command deletes the files.
Snapshot Take(const std::string& archive, const std::vector<std::string>& sources)
{
    Snapshot snapshot;
    snapshot.archive = ReadFile(archive);
    for (const std::string& source : sources)
    {
        snapshot.sources.push_back(ReadFile(source));
    }
    return snapshot;
}

// `sources` must be the list given to Take, in the same order, since entries are paired by index.
void ExpectUnchanged(const Snapshot& before, const std::string& archive,
                     const std::vector<std::string>& sources)
{
    EXPECT_EQ(ReadFile(archive), before.archive) << "the archive changed";
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        // Existence is asserted first, so a deleted source is reported as lost and not as a
        // difference in content.
        ASSERT_TRUE(fs::exists(sources[i])) << sources[i] << " was lost";
        EXPECT_EQ(ReadFile(sources[i]), before.sources[i]) << sources[i];
    }
}

TEST_F(Commands, FailedMoveLosesNothing_MissingSource)
{
    const std::string archive = m_dir / "out.lzh";
    MakeArchive(archive, {
                             {"vyn_kis.qx3", ToBytes("old kis")}
    });
    const std::vector<std::string> sources = {Source("vyn_uma.qx3", ToBytes("uma"))};
    const Snapshot before                  = Take(archive, sources);
    // The good source comes before the missing one. If m packed and deleted file by file,
    // vyn_uma.qx3 would be gone by the time the fault was found.
    const CommandResult result             = Run({"m", archive, sources[0], m_dir / "missing.qx3"});
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.error.find("missing.qx3"), std::string::npos) << result.error;
    ExpectUnchanged(before, archive, sources);
    ExpectFolderHolds(m_dir.Path(), {"out.lzh", "vyn_uma.qx3"});
}

TEST_F(Commands, FailedMoveLosesNothing_DiskFullWhileWriting)
{
    CTmpfsMount mount(256, false);
    if (!mount.Mounted())
    {
        GTEST_SKIP() << mount.Why();
    }
    // Only the archive is on the small mount, while the sources stay in the test folder, so the
    // space runs out while the new archive is written. Random content keeps compression from
    // making it fit.
    const std::string archive = (mount.Path() / "out.lzh").string();
    MakeArchive(archive, {
                             {"vyn_kis.qx3", RandomBytes(60 * 1024, 4)}
    });
    const std::vector<std::string> sources = {Source("vyn_uma.qx3", RandomBytes(40 * 1024, 5)),
                                              Source("vyn_ket.qx3", RandomBytes(400 * 1024, 6))};
    const Snapshot before                  = Take(archive, sources);
    const CommandResult result             = Run({"m", archive, sources[0], sources[1]});
    EXPECT_NE(result.code, 0);
    EXPECT_FALSE(result.error.empty());
    ExpectUnchanged(before, archive, sources);
    // A partly written new archive must be removed from the mount, and the old one must still be
    // there under its name.
    ExpectFolderHolds(mount.Path(), {"out.lzh"});
}

TEST_F(Commands, FailedMoveLosesNothing_StoppedHalfway)
{
    const std::string archive = m_dir / "out.lzh";
    MakeArchive(archive, {
                             {"vyn_kis.qx3", ToBytes("old kis")}
    });
    const std::vector<std::string> sources = {Source("vyn_uma.qx3", RandomBytes(300 * 1024, 7)),
                                              Source("vyn_ket.qx3", RandomBytes(300 * 1024, 8))};
    const Snapshot before                  = Take(archive, sources);
    bool bSecondStarted                    = false;
    CommandHooks hooks;
    // Raises the flag at the first progress report for the second member, and shouldStop passes it
    // on from then on. The stop thus comes when the first source has already been dealt with,
    // which is the moment when it could be lost.
    hooks.onProgress = [&](const std::string& member, std::uint64_t, std::uint64_t) {
        bSecondStarted = bSecondStarted || member == "vyn_ket.qx3";
    };
    hooks.shouldStop           = [&] { return bSecondStarted; };
    const CommandResult result = Run({"m", archive, sources[0], sources[1]}, &hooks);
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.error.find("stopped"), std::string::npos) << result.error;
    EXPECT_TRUE(result.stopped);
    for (const MemberOutcome& outcome : result.members)
    {
        // No reported member may claim to be done, not even the first, because the archive on disk
        // was never changed.
        EXPECT_EQ(outcome.status, MemberStatus::Stopped) << outcome.name;
    }
    ExpectUnchanged(before, archive, sources);
    ExpectFolderHolds(m_dir.Path(), {"out.lzh", "vyn_ket.qx3", "vyn_uma.qx3"});
}

// Updating an archive means carrying over the members it already holds. Here one of them is cut
// short, so m must refuse and not write an archive without it.
TEST_F(Commands, FailedMoveLosesNothing_DamagedArchive)
{
    const std::string archive = m_dir / "out.lzh";
    MakeArchive(archive,
                {
                    { "vyn_kis.qx3", RandomBytes(3000, 9)},
                    {"vyn_den1.qx3",     ToBytes("d")   }
    });
    Bytes bytes = ReadFile(archive);
    bytes.resize(bytes.size() - 20); // the second member is cut off
    WriteFile(archive, bytes);
    const std::vector<std::string> sources = {Source("vyn_uma.qx3", ToBytes("uma"))};
    const Snapshot before                  = Take(archive, sources);
    const CommandResult result             = Run({"m", archive, sources[0]});
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.error.find("unchanged"), std::string::npos) << result.error;
    ExpectUnchanged(before, archive, sources);
}

// A file that is not an archive must not be taken for an empty one and overwritten.
TEST_F(Commands, MoveIntoANonArchiveIsRefused)
{
    const std::string archive              = Source("out.lzh", ToBytes("not an archive at all"));
    const std::vector<std::string> sources = {Source("vyn_uma.qx3", ToBytes("uma"))};
    const Snapshot before                  = Take(archive, sources);
    EXPECT_NE(Run({"m", archive, sources[0]}).code, 0);
    ExpectUnchanged(before, archive, sources);
}

TEST_F(Commands, MoveRefusesTwoFilesOfOneMemberName)
{
    // The second file needs its own folder, because on a file system that ignores case the two
    // names would be one file. Folders are not part of the member name, so both would become the
    // same member.
    fs::create_directory(m_dir.Path() / "b");
    const std::vector<std::string> sources = {Source("vyn_uma.qx3", ToBytes("1")),
                                              Source("b/VYN_UMA.QX3", ToBytes("2"))};
    const CommandResult result             = Run({"m", m_dir / "out.lzh", sources[0], sources[1]});
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(fs::exists(sources[0]) && fs::exists(sources[1]));
    // The clash has to be found before anything is written, so not even an empty archive may
    // appear.
    EXPECT_FALSE(fs::exists(m_dir / "out.lzh"));
}

// ---- names and switches --------------------------------------------------------------------

TEST_F(Commands, AwkwardNamesSurviveMoveAndExtract)
{
    // clang-format off
    const std::vector<std::string> names = {
        "a b.qx2", "-x.qx2", "--", "-lh0", "it's.qx2",
#ifndef _WIN32
        // Windows file names hold no '"' and are Unicode: Japanese names there are in
        // NamesWindowsTest.cpp.
        "say \"hi\".qx2", "日本語 データ.qx3",
        "\x83\x5c\x83\x74\x83\x67.qx2", // Shift-JIS bytes, one of them 0x5C
#endif
    };
    // clang-format on
    std::vector<std::string> args = {"m", "-lh5", m_dir / "names.lzh"};
    std::vector<Bytes> contents;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // Each content holds its own name and grows by 100 bytes per index, so two members swapped
        // by mistake cannot compare equal.
        contents.push_back(ToBytes("content of " + names[i] + std::string(i * 100, 'x')));
        // The argument is a full path, so "-x.qx2" or "--" does not begin with a dash on the
        // command line. These names are tried as member names, not as switches.
        args.push_back(Source(names[i], contents.back()));
    }
    const CommandResult moved = Run(args);
    ASSERT_EQ(moved.code, 0) << moved.output;
    // Compares the names byte for byte and in argument order. A 0x5C byte treated as a folder
    // separator would cut its name short and show up here.
    EXPECT_EQ(MemberNames(m_dir / "names.lzh"), names);

    fs::create_directory(m_dir.Path() / "dest");
    const CommandResult extracted =
        Run({"e", m_dir / "names.lzh", (m_dir.Path() / "dest").string()});
    ASSERT_EQ(extracted.code, 0) << extracted.output;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / names[i]), contents[i]) << names[i];
    }
}

struct SwitchCase
{
    const char* label;
    // Placed between the command letter and the archive path, in this order, which matters when
    // two of them choose a method.
    std::vector<std::string> switches;
    const char* method; // the method of the packed member; null: the command is refused
};

void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << c.label;
}

class Switches : public Commands, public testing::WithParamInterface<SwitchCase>
{
};

TEST_P(Switches, ChooseTheMethodOrAreRefused)
{
    const SwitchCase& c = GetParam();
    std::string text;
    for (int i = 0; i < 400; ++i)
    {
        // Only 17 different lines repeat over the 400, so the text compresses well and a
        // compressing method has something to gain over plain storing.
        text += "line " + std::to_string(i % 17) + " of a record file\r\n";
    }
    const std::string source      = Source("vyn_uma.qx2", ToBytes(text));
    std::vector<std::string> args = {"a"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.push_back(m_dir / "out.lzh");
    args.push_back(source);
    const CommandResult result = Run(args);
    if (c.method == nullptr)
    {
        EXPECT_EQ(result.code, 2);
        EXPECT_NE(result.error.find("unknown switch"), std::string::npos) << result.error;
        // A bad switch must be refused before the archive is created.
        EXPECT_FALSE(fs::exists(m_dir / "out.lzh"));
        return;
    }
    ASSERT_EQ(result.code, 0) << result.output;
    ArchiveHandle handle = m_pArchiver->OpenArchive(m_dir / "out.lzh");
    ASSERT_NE(handle, nullptr);
    CArchiveCloser closer(*m_pArchiver, handle);
    MemberInfo info;
    ASSERT_EQ(m_pArchiver->FindFirst(handle, "*.qx2", info), 0);
    EXPECT_EQ(info.method, c.method);
    // The search must end after one match: the source was added once and not once per switch.
    EXPECT_NE(m_pArchiver->FindNext(handle, info), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Switches,
    testing::Values(SwitchCase{"Default", {}, "-lh5-"},
                    SwitchCase{"OriginalSwitches", {"-mc", "-n1", "-jse2"}, "-lh5-"},
                    SwitchCase{"Stored", {"-lh0"}, "-lh0-"},
                    SwitchCase{"Lh6", {"-lh6"}, "-lh6-"},
                    SwitchCase{"Lh7", {"-mlh7"}, "-lh7-"},
                    SwitchCase{"LastWins", {"-lh0", "-mlh5"}, "-lh5-"},
                    SwitchCase{"Unknown", {"-zz"}, nullptr},
                    SwitchCase{"MethodWithoutDigit", {"-lh"}, nullptr}),
    [](const testing::TestParamInfo<SwitchCase>& param) {
        return std::string(param.param.label);
                              // clang-format on
                          });

TEST_F(Commands, BadCommandsGiveReasons)
{
    // In turn: no arguments, an unknown command letter, e without an archive, e without a
    // destination, and m without anything. All must give code 2, the same code as for an unknown
    // switch.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {      },
             {"x",    "a.lzh"},
             {"e"      },
             {"e","a.lzh"},
             {"m"}
    })
    {
        const CommandResult result = Run(args);
        EXPECT_EQ(result.code, 2);
        EXPECT_FALSE(result.error.empty());
    }
}

TEST_F(Commands, RoundTripOfGeneratedRecords)
{
    std::string records;
    for (int i = 0; i < 2000; ++i)
    {
        // Each line is 62 bytes: 8 digits, 6 raw bytes, a 40-wide field, 6 digits and the line
        // end. With the terminating zero it fits in 80.
        char line[80];
        std::snprintf(line, sizeof line, "%08d\x83\x65\x83\x58\x83\x67%-40s%06d\r\n", i, "name",
                      i * 37 % 100000);
        records += line;
    }
    // Four kinds of content: 124,000 bytes of similar records, an empty file, a single byte, and
    // 70,000 random bytes that hardly compress. The empty one must pass through both commands
    // without an error.
    const std::vector<Bytes> contents = {ToBytes(records), {}, {0x41}, RandomBytes(70000, 10)};
    std::vector<std::string> args     = {"m", m_dir / "rt.lzh"};
    for (std::size_t i = 0; i < contents.size(); ++i)
    {
        // The index in the name ties each extracted file to its entry in `contents`. Since m
        // deletes the sources, that copy in memory is what the results are compared with.
        args.push_back(Source("vyn_" + std::to_string(i) + ".qx2", contents[i]));
    }
    ASSERT_EQ(Run(args).code, 0);
    fs::create_directory(m_dir.Path() / "dest");
    const CommandResult result = Run({"e", m_dir / "rt.lzh", (m_dir.Path() / "dest").string()});
    ASSERT_EQ(result.code, 0) << result.output;
    for (std::size_t i = 0; i < contents.size(); ++i)
    {
        EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / ("vyn_" + std::to_string(i) + ".qx2")),
                  contents[i]);
    }
}

} // namespace
} // namespace tovra::lha::test
