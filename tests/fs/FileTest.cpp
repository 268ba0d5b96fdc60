// Opening regular files only, the same-file test, exclusive creation.
#include "tovra/fs/File.h"
#include "Entries.h"
#include "tovra/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tovra::fs
{
namespace
{

using test::CTempFolder;

// One entry and how opening it must end. `kind` is looked at only for rows that do not open, so
// ErrorKind::Other in the rest is a filler.
struct OpenRow
{
    const char* label;
    Entry entry; // what "x" is
    bool bOpens;
    ErrorKind kind;
};

void PrintTo(const OpenRow& row, std::ostream* os)
{
    *os << row.label;
}

// Without a writer, a blocking open of a FIFO would wait forever.
const OpenRow kOpenRows[] = {
    {      "RegularFile",  Entry::RegularFile,  true,          ErrorKind::Other},
    {       "LinkToFile",   Entry::LinkToFile,  true,          ErrorKind::Other},
    {          "Missing",      Entry::Nothing, false,       ErrorKind::NotFound},
    {     "DanglingLink", Entry::DanglingLink, false,       ErrorKind::NotFound},
    {           "Folder",       Entry::Folder, false, ErrorKind::NotRegularFile},
    {     "LinkToFolder", Entry::LinkToFolder, false, ErrorKind::NotRegularFile},
    {"FifoWithoutWriter",         Entry::Fifo, false, ErrorKind::NotRegularFile},
    {       "LinkToFifo",   Entry::LinkToFifo, false, ErrorKind::NotRegularFile},
    {     "LinkToDevice", Entry::LinkToDevice, false, ErrorKind::NotRegularFile},
    {       "BelowAFile",   Entry::BelowAFile, false,     ErrorKind::NotAFolder},
};

// Ties the table to the test below; each row runs as a test of its own.
class OpenRegular : public testing::TestWithParam<OpenRow>
{
};

TEST_P(OpenRegular, OpensOnlyRegularFilesAndNeverBlocks)
{
    const OpenRow& row = GetParam();
    CTempFolder temp("tovra-fs");
    MakeEntry(temp, "x", row.entry);
    Result<OpenedFile> opened = OpenRegularForReading(temp / "x");
    // The reason is asked for only when the opening failed, since a successful result has none to
    // show.
    ASSERT_EQ(opened.ok(), row.bOpens) << (opened.ok() ? "" : opened.reason());
    if (!row.bOpens)
    {
        EXPECT_EQ(opened.kind(), row.kind) << opened.reason();
        // The message must hold the path the caller gave, also where that path is a link and the
        // problem lies with its target.
        EXPECT_NE(opened.reason().find(temp / "x"), std::string::npos) << opened.reason();
        return;
    }
    EXPECT_EQ(opened->info.kind, FileKind::Regular);
    // "user's" has 6 bytes. For the LinkToFile row this is the size of the target, not of the
    // link, whose text "elsewhere" has 9.
    EXPECT_EQ(opened->info.size, 6U);
    // The descriptor is back in blocking mode and reads the content.
    char buffer[8]        = {};
    // The buffer holds 8 bytes, more than the 6 in the file, so the count returned, not the buffer
    // size, decides how long the string is.
    Result<std::size_t> n = opened->file.Read(buffer, sizeof buffer);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(buffer, *n), "user's");
}

INSTANTIATE_TEST_SUITE_P(Table, OpenRegular, testing::ValuesIn(kOpenRows),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(OpenRegular, NamesTheKindInTheReason)
{
    CTempFolder temp("tovra-fs");
    ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
    Result<OpenedFile> opened = OpenRegularForReading(temp / "pipe");
    ASSERT_FALSE(opened.ok());
    // The slash binds tighter than the plus, so the text is appended to the finished path and not
    // to the file name alone.
    EXPECT_EQ(opened.reason(), temp / "pipe" + " is a FIFO, not a regular file");
}

TEST(OpenRegular, EscapesControlBytesOfThePathInTheReason)
{
    CTempFolder temp("tovra-fs");
    // ESC followed by "[2J" clears the screen of a terminal, so a raw path in a message could wipe
    // the output. The file does not exist, which makes the call fail and put the path into its
    // reason.
    Result<OpenedFile> opened = OpenRegularForReading(temp / "a\x1b[2Jb");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.reason().find('\x1b'), std::string::npos);
    // The doubled backslash makes this the four visible characters \x1b instead of the single
    // byte.
    EXPECT_NE(opened.reason().find("a\\x1b[2Jb"), std::string::npos) << opened.reason();
}

TEST(ReadWholeFile, ReadsBinaryContentAndRefusesAFifo)
{
    CTempFolder temp("tovra-fs");
    // The length 5 is needed because a NUL follows the "a"; without it the string would end after
    // one byte. With the 200000 letters the file has 200005 bytes, which also exercises reading
    // beyond a small buffer.
    const std::string content = std::string("a\0\r\n\xff", 5) + std::string(200000, 'z');
    test::WriteFile(temp / "f", content);
    Result<std::string> read = ReadWholeFile(temp / "f");
    ASSERT_TRUE(read.ok()) << read.reason();
    EXPECT_EQ(*read, content);
    ASSERT_EQ(::mkfifo((temp / "p").c_str(), 0600), 0);
    // The FIFO has no writer, so the call has to refuse it instead of waiting for data.
    EXPECT_EQ(ReadWholeFile(temp / "p").kind(), ErrorKind::NotRegularFile);
}

TEST(IsSameFile, ComparesIdentityNotNames)
{
    CTempFolder temp("tovra-fs");
    test::WriteFile(temp / "a", "same");
    // Both files hold the same text, so a comparison by content or size would wrongly take them
    // for one file.
    test::WriteFile(temp / "b", "same");
    // A hard link is a second name for the same inode, while the soft link below is a file of its
    // own that has to be followed.
    ASSERT_EQ(::link((temp / "a").c_str(), (temp / "hard").c_str()), 0);
    ASSERT_EQ(::symlink("a", (temp / "soft").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (temp / "dangling").c_str()), 0);

    EXPECT_TRUE(IsSameFile(temp / "a", temp / "a"));
    EXPECT_TRUE(IsSameFile(temp / "a", temp / "hard"));
    EXPECT_TRUE(IsSameFile(temp / "soft", temp / "a"));
    EXPECT_TRUE(IsSameFile(temp / "a", temp.Path() + "/./a"));
    EXPECT_FALSE(IsSameFile(temp / "a", temp / "b")); // equal content, different files
    // Equal path strings are not enough: where no file can be reached, there is nothing to be the
    // same, and the answer is false. The dangling link below is the same case.
    EXPECT_FALSE(IsSameFile(temp / "missing", temp / "missing"));
    EXPECT_FALSE(IsSameFile(temp / "dangling", temp / "dangling"));

    // Opened through the link, the descriptor belongs to "a" itself, so it matches the hard link
    // and the plain name below.
    Result<OpenedFile> a    = OpenRegularForReading(temp / "soft");
    Result<OpenedFile> hard = OpenRegularForReading(temp / "hard");
    Result<OpenedFile> b    = OpenRegularForReading(temp / "b");
    ASSERT_TRUE(a.ok() && hard.ok() && b.ok());
    EXPECT_TRUE(IsSameFile(a->file, hard->file));
    EXPECT_FALSE(IsSameFile(a->file, b->file));
    EXPECT_TRUE(IsSameFile(a->file, temp / "a"));
    EXPECT_FALSE(IsSameFile(a->file, temp / "missing"));
    // A default-constructed CFile stands for no file and must compare as different, not fail.
    EXPECT_FALSE(IsSameFile(CFile(), a->file));
}

TEST(CreateExclusive, NeverOpensAnExistingNameNorFollowsALink)
{
    CTempFolder temp("tovra-fs");
    test::WriteFile(temp / "taken", "keep");
    // The link dangles on purpose: a plain creating open would follow it and make "elsewhere",
    // whereas an exclusive one fails on the link itself.
    ASSERT_EQ(::symlink("elsewhere", (temp / "link").c_str()), 0);

    EXPECT_EQ(CreateExclusive(temp / "taken").kind(), ErrorKind::Exists);
    EXPECT_EQ(test::ReadFile(temp / "taken"), "keep");
    EXPECT_EQ(CreateExclusive(temp / "link").kind(), ErrorKind::Exists);
    EXPECT_FALSE(test::Exists(temp / "elsewhere")); // the link's target was not created

    // The umask is fixed so that the permissions below can be foretold: 0666 without 022 is 0644.
    // It is restored before the first ASSERT that follows.
    const mode_t old   = ::umask(022);
    Result<CFile> file = CreateExclusive(temp / "new");
    ::umask(old);
    ASSERT_TRUE(file.ok()) << file.reason();
    ASSERT_TRUE(file->WriteAll("fresh").ok());
    ASSERT_TRUE(file->CloseChecked().ok());
    EXPECT_EQ(test::ReadFile(temp / "new"), "fresh");
    EXPECT_EQ(PathInfo(temp / "new")->permissions, 0644U);
}

TEST(FileInfo, LinkInfoSeesTheLinkAndPathInfoItsTarget)
{
    CTempFolder temp("tovra-fs");
    test::WriteFile(temp / "a", "12345");
    ASSERT_EQ(::symlink("a", (temp / "l").c_str()), 0);
    EXPECT_EQ(LinkInfo(temp / "l")->kind, FileKind::SymbolicLink);
    EXPECT_EQ(PathInfo(temp / "l")->kind, FileKind::Regular);
    // The 5 bytes are those of "12345"; the link itself would report 1, the length of its text
    // "a".
    EXPECT_EQ(PathInfo(temp / "l")->size, 5U);
    EXPECT_EQ(PathInfo(temp / "nothing").kind(), ErrorKind::NotFound);
}

TEST(RemoveFile, RemovesALinkNotItsTarget)
{
    CTempFolder temp("tovra-fs");
    test::WriteFile(temp / "a", "keep");
    ASSERT_EQ(::symlink("a", (temp / "l").c_str()), 0);
    ASSERT_TRUE(RemoveFile(temp / "l").ok());
    EXPECT_FALSE(test::Exists(temp / "l"));
    EXPECT_EQ(test::ReadFile(temp / "a"), "keep");
    // A missing file counts as success, so callers can repeat a removal without checking first.
    EXPECT_TRUE(RemoveFile(temp / "l").ok()); // already gone
}

TEST(ToStdio, HandsTheDescriptorToAStream)
{
    CTempFolder temp("tovra-fs");
    Result<CFile> file = CreateExclusive(temp / "s");
    ASSERT_TRUE(file.ok());
    Result<StdioFile> stream = file->ToStdio("w+b");
    ASSERT_TRUE(stream.ok()) << stream.reason();
    // The stream now owns the descriptor. If the CFile still held it, the descriptor would be
    // closed twice.
    EXPECT_FALSE(file->IsOpen());
    ASSERT_GE(std::fputs("via stdio", stream->get()), 0);
    // Closing the stream writes out its buffer; before that the file could still read as empty.
    stream->reset();
    EXPECT_EQ(test::ReadFile(temp / "s"), "via stdio");
}

TEST(CFile, ReadAtLeavesThePositionAndStopsAtTheEnd)
{
    CTempFolder temp("tovra-fs");
    test::WriteFile(temp / "f", "0123456789");
    Result<OpenedFile> opened = OpenRegularForReading(temp / "f");
    ASSERT_TRUE(opened.ok());
    char buffer[8]        = {};
    // Asks for 4 bytes from offset 3, which are the digits 3 to 6.
    Result<std::size_t> n = opened->file.ReadAt(buffer, 4, 3);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(buffer, *n), "3456");
    // Only 3 of the 10 bytes lie at or after offset 7, so a request for 8 gives a short count, not
    // an error.
    n = opened->file.ReadAt(buffer, 8, 7);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(buffer, *n), "789");
    // An offset beyond the end is no error either; it reads 0 bytes.
    n = opened->file.ReadAt(buffer, 8, 100);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, 0U);
    n = opened->file.Read(buffer, 2); // the position is still at the start
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(buffer, *n), "01");
}

TEST(CFile, SetModifiedTimeIsWhatPathInfoReports)
{
    CTempFolder temp("tovra-fs");
    Result<CFile> file = CreateExclusive(temp / "f");
    ASSERT_TRUE(file.ok());
    // A time long past cannot be mistaken for the one the file got when it was created.
    constexpr std::int64_t kWhen = 946684800; // 2000-01-01 00:00:00 UTC
    ASSERT_TRUE(file->SetModifiedTime(kWhen).ok());
    EXPECT_EQ(file->Info()->modifiedTime, kWhen);
    // The time is checked again after closing, because closing must not set it anew.
    ASSERT_TRUE(file->CloseChecked().ok());
    EXPECT_EQ(PathInfo(temp / "f")->modifiedTime, kWhen);
}

TEST(ErrnoText, GivesTheSystemsText)
{
    EXPECT_EQ(ErrnoText(ENOSPC), std::strerror(ENOSPC));
    EXPECT_EQ(KindOfErrno(ENOSPC), ErrorKind::NoSpace);
    // An exhausted quota is reported like a full disk, and a read-only file system like missing
    // permission, so callers need not know the errno values.
    EXPECT_EQ(KindOfErrno(EDQUOT), ErrorKind::NoSpace);
    EXPECT_EQ(KindOfErrno(EROFS), ErrorKind::AccessDenied);
    const Error error = SystemError("cannot write x", ENOSPC);
    // The reason joins the caller's text and the system's with a colon, while the raw errno stays
    // available in `code`.
    EXPECT_EQ(error.reason, std::string("cannot write x: ") + std::strerror(ENOSPC));
    EXPECT_EQ(error.code, ENOSPC);
}

} // namespace
} // namespace tovra::fs
