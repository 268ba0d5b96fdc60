// Private folders, removing trees without following links, stale clean-up across processes, free
// space and writability checks.
#include "tovra/fs/Folder.h"
#include "Entries.h"
#include "tovra/fs/AtomicFile.h"
#include "tovra/test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovra::fs
{
namespace
{

using test::CChildProcess;
using test::CTempFolder;

// A tree with a file, a nested folder and links that point out of it, to `outside`.
void FillTree(const std::string& root, const std::string& outside)
{
    // The tree holds what a careless removal would trip over: nested folders, a FIFO that could
    // block when opened, and links to a file and a folder that must survive.
    test::WriteFile(root + "/a.qx3", "converted");
    // An ASSERT needs a function returning void and leaves only this helper; the test is marked as
    // failed, but its caller goes on.
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/sub/deeper").c_str(), 0700), 0);
    test::WriteFile(root + "/sub/deeper/b", "x");
    ASSERT_EQ(::mkfifo((root + "/sub/fifo").c_str(), 0600), 0);
    // Relative link text would be resolved from the folder of each link, so `outside` has to be a
    // full path.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (root + "/sub/link-to-file").c_str()), 0);
}

// Gives each test a fresh folder with an "outside" part that stands for the user's data. Tests
// that remove things end with ExpectOutsideIntact() where a link could have led there.
class FolderTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir((m_temp / "outside").c_str(), 0700), 0);
        test::WriteFile(m_temp / "outside/keep.txt", "user's");
    }
    void ExpectOutsideIntact()
    {
        // Comparing the whole listing catches added files as well as lost ones.
        EXPECT_EQ(test::ListFolder(m_temp / "outside"), std::vector<std::string>{"keep.txt"});
        EXPECT_EQ(test::ReadFile(m_temp / "outside/keep.txt"), "user's");
    }
    // Being a member, it outlives the local variables of a test, so private folders made inside it
    // are removed first.
    CTempFolder m_temp{"tovra-fs"};
};

TEST_F(FolderTest, RemoveTreeRemovesEverythingAndFollowsNoLink)
{
    ASSERT_EQ(::mkdir((m_temp / "tree").c_str(), 0700), 0);
    FillTree(m_temp / "tree", m_temp / "outside");
    const Status status = RemoveTree(m_temp / "tree");
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_FALSE(test::Exists(m_temp / "tree"));
    ExpectOutsideIntact();
}

TEST_F(FolderTest, RemoveTreeOnALinkRemovesOnlyTheLink)
{
    ASSERT_EQ(::symlink((m_temp / "outside").c_str(), (m_temp / "link").c_str()), 0);
    // The link points to a folder with content, so following it would empty "outside".
    ASSERT_TRUE(RemoveTree(m_temp / "link").ok());
    EXPECT_FALSE(test::Exists(m_temp / "link"));
    ExpectOutsideIntact();
    ASSERT_TRUE(RemoveTree(m_temp / "link").ok()); // missing: nothing to do
}

TEST_F(FolderTest, RemoveTreeGoesOnAfterAFailureAndReportsTheFirst)
{
    // Root can delete from a folder without write permission, so the failure this test needs would
    // not happen.
    if (test::PermissionsAreIgnored())
        GTEST_SKIP() << "running as root: a folder without write permission can still be emptied";
    ASSERT_EQ(::mkdir((m_temp / "tree").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_temp / "tree/locked").c_str(), 0700), 0);
    test::WriteFile(m_temp / "tree/locked/stuck", "");
    test::WriteFile(m_temp / "tree/z-free", "");
    // Deleting a file needs write permission on its folder, not on the file. With 0500 the folder
    // can still be listed and entered, but "stuck" cannot be removed.
    ASSERT_EQ(::chmod((m_temp / "tree/locked").c_str(), 0500), 0);
    const Status status = RemoveTree(m_temp / "tree");
    // Restored before the assertions, so that even a failing test leaves a tree that the fixture
    // can remove.
    ASSERT_EQ(::chmod((m_temp / "tree/locked").c_str(), 0700), 0);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.kind(), ErrorKind::AccessDenied);
    // The message names the entry that could not be removed, not just the root of the tree.
    EXPECT_NE(status.reason().find("stuck"), std::string::npos) << status.reason();
    // This sibling must be gone although "locked" could not be emptied: one failure does not end
    // the work.
    EXPECT_FALSE(test::Exists(m_temp / "tree/z-free"));
}

TEST_F(FolderTest, PrivateFolderIsPrivateRecognisableAndRemovedWithItsTree)
{
    // Declared outside the scope so that the path is still known after the folder object has been
    // destroyed.
    std::string path;
    {
        Result<CPrivateFolder> folder = CPrivateFolder::Create(m_temp.Path());
        ASSERT_TRUE(folder.ok()) << folder.reason();
        path = folder->Path();
        EXPECT_EQ(std::filesystem::path(path).parent_path(), m_temp.FsPath());
        // The pid in the name, as in ".tovra-4711-" for process 4711, is what lets a later
        // clean-up find out whether the owner still lives.
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind(
                      ".tovra-" + std::to_string(::getpid()) + "-", 0),
                  0U)
            << path;
        EXPECT_EQ(PathInfo(path)->permissions, 0700U);
        EXPECT_EQ(folder->PathOf("x.qx3"), path + "/x.qx3");
        // Filled so that the destructor has to remove a whole tree, not just an empty folder.
        FillTree(path, m_temp / "outside");
    }
    EXPECT_FALSE(test::Exists(path));
    ExpectOutsideIntact();
}

TEST_F(FolderTest, PrivateFolderIsRemovedWhenAnExceptionLeavesTheScope)
{
    std::string path;
    try
    {
        Result<CPrivateFolder> folder = CPrivateFolder::Create(m_temp.Path(), ".stage-");
        ASSERT_TRUE(folder.ok());
        path = folder->Path();
        test::WriteFile(folder->PathOf("half.qx3"), "x");
        // Unwinding the stack destroys `folder`, whose destructor removes the folder together with
        // the half-written file.
        throw std::runtime_error("interrupted");
    }
    catch (const std::runtime_error&)
    {
    }
    // Without this check the next one could pass merely because no path had ever been stored.
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(test::Exists(path));
}

TEST_F(FolderTest, PrivateFolderCreationFailsWithAReason)
{
    test::WriteFile(m_temp / "file", "");
    Result<CPrivateFolder> folder = CPrivateFolder::Create(m_temp / "file");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.kind(), ErrorKind::NotAFolder);
    EXPECT_NE(folder.reason().find(m_temp / "file"), std::string::npos) << folder.reason();
    // A slash in the prefix would put the folder somewhere other than directly in the parent, so
    // this has to fail.
    EXPECT_FALSE(CPrivateFolder::Create(m_temp.Path(), "a/b").ok());
}

// The pid of a process that has ended (and been reaped).
pid_t DeadPid()
{
    // The child ends at once, but until Wait() has reaped it the pid still belongs to a zombie and
    // would look like a running process.
    CChildProcess child([](int) { return 0; });
    const pid_t pid = child.Pid();
    child.Wait();
    return pid;
}

TEST_F(FolderTest, StaleCleanupRemovesOnlyWhatAKilledOwnerLeft)
{
    // A process of its own is needed because only a killed owner skips its destructors and leaves
    // its files behind.
    CChildProcess owner([&](int ready) {
        Result<CPrivateFolder> folder = CPrivateFolder::Create(m_temp.Path());
        Result<CAtomicFile> file      = CAtomicFile::Create(m_temp / "qcv2_a.lzh");
        if (!folder || !file)
            return 1;
        test::WriteFile(folder->PathOf("vyn_kis.qx3"), "converted");
        // Both paths travel in one message, split again at the bar below. It is sent only after
        // both entries exist, so the parent cannot look too early.
        test::SignalReady(ready, folder->Path() + "|" + file->TempPath());
        ::pause();
        return 0;
    });
    const std::string message   = owner.WaitUntilReady();
    const std::string folder    = message.substr(0, message.find('|'));
    const std::string temp      = message.substr(message.find('|') + 1);
    // A second, living owner: this process. Its folder must survive both clean-ups.
    Result<CPrivateFolder> ours = CPrivateFolder::Create(m_temp.Path());
    ASSERT_TRUE(ours.ok());

    // While the owner lives, nothing of it is touched.
    Result<StaleCleanup> cleanup = RemoveStalePrivateFolders(m_temp.Path());
    ASSERT_TRUE(cleanup.ok()) << cleanup.reason();
    EXPECT_TRUE(cleanup->removed.empty());
    EXPECT_TRUE(test::Exists(folder + "/vyn_kis.qx3"));
    EXPECT_TRUE(test::Exists(temp));

    // SIGKILL cannot be caught, so no destructor runs and both entries stay, while the kernel
    // closes the descriptors and so drops the locks held through them.
    owner.Kill(SIGKILL);
    cleanup = RemoveStalePrivateFolders(m_temp.Path());
    ASSERT_TRUE(cleanup.ok()) << cleanup.reason();
    std::vector<std::string> removed = cleanup->removed;
    // The order in which a folder is read is not fixed, so both lists are sorted before they are
    // compared.
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = {folder, temp};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(cleanup->failures.empty());
    EXPECT_FALSE(test::Exists(folder));
    EXPECT_FALSE(test::Exists(temp));
    EXPECT_TRUE(test::Exists(ours->Path())); // this process's own folder stays
    ExpectOutsideIntact();
}

TEST_F(FolderTest, StaleCleanupKeepsAFolderWhoseLockIsHeldEvenIfItsPidIsGone)
{
    // A process of another machine or pid namespace: its pid means nothing here, its lock does.
    const std::string path = m_temp / (".tovra-" + std::to_string(DeadPid()) + "-abcdef");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // The lock is taken in another process, which keeps it for as long as it waits in pause().
    CChildProcess holder([&](int ready) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        // An flock lock belongs to the open descriptor, so `fd` is deliberately left open.
        // O_DIRECTORY makes the open fail on anything but a folder.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            return 1;
        test::SignalReady(ready);
        ::pause();
        return 0;
    });
    // Without this wait the clean-up could run before the lock is taken and remove the folder.
    holder.WaitUntilReady();
    Result<StaleCleanup> cleanup = RemoveStalePrivateFolders(m_temp.Path());
    ASSERT_TRUE(cleanup.ok());
    EXPECT_TRUE(cleanup->removed.empty());
    EXPECT_TRUE(test::Exists(path));

    // The end of the holder releases the lock. Now the pid is dead and the lock is free, and only
    // both together make the folder stale.
    holder.Kill(SIGKILL);
    cleanup = RemoveStalePrivateFolders(m_temp.Path());
    ASSERT_TRUE(cleanup.ok());
    EXPECT_EQ(cleanup->removed, std::vector<std::string>{path});
}

TEST_F(FolderTest, StaleCleanupLeavesNamesOfOtherFormsAndLinksAlone)
{
    // With a dead pid in the names, only their form or the type of the entry can be what saves
    // them; the one live pid tests the opposite case.
    const std::string dead              = std::to_string(DeadPid());
    const std::vector<std::string> kept = {
        ".tovra-XXXXXX",                                 // no pid (an older run's name)
        ".tovra-" + dead,                                // no suffix
        ".tovra-" + dead + "x-abc",                      // not a number
        "tovra-" + dead + "-abc",                        // not the prefix
        ".tovra-" + std::to_string(::getpid()) + "-abc", // a live owner
        ".tovra-tmp-" + dead + "-dir",                   // a temporary name, but a folder
        ".tovra-" + dead + "-file",                      // a folder name, but a file
        ".tovra-" + dead + "-link",                      // a link to a folder outside
        ".tovra-tmp-" + dead + "-link"                   // a link to a file outside
    };
    for (const std::string& name : kept)
    {
        // The ending of the name selects what is made: a link, a file or, for all others, a
        // folder. For links, "tmp" in the name selects the file as the target, otherwise the
        // folder.
        if (name.find("-link") != std::string::npos)
        {
            const std::string target = name.find("tmp") != std::string::npos
                                           ? m_temp / "outside/keep.txt"
                                           : m_temp / "outside";
            ASSERT_EQ(::symlink(target.c_str(), (m_temp / name).c_str()), 0);
        }
        else if (name.find("-file") != std::string::npos)
            test::WriteFile(m_temp / name, "");
        else
            ASSERT_EQ(::mkdir((m_temp / name).c_str(), 0700), 0) << name;
    }
    // The only entry that is right in form, type and dead owner. Its removal shows that the
    // clean-up really worked through this folder, so the survivors were spared and not just
    // overlooked.
    test::WriteFile(m_temp / (".tovra-tmp-" + dead + "-Ab12Cd"), "stale");
    Result<StaleCleanup> cleanup = RemoveStalePrivateFolders(m_temp.Path());
    ASSERT_TRUE(cleanup.ok());
    EXPECT_EQ(cleanup->removed,
              std::vector<std::string>{m_temp / (".tovra-tmp-" + dead + "-Ab12Cd")});
    for (const std::string& name : kept)
        EXPECT_TRUE(test::Exists(m_temp / name)) << name;
    ExpectOutsideIntact();
}

TEST_F(FolderTest, StaleCleanupFailsOnlyForAnUnreadableParent)
{
    // Finding nothing to remove is a success; only a parent that cannot be listed makes the whole
    // call fail.
    EXPECT_EQ(RemoveStalePrivateFolders(m_temp / "missing").kind(), ErrorKind::NotFound);
    test::WriteFile(m_temp / "file", "");
    EXPECT_EQ(RemoveStalePrivateFolders(m_temp / "file").kind(), ErrorKind::NotAFolder);
}

// A folder to probe and the answer expected for it; `kind` is not looked at when bWritable is
// true.
struct WritableRow
{
    const char* label;
    Entry entry; // what "x" is; Entry::Nothing with a path checks that path
    const char* path;
    bool bWritable;
    ErrorKind kind;
};

void PrintTo(const WritableRow& row, std::ostream* os)
{
    *os << row.label;
}

// BelowAFile makes "x" a regular file and asks for "x/sub", so the path breaks off halfway. The
// proc file system takes no new files even from root, so that row needs no skip.
const WritableRow kWritableRows[] = {
    {        "Folder",       Entry::Folder,          "x",  true,        ErrorKind::Other},
    {  "LinkToFolder", Entry::LinkToFolder,          "x",  true,        ErrorKind::Other},
    {       "Missing",      Entry::Nothing,          "x", false,     ErrorKind::NotFound},
    {          "File",  Entry::RegularFile,          "x", false,   ErrorKind::NotAFolder},
    {    "BelowAFile",  Entry::RegularFile,      "x/sub", false,   ErrorKind::NotAFolder},
    {"ProcFileSystem",      Entry::Nothing, "/proc/self", false, ErrorKind::AccessDenied},
};

class CheckWritable : public testing::TestWithParam<WritableRow>
{
};

TEST_P(CheckWritable, SaysWhyAFolderCannotTakeFiles)
{
    const WritableRow& row = GetParam();
    CTempFolder temp("tovra-fs");
    MakeEntry(temp, "x", row.entry);
    // A path starting with a slash is used as it stands, any other is taken below the temporary
    // folder.
    const std::string folder = row.path[0] == '/' ? std::string(row.path) : temp / row.path;
    const Status status      = CheckFolderWritable(folder);
    ASSERT_EQ(status.ok(), row.bWritable) << status.reason();
    if (!row.bWritable)
    {
        EXPECT_EQ(status.kind(), row.kind) << status.reason();
        EXPECT_NE(status.reason().find(folder), std::string::npos) << status.reason();
    }
    // The probe leaves nothing behind.
    for (const std::string& name : test::ListFolder(temp.Path()))
        EXPECT_NE(name.rfind(kTempFilePrefix, 0), 0U) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, CheckWritable, testing::ValuesIn(kWritableRows),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(FolderTest, CheckWritableRefusesAReadOnlyFolder)
{
    // The write permission missing from mode 0500 does not stop root, so the refusal could not be
    // seen.
    if (test::PermissionsAreIgnored())
        GTEST_SKIP() << "running as root: permission bits do not stop writing";
    ASSERT_EQ(::mkdir((m_temp / "ro").c_str(), 0500), 0);
    const Status status = CheckFolderWritable(m_temp / "ro");
    EXPECT_EQ(status.kind(), ErrorKind::AccessDenied) << status.reason();
}

TEST_F(FolderTest, MakeFoldersCreatesThePathAndStopsAtAFile)
{
    ASSERT_TRUE(MakeFolders(m_temp / "a/b/c").ok());
    EXPECT_EQ(PathInfo(m_temp / "a/b/c")->kind, FileKind::Folder);
    // An existing folder is a success, so the call can be repeated; the next line allows a
    // trailing slash too.
    EXPECT_TRUE(MakeFolders(m_temp / "a/b/c").ok());
    EXPECT_TRUE(MakeFolders(m_temp / "a/b/c/").ok());
    test::WriteFile(m_temp / "a/file", "");
    // Here the file stands in the middle of the path, in the last check at its end; neither may be
    // replaced by a folder.
    const Status status = MakeFolders(m_temp / "a/file/d");
    EXPECT_EQ(status.kind(), ErrorKind::NotAFolder) << status.reason();
    EXPECT_EQ(MakeFolders(m_temp / "a/file").kind(), ErrorKind::NotAFolder);
}

TEST_F(FolderTest, FreeSpaceAgreesWithTheFileSystem)
{
    Result<std::uint64_t> space = FreeSpace(m_temp.Path());
    ASSERT_TRUE(space.ok()) << space.reason();
    // Others write to the same disk meanwhile: the two readings agree within 1 GiB.
    const std::filesystem::space_info info = std::filesystem::space(m_temp.Path());
    // The values are unsigned, so the smaller is taken from the larger: 5 minus 7 would wrap to
    // nearly 2^64 and fail the limit.
    const std::uint64_t difference =
        *space > info.available ? *space - info.available : info.available - *space;
    EXPECT_LT(difference, std::uint64_t{1} << 30);
    EXPECT_LE(*space, info.capacity);
    EXPECT_EQ(FreeSpace(m_temp / "missing").kind(), ErrorKind::NotFound);
}

TEST(ExecutablePath, IsThisTestProgram)
{
    Result<std::string> path = ExecutablePath();
    ASSERT_TRUE(path.ok()) << path.reason();
    // This is the name of the built test binary, so renaming the build target means changing it
    // here.
    EXPECT_EQ(std::filesystem::path(*path).filename(), "tovra_fs_tests");
    // The kernel's link leads to the running program, so this confirms the file itself and not
    // only its name.
    EXPECT_TRUE(IsSameFile(*path, "/proc/self/exe"));
}

} // namespace
} // namespace tovra::fs
