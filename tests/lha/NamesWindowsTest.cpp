// Member names on Windows: they are Shift-JIS (CP932) bytes in the archive and Unicode on the
// disk. A second byte 0x5C belongs to its character and is no separator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::lha::test
{
namespace
{

namespace fs = std::filesystem;

// "表" is 0x95 0x5C in CP932 (U+8868), "ソ" 0x83 0x5C (U+30BD).
const std::string kHyouSjis  = "\x95\x5cvyn_uma.qx2";
const std::wstring kHyouWide = L"\u8868vyn_uma.qx2";
const std::string kSoSjis    = "\x83\x5c\x83\x74\x83\x67.qx2"; // ソフト.qx2
const std::wstring kSoWide   = L"\u30bd\u30d5\u30c8.qx2";

class WindowsNames : public testing::Test
{
  protected:
    CTempDir m_dir;
    std::unique_ptr<IArchiver> m_pArchiver = MakeArchiver();
};

TEST_F(WindowsNames, ShiftJisMembersBecomeUnicodeFilesInTheFolder)
{
    const std::string archive = m_dir / "sjis.lzh";
    MakeArchive(archive, {
                             {kHyouSjis, ToBytes("hyou")},
                             {  kSoSjis,   ToBytes("so")}
    });
    fs::create_directory(m_dir.Path() / "dest");
    ExtractRequest request;
    request.archive            = archive;
    request.folder             = (m_dir / "dest");
    const CommandResult result = m_pArchiver->Extract(request);
    ASSERT_EQ(result.code, 0) << result.output << result.error;
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / kHyouWide), ToBytes("hyou"));
    EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / kSoWide), ToBytes("so"));
    // Nothing else: no folder made of the first byte, nothing beside the folder.
    EXPECT_EQ(ListFolder(m_dir.Path() / "dest").size(), 2U);
    EXPECT_EQ(ListFolder(m_dir.Path()).size(), 2U); // sjis.lzh and dest
}

// A file the user names in Japanese goes into the archive under its Shift-JIS name, as the
// archivers of Japanese Windows store it, and comes back under its own name.
TEST_F(WindowsNames, UnicodeFilesArePackedUnderTheirShiftJisNames)
{
    const fs::path file = m_dir.Path() / kHyouWide;
    WriteFile(file, ToBytes("hyou"));
    PackRequest pack;
    pack.archive               = m_dir / "packed.lzh";
    pack.files                 = {file.u8string()};
    const CommandResult packed = m_pArchiver->Pack(pack);
    ASSERT_EQ(packed.code, 0) << packed.output << packed.error;
    const ListResult list = m_pArchiver->List(m_dir / "packed.lzh");
    ASSERT_EQ(list.members.size(), 1U);
    EXPECT_EQ(list.members[0].name, kHyouSjis);

    fs::create_directory(m_dir.Path() / "back");
    ExtractRequest request;
    request.archive = m_dir / "packed.lzh";
    request.folder  = m_dir / "back";
    ASSERT_EQ(m_pArchiver->Extract(request).code, 0);
    EXPECT_EQ(ReadFile(m_dir.Path() / "back" / kHyouWide), ToBytes("hyou"));
}

} // namespace
} // namespace tovra::lha::test
