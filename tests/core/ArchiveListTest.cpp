// The archive list's rules: which paths become rows, the row texts, the read operations and the
// folder scan.
#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "Recorders.h"
#include "tovra/core/ArchiveList.h"
#include "tovra/test/TestSupport.h"

namespace tovra::core
{
namespace
{

using testing::CRecordingArchiver;
using CTempDir = tovra::test::CTempFolder;
using testing::Log;
using tovra::test::WriteFile;

struct SizeCase
{
    const char* label;
    std::uint64_t size;
    const char* text;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.label;
}

class FileSizeText : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(FileSizeText, Format)
{
    EXPECT_EQ(FormatFileSize(GetParam().size), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FileSizeText,
    ::testing::Values(SizeCase{"empty", 0, "0 B"}, SizeCase{"limit", 1024, "1024 B"},
                      SizeCase{"aboveLimit", 1025, "1 KB"}, SizeCase{"truncated", 2047, "1 KB"},
                      SizeCase{"two", 2048, "2 KB"}, SizeCase{"mebibyte", 1048576, "1024 KB"},
                      SizeCase{"twoGiB", 2147483648ull, "2097152 KB"},
                      SizeCase{"fiveGiB", 5368709120ull, "5242880 KB"}),
    [](const auto& p) { return std::string(p.param.label); });

// The time zone of the process, in the TZ form both C runtimes read ("JST-9": UTC+9).
void SetTimeZone(const char* tz)
{
#if defined(_WIN32)
    ::_putenv_s("TZ", tz);
    ::_tzset();
#else
    ::setenv("TZ", tz, 1);
    ::tzset();
#endif
}

TEST(FileTimeText, LocalTimeOfTheMachine)
{
    SetTimeZone("JST-9");
    // 2007-01-05 00:03:07 UTC is 09:03:07 in UTC+9.
    EXPECT_EQ(FormatFileTime(1167955387), "2007/01/05 09:03:07");
    SetTimeZone("UTC0");
    EXPECT_EQ(FormatFileTime(1167955387), "2007/01/05 00:03:07");
    EXPECT_EQ(FormatFileTime(0), "1970/01/01 00:00:00");
}

struct ListFixture : ::testing::Test, IArchiveListObserver
{
    CTempDir dir;
    CArchiveList list;
    Log events;

    void SetUp() override { list.SetObserver(this); }
    void OnArchiveAppended(int nIndex, const ArchiveRow& row) override
    {
        events.push_back(std::to_string(nIndex) + " " + row.name + " " + row.sizeText);
    }
    void OnArchiveListCleared() override { events.push_back("cleared"); }
    void OnArchiveRemoved(int nIndex) override
    {
        events.push_back("removed " + std::to_string(nIndex));
    }
    std::string File(const std::string& name, std::size_t size = 1)
    {
        WriteFile(dir / name, std::string(size, 'x'));
        return dir / name;
    }
};

TEST_F(ListFixture, OnlyReadableLzhPathsQualify)
{
    EXPECT_TRUE(list.AddArchive(File("a.lzh", 1025)));
    EXPECT_FALSE(list.AddArchive(File("b.txt")));
    EXPECT_TRUE(list.AddArchive(File("C.LZH", 1024)));
    EXPECT_TRUE(list.AddArchive(File("d.Lzh", 0)));
    EXPECT_FALSE(list.AddArchive(File("e.lzh1")));
    EXPECT_FALSE(list.AddArchive(File("f.lzh.bak")));
    EXPECT_FALSE(list.AddArchive(File("lzh")));
    EXPECT_FALSE(list.AddArchive(dir / "missing.lzh"));
    std::filesystem::create_directory(dir.FsPath() / "folder.lzh"); // not tested for being a file
    EXPECT_TRUE(list.AddArchive(dir / "folder.lzh"));

    EXPECT_EQ(events, Log({"0 a.lzh 1 KB", "1 C.LZH 1024 B", "2 d.Lzh 0 B",
                           "3 folder.lzh " + list.Rows()[3].sizeText}));
    ASSERT_EQ(list.GetArchiveCount(), 4);
    EXPECT_EQ(list.Rows()[1].path, dir / "C.LZH");
    EXPECT_TRUE(list.Rows()[1].checked);
    EXPECT_FALSE(list.Rows()[1].timeText.empty());
}

// The same file is listed once, however its path is spelt: again, through "..", through a hard
// link (or a symbolic link: SameArchiveThroughASymbolicLinkIsNotAddedTwice). A different file of
// the same name is a row of its own, and so is a second archive of the same folder.
TEST_F(ListFixture, SameArchiveIsNotAddedTwice)
{
    const std::string path = File("a.lzh");
    std::filesystem::create_directory(dir.FsPath() / "sub");
    std::filesystem::create_hard_link(path, dir.FsPath() / "sub/hard.lzh");
    WriteFile(dir / "sub/a.lzh", "other");
    EXPECT_TRUE(list.AddArchive(path));
    EXPECT_FALSE(list.AddArchive(path));
    EXPECT_FALSE(list.AddArchive(dir / "sub/../a.lzh"));
    EXPECT_FALSE(list.AddArchive(dir / "sub/hard.lzh"));
    EXPECT_TRUE(list.AddArchive(dir / "sub/a.lzh"));
    EXPECT_EQ(list.GetArchiveCount(), 2);
    // Once removed, it can come back.
    ASSERT_TRUE(list.RemoveArchive(0));
    EXPECT_TRUE(list.AddArchive(path));
    EXPECT_EQ(events, Log({"0 a.lzh 1 B", "1 a.lzh 5 B", "removed 0", "1 a.lzh 1 B"}));
}

TEST_F(ListFixture, SameArchiveThroughASymbolicLinkIsNotAddedTwice)
{
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need a privilege on Windows that test programs do not have";
#else
    const std::string path = File("a.lzh");
    std::filesystem::create_symlink(path, dir / "link.lzh");
    EXPECT_TRUE(list.AddArchive(path));
    EXPECT_FALSE(list.AddArchive(dir / "link.lzh"));
    EXPECT_TRUE(list.AddArchive(File("b.lzh")));
    EXPECT_EQ(list.GetArchiveCount(), 2);
#endif
}

// Removing a row: the rows after it move up, the selection follows its row or is gone with it.
TEST_F(ListFixture, RemoveKeepsOrderAndSelection)
{
    for (const char* name : {"a.lzh", "b.lzh", "c.lzh", "d.lzh"})
        list.AddArchive(File(name));
    list.SetSelected(2);
    EXPECT_FALSE(list.RemoveArchive(4));
    EXPECT_FALSE(list.RemoveArchive(-1));
    ASSERT_TRUE(list.RemoveArchive(0));
    EXPECT_EQ(list.GetSelectedArchive(), 1) << "moved up with its row";
    EXPECT_EQ(list.GetArchiveName(-1), "c.lzh");
    ASSERT_TRUE(list.RemoveArchive(1));
    EXPECT_EQ(list.GetSelectedArchive(), -1) << "gone with its row";
    std::vector<std::string> paths;
    list.GetCheckedArchivePaths(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{dir / "b.lzh", dir / "d.lzh"}));
    EXPECT_EQ(events.back(), "removed 1");
}

TEST_F(ListFixture, PathAndNameFollowTheIndexRule)
{
    list.AddArchive(File("a.lzh"));
    list.AddArchive(File("b.lzh"));
    EXPECT_EQ(list.GetSelectedArchive(), -1);
    EXPECT_EQ(list.GetArchivePath(-1), "");
    EXPECT_EQ(list.GetArchiveName(-1), "");
    EXPECT_EQ(list.GetArchivePath(1), dir / "b.lzh");
    EXPECT_EQ(list.GetArchivePath(2), "");
    list.SetSelected(1);
    EXPECT_EQ(list.GetArchivePath(-1), dir / "b.lzh");
    EXPECT_EQ(list.GetArchiveName(-1), "b.lzh");
    list.ClearArchiveList();
    EXPECT_EQ(list.GetArchiveCount(), 0);
    EXPECT_EQ(list.GetSelectedArchive(), -1);
    EXPECT_EQ(events.back(), "cleared");
}

TEST_F(ListFixture, CheckedPathsInListOrder)
{
    std::vector<std::string> paths = {"stale"};
    EXPECT_EQ(list.GetCheckedArchivePaths(paths), 0);
    EXPECT_TRUE(paths.empty());
    list.AddArchive(File("a.lzh"));
    list.AddArchive(File("b.lzh"));
    list.AddArchive(File("c.lzh"));
    list.SetChecked(1, false);
    list.SetChecked(7, false); // out of range: ignored
    EXPECT_EQ(list.GetCheckedArchivePaths(paths), 2);
    EXPECT_EQ(paths, (std::vector<std::string>{dir / "a.lzh", dir / "c.lzh"}));
}

TEST_F(ListFixture, LargeFilesShowTheirRealSize)
{
    const std::string path = File("big.lzh", 0);
    // Sparse where the file system allows it (Linux, Wine): takes no room.
    std::filesystem::resize_file(std::filesystem::u8path(path), 3ULL << 30);
    std::uint64_t size = 0;
    std::int64_t time  = 0;
    ASSERT_TRUE(GetFileSizeAndTime(path, size, time));
    EXPECT_EQ(size, 3ull << 30);
    ASSERT_TRUE(list.AddArchive(path));
    EXPECT_EQ(list.Rows()[0].sizeText, "3145728 KB");
}

// The scan lists archives of either format sorted by name (case of ASCII letters ignored, then
// bytes), files and folders alike, matched ignoring case; archives of neither format and
// unreadable ones are left out.
TEST_F(ListFixture, ScanFiltersByContentInNameOrder)
{
    Log log;
    CRecordingArchiver archiver(log);
    // The folder text as the dialog keeps it, ending in the system's separator.
    const std::string prefix =
        dir.Path() + std::string(1, static_cast<char>(std::filesystem::path::preferred_separator));
#if defined(_WIN32)
    // Windows file names ignore case: B.lzh and b.lzh would be one file.
    const char* const b = "b_.lzh";
#else
    const char* const b = "b.lzh";
#endif
    // Made in an order that is neither the sorted one nor its reverse.
    for (const char* name : {"m.lzh", "qx3.lzh", "B.lzh", "qx2.LZH", "neither.lzh", "broken.lzh",
                             "other.txt", ".hidden.lzh", "a.lzh", b})
        File(name);
    std::filesystem::create_directory(dir.FsPath() / "folder.lzh");
    for (const char* name : {"m.lzh", "B.lzh", "a.lzh", b, "qx3.lzh"})
        archiver.archives[prefix + name] = {"vyn_uma.qx3"};
    archiver.archives[prefix + "qx2.LZH"]     = {"readme", "vyn_uma.qx2"};
    archiver.archives[prefix + "neither.lzh"] = {"readme.txt"};
    archiver.archives[prefix + ".hidden.lzh"] = {"vyn_kis.qx2"};
    archiver.archives[prefix + "folder.lzh"]  = {"vyn_kis.qx3"};

    EXPECT_EQ(list.ScanInputFolder(prefix, archiver), 8);
    std::vector<std::string> paths;
    list.GetCheckedArchivePaths(paths);
    std::vector<std::string> expected;
    for (const char* name :
         {".hidden.lzh", "a.lzh", "B.lzh", b, "folder.lzh", "m.lzh", "qx2.LZH", "qx3.lzh"})
        expected.push_back(prefix + name);
    EXPECT_EQ(paths, expected);
}

TEST_F(ListFixture, ScanOfAMissingFolderAddsNothing)
{
    Log log;
    CRecordingArchiver archiver(log);
    EXPECT_EQ(list.ScanInputFolder(dir / "nowhere/", archiver), 0);
    EXPECT_TRUE(log.empty());
}

// An empty or relative folder text is taken against the current folder; the rows hold absolute
// paths, so the job and the settings find the archives from wherever they look.
TEST_F(ListFixture, ScanOfARelativeFolderStoresAbsolutePaths)
{
    Log log;
    CRecordingArchiver archiver(log);
    File("here.lzh");
    std::filesystem::create_directory(dir.FsPath() / "in");
    File("in/there.lzh");
    // The absolute paths are written with the system's own separator.
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string root = std::filesystem::canonical(dir.FsPath()).u8string();
    archiver.archives[root + sep + "here.lzh"]               = {"vyn_uma.qx2"};
    archiver.archives[root + sep + "in" + sep + "there.lzh"] = {"vyn_uma.qx2"};
    const std::filesystem::path old                          = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::u8path(root));
    const int nEmpty    = list.ScanInputFolder("", archiver);
    const int nRelative = list.ScanInputFolder("./in/", archiver);
    std::filesystem::current_path(old);
    EXPECT_EQ(nEmpty, 1);
    EXPECT_EQ(nRelative, 1);
    EXPECT_EQ(list.GetArchivePath(0), root + sep + "here.lzh");
    EXPECT_EQ(list.GetArchivePath(1), root + sep + "in" + sep + "there.lzh");
}

TEST(ArchiveKind, ProbesQx2FirstThenQx3)
{
    Log log;
    CRecordingArchiver archiver(log);
    archiver.archives["/a/both.lzh"] = {"vyn_kis.qx3", "vyn_uma.qx2"};
    archiver.archives["/a/qx3.lzh"]  = {"vyn_kis.qx3"};
    archiver.archives["/a/none.lzh"] = {"readme.txt"};
    EXPECT_EQ(GetArchiveKind("/a/both.lzh", archiver), 2);
    EXPECT_EQ(log,
              Log({"OpenArchive /a/both.lzh", "FindFirst *.qx2 -> vyn_uma.qx2", "CloseArchive"}));
    log.clear();
    EXPECT_EQ(GetArchiveKind("/a/qx3.lzh", archiver), 3);
    EXPECT_EQ(log,
              Log({"OpenArchive /a/qx3.lzh", "FindFirst *.qx2 -> none", "CloseArchive",
                   "OpenArchive /a/qx3.lzh", "FindFirst *.qx3 -> vyn_kis.qx3", "CloseArchive"}));
    EXPECT_EQ(GetArchiveKind("/a/none.lzh", archiver), 0);
    log.clear();
    EXPECT_EQ(GetArchiveKind("/a/missing.lzh", archiver), 0);
    EXPECT_EQ(log, Log({"OpenArchive /a/missing.lzh -> null"}));
}

TEST(ArchiveMembers, ListInStoredOrder)
{
    Log log;
    CRecordingArchiver archiver(log);
    archiver.archives["/a/x.lzh"]    = {"vyn_uma.qx2", "vyn_kis.qx2"};
    archiver.archives["/a/e.lzh"]    = {};
    std::vector<std::string> members = {"stale"};
    EXPECT_EQ(ListArchiveMembers("/a/x.lzh", members, archiver), 2);
    EXPECT_EQ(members, (std::vector<std::string>{"vyn_uma.qx2", "vyn_kis.qx2"}));
    EXPECT_EQ(ListArchiveMembers("/a/e.lzh", members, archiver), 0);
    EXPECT_TRUE(members.empty());
    members = {"stale"};
    EXPECT_EQ(ListArchiveMembers("/a/missing.lzh", members, archiver), -1);
    EXPECT_TRUE(members.empty());
    // Every open was closed.
    EXPECT_EQ(std::count(log.begin(), log.end(), "CloseArchive"), 2);
}

} // namespace
} // namespace tovra::core
