// Write-then-rename: what may be replaced, what is left behind, what the new file looks like.
#include "tovra/fs/AtomicFile.h"
#include "Entries.h"
#include "tovra/fs/Folder.h"
#include "tovra/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tovra::fs
{
namespace
{

using test::CTempFolder;

// Names in the folder that the layer made as temporary files.
std::vector<std::string> TempNames(const CTempFolder& temp)
{
    std::vector<std::string> names;
    for (const std::string& name : test::ListFolder(temp.Path()))
    {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test that does not scan the whole name.
        if (name.rfind(kTempFilePrefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

TEST(WriteFileAtomically, WritesANewFileWithTheUmasksPermissions)
{
    CTempFolder temp("tovra-fs");
    // The umask belongs to the whole process, so it is put back right after the call, before a
    // failing ASSERT can leave the test with the changed mask.
    const mode_t old    = ::umask(027);
    const Status status = WriteFileAtomically(temp / "settings.ini", "[OUTPUT]\r\nPATH=/out\r\n");
    ::umask(old);
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_EQ(test::ReadFile(temp / "settings.ini"), "[OUTPUT]\r\nPATH=/out\r\n");
    // The usual 0666 for new files without the bits of the mask 027 gives 0640.
    EXPECT_EQ(PathInfo(temp / "settings.ini")->permissions, 0640U);
    // The exact listing also shows that no temporary file stayed beside the target.
    EXPECT_EQ(test::ListFolder(temp.Path()), std::vector<std::string>{"settings.ini"});
}

TEST(WriteFileAtomically, ReplacesARegularFileKeepingItsPermissions)
{
    CTempFolder temp("tovra-fs");
    // The old text is longer than the new one, so writing over it without truncation would leave a
    // tail and fail the comparison below.
    test::WriteFile(temp / "f", "old content that is longer");
    // 0600 differs from what a common umask such as 022 would give a new file (0644), so finding
    // it again shows that it was taken over from the replaced file.
    ASSERT_EQ(::chmod((temp / "f").c_str(), 0600), 0);
    ASSERT_TRUE(WriteFileAtomically(temp / "f", "new").ok());
    EXPECT_EQ(test::ReadFile(temp / "f"), "new");
    EXPECT_EQ(PathInfo(temp / "f")->permissions, 0600U);

    AtomicFileOptions options;
    // Permissions given in the options win over those of the file being replaced, which are 0600
    // at this point.
    options.permissions = 0604;
    ASSERT_TRUE(WriteFileAtomically(temp / "f", "newer", options).ok());
    EXPECT_EQ(PathInfo(temp / "f")->permissions, 0604U);
    EXPECT_TRUE(TempNames(temp).empty());
}

TEST(WriteFileAtomically, WritesIntoTheCurrentFolderForABareName)
{
    CTempFolder temp("tovra-fs");
    // The current folder is state of the whole process. It is restored before the status is
    // checked, so a failed write cannot leave later tests running in a folder that is about to be
    // removed.
    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(temp.Path().c_str()), 0);
    const Status status = WriteFileAtomically("bare.txt", "x");
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_EQ(test::ReadFile(temp / "bare.txt"), "x");
}

TEST(WriteFileAtomically, FailsInAMissingFolderNamingIt)
{
    CTempFolder temp("tovra-fs");
    const Status status = WriteFileAtomically(temp / "no/such/f", "x");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.kind(), ErrorKind::NotFound);
    EXPECT_NE(status.reason().find(temp / "no/such"), std::string::npos) << status.reason();
}

// One kind of entry that the default policy must not replace, with the error expected for it. The
// label also becomes part of the test's name.
struct TargetRow
{
    const char* label;
    Entry entry; // what "out" is
    ErrorKind kind;
    FileKind left; // what "out" still is afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type; without it a failing row is printed as raw bytes.
void PrintTo(const TargetRow& row, std::ostream* os)
{
    *os << row.label;
}

// A link is refused for being a link, whatever it points to, so a file, a folder and a missing
// target all give SymbolicLink. The other kinds give NotRegularFile.
const TargetRow kTargetRows[] = {
    {  "LinkToFile",   Entry::LinkToFile,   ErrorKind::SymbolicLink, FileKind::SymbolicLink},
    {"DanglingLink", Entry::DanglingLink,   ErrorKind::SymbolicLink, FileKind::SymbolicLink},
    {"LinkToFolder", Entry::LinkToFolder,   ErrorKind::SymbolicLink, FileKind::SymbolicLink},
    {        "Fifo",         Entry::Fifo, ErrorKind::NotRegularFile,         FileKind::Fifo},
    {      "Folder",       Entry::Folder, ErrorKind::NotRegularFile,       FileKind::Folder},
};

class RefusedTarget : public testing::TestWithParam<TargetRow>
{
};

// Each kind is refused both when it is there from the start and when it appears while the new file
// is being written.
TEST_P(RefusedTarget, IsReportedAndLeftAsItWas)
{
    const TargetRow& row = GetParam();
    // The first pass makes the entry before Create, the second between Create and Commit, so both
    // calls have to look at the target.
    for (const bool bAppearsLater : {false, true})
    {
        SCOPED_TRACE(bAppearsLater ? "appears while writing" : "there from the start");
        CTempFolder temp("tovra-fs");
        if (!bAppearsLater)
            MakeEntry(temp, "out", row.entry);
        // Compared only in the first pass; in the second the entry itself is added after this
        // listing.
        const std::vector<std::string> before = test::ListFolder(temp.Path());

        Result<CAtomicFile> file = CAtomicFile::Create(temp / "out");
        Status status            = file.status();
        if (file.ok())
        {
            // Create may succeed only while the name is still free. An entry that was there from
            // the start has to be refused before any content is written.
            ASSERT_TRUE(bAppearsLater);
            ASSERT_TRUE(file->File().WriteAll("converted").ok());
            MakeEntry(temp, "out", row.entry);
            // Create saw no entry, so the refusal has to come from a fresh check during the
            // commit.
            status = file->Commit();
        }
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.kind(), row.kind) << status.reason();
        EXPECT_NE(status.reason().find(temp / "out"), std::string::npos) << status.reason();
        EXPECT_TRUE(TempNames(temp).empty());
        // Only the LinkToFile row makes this file. Its content would have changed if the write had
        // gone through the link.
        if (test::Exists(temp / "elsewhere"))
        {
            EXPECT_EQ(test::ReadFile(temp / "elsewhere"), "user's");
        }
        // Only the Folder row has this file; it shows that the folder was not emptied to make
        // room.
        if (test::Exists(temp / "out/inner"))
        {
            EXPECT_EQ(test::ReadFile(temp / "out/inner"), "user's");
        }
        // LinkInfo looks at the name itself. PathInfo would follow the link and report its target,
        // or fail for the dangling one.
        EXPECT_EQ(LinkInfo(temp / "out")->kind, row.left);
        if (!bAppearsLater)
        {
            EXPECT_EQ(test::ListFolder(temp.Path()), before);
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which limits what a label may hold.
INSTANTIATE_TEST_SUITE_P(Table, RefusedTarget, testing::ValuesIn(kTargetRows),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(AtomicFile, ReplaceAnythingReplacesALinkItselfNotItsTarget)
{
    CTempFolder temp("tovra-fs");
    test::WriteFile(temp / "elsewhere", "user's");
    // A relative link text is resolved from the folder of the link, so this points to the file
    // made just above.
    ASSERT_EQ(::symlink("elsewhere", (temp / "out").c_str()), 0);
    AtomicFileOptions options;
    options.replace = ReplacePolicy::ReplaceAnything;
    ASSERT_TRUE(WriteFileAtomically(temp / "out", "new", options).ok());
    EXPECT_EQ(LinkInfo(temp / "out")->kind, FileKind::Regular);
    EXPECT_EQ(test::ReadFile(temp / "out"), "new");
    // Had the link been followed, the new content would be here and "out" would still be a link.
    EXPECT_EQ(test::ReadFile(temp / "elsewhere"), "user's");
}

TEST(AtomicFile, NoReplaceRefusesAnyExistingTargetEvenOneThatAppearsLate)
{
    CTempFolder temp("tovra-fs");
    AtomicFileOptions options;
    options.replace = ReplacePolicy::NoReplace;

    test::WriteFile(temp / "early", "user's");
    // With NoReplace even a regular file, which the default policy replaces, is refused, and that
    // already at Create.
    EXPECT_EQ(CAtomicFile::Create(temp / "early", options).kind(), ErrorKind::Exists);

    Result<CAtomicFile> file = CAtomicFile::Create(temp / "late", options);
    ASSERT_TRUE(file.ok()) << file.reason();
    ASSERT_TRUE(file->File().WriteAll("ours").ok());
    // Plays another process that takes the name between Create and Commit. The commit must not
    // overwrite it, so a check made only in Create would not be enough.
    test::WriteFile(temp / "late", "theirs");
    const Status status = file->Commit();
    EXPECT_EQ(status.kind(), ErrorKind::Exists) << status.reason();
    EXPECT_EQ(test::ReadFile(temp / "late"), "theirs");
    EXPECT_EQ(test::ReadFile(temp / "early"), "user's");
    EXPECT_TRUE(TempNames(temp).empty());

    // The same options succeed when the name is free, so the refusals above come from the existing
    // targets.
    ASSERT_TRUE(WriteFileAtomically(temp / "fresh", "ours", options).ok());
    EXPECT_EQ(test::ReadFile(temp / "fresh"), "ours");
    EXPECT_TRUE(TempNames(temp).empty());
}

TEST(AtomicFile, AnUncommittedFileLeavesNothingBehind)
{
    CTempFolder temp("tovra-fs");
    test::WriteFile(temp / "out", "before");
    {
        Result<CAtomicFile> file = CAtomicFile::Create(temp / "out");
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file->File().WriteAll("half").ok());
        // Beside the target, recognisable and owned by this process.
        EXPECT_EQ(std::filesystem::path(file->TempPath()).parent_path(), temp.FsPath());
        // The name is the prefix, the pid of the owner and a dash, followed by a suffix. The stale
        // clean-up tested in FolderTest.cpp reads the pid from names of this form, so the two must
        // change together.
        EXPECT_EQ(std::filesystem::path(file->TempPath())
                      .filename()
                      .string()
                      .rfind(std::string(kTempFilePrefix) + std::to_string(::getpid()) + "-", 0),
                  0U)
            << file->TempPath();
        EXPECT_EQ(TempNames(temp).size(), 1U);
        EXPECT_EQ(test::ReadFile(temp / "out"), "before"); // nothing shows before the commit
    }
    // Leaving the scope without a commit ran the destructor, which removed the temporary file and
    // did not touch the target.
    EXPECT_TRUE(TempNames(temp).empty());
    EXPECT_EQ(test::ReadFile(temp / "out"), "before");

    Result<CAtomicFile> file = CAtomicFile::Create(temp / "out");
    ASSERT_TRUE(file.ok());
    // Discard removes the temporary file at once, not only in the destructor, and a later Commit
    // must fail because there is nothing left to put in place.
    file->Discard();
    EXPECT_TRUE(TempNames(temp).empty());
    EXPECT_FALSE(file->Commit().ok());
    EXPECT_EQ(test::ReadFile(temp / "out"), "before");
}

TEST(AtomicFile, AMovedFileIsRemovedOnceAndCommittedByItsNewOwner)
{
    CTempFolder temp("tovra-fs");
    Result<CAtomicFile> created = CAtomicFile::Create(temp / "out");
    ASSERT_TRUE(created.ok());
    // Ownership passes from the result to `file` and then to `other`; the content is written
    // between the two moves and must survive the second.
    CAtomicFile file = std::move(created.value());
    ASSERT_TRUE(file.File().WriteAll("moved").ok());
    {
        CAtomicFile other = std::move(file); // the moved-from object removes nothing
        ASSERT_TRUE(other.Commit().ok());
        EXPECT_TRUE(other.IsCommitted());
    }
    // `other` has been destroyed by now, so this also shows that a committed object does not
    // remove the file it put in place.
    EXPECT_EQ(test::ReadFile(temp / "out"), "moved");
    EXPECT_TRUE(TempNames(temp).empty());
}

TEST(AtomicFile, WorksThroughAStdioStream)
{
    CTempFolder temp("tovra-fs");
    Result<CAtomicFile> file = CAtomicFile::Create(temp / "archive.lzh");
    ASSERT_TRUE(file.ok());
    Result<StdioFile> stream = file->File().ToStdio("w+b");
    ASSERT_TRUE(stream.ok());
    ASSERT_GE(std::fputs("-lh5-", stream->get()), 0);
    // release() gives up ownership first, so the stream is not closed a second time by its owner.
    // fclose also writes out the buffered bytes, which have to be in the file before the commit.
    ASSERT_EQ(std::fclose(stream->release()), 0);
    // The stream is closed, yet the file stays locked and in place until the commit.
    EXPECT_EQ(TempNames(temp).size(), 1U);
    ASSERT_TRUE(file->Commit().ok());
    EXPECT_EQ(test::ReadFile(temp / "archive.lzh"), "-lh5-");
}

TEST(AtomicFile, AFullDiskIsNoSpaceAndLeavesTheOldFile)
{
    test::CTmpfsMount mount(64);
    // Mounting may not be possible where the tests run; the test is then skipped with the reason,
    // not failed.
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Why();
    test::WriteFile(mount / "qcv2_a.lzh", "old archive");
    // 256 KiB must not fit on the mount, so the write fails after part of the content has been
    // stored.
    const std::string big(256 * 1024, 'x');
    const Status status = WriteFileAtomically(mount / "qcv2_a.lzh", big);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.kind(), ErrorKind::NoSpace) << status.reason();
    EXPECT_NE(status.reason().find("No space left on device"), std::string::npos)
        << status.reason();
    EXPECT_EQ(test::ReadFile(mount / "qcv2_a.lzh"), "old archive");
    // The partial temporary file must be gone as well, otherwise it would go on filling the disk.
    EXPECT_EQ(test::ListFolder(mount.Path()), std::vector<std::string>{"qcv2_a.lzh"});
    Result<std::uint64_t> space = FreeSpace(mount.Path());
    ASSERT_TRUE(space.ok());
    EXPECT_GT(*space, 32U * 1024U); // the partial file's blocks are free again
}

TEST(AtomicFile, AReadOnlyFileSystemRefusesEvenRoot)
{
    // Root passes permission checks but cannot write to a read-only file system, so this case
    // gives the same result for every user.
    test::CTmpfsMount mount(64, true);
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Why();
    const Status status = WriteFileAtomically(mount / "f", "x");
    EXPECT_EQ(status.kind(), ErrorKind::AccessDenied) << status.reason();
    EXPECT_NE(status.reason().find(mount.Path()), std::string::npos) << status.reason();
    const Status writable = CheckFolderWritable(mount.Path());
    EXPECT_EQ(writable.kind(), ErrorKind::AccessDenied) << writable.reason();
}

} // namespace
} // namespace tovra::fs
