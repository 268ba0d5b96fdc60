// The settings file: the close sequence, and the INI file's behaviour. Where the file lies and
// the desktop default: SettingsPlacesPosixTest.cpp, SettingsPlacesWindowsTest.cpp.
#include <gtest/gtest.h>

#include <filesystem>

#include "tovra/core/ArchiveList.h"
#include "tovra/core/Settings.h"
#include "tovra/test/TestSupport.h"

namespace tovra::core
{
namespace
{

using CTempDir = tovra::test::CTempFolder;
using tovra::test::ReadFile;
using tovra::test::WriteFile;

// The line ending of a file the settings code makes: Windows programs write CR LF.
#if defined(_WIN32)
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

// A settings file of its own for each test, in a folder that the first write makes.
struct SettingsFixture : ::testing::Test
{
    CTempDir config;
    std::string iniPath = config / "tovra/tovra.ini";
    CTempDir archives;

    std::string Archive(const std::string& name)
    {
        const std::string path = archives / name;
        WriteFile(path, "x");
        return path;
    }
};

TEST_F(SettingsFixture, WithoutFileTheDefaultsApplyAndNothingIsCreated)
{
    CConverterSettings settings(iniPath);
    EXPECT_EQ(settings.LoadOutputPath(), GetDesktopPath());
    EXPECT_EQ(settings.m_strOutputPath, GetDesktopPath());
    EXPECT_EQ(settings.LoadCompressOption(), 1);
    EXPECT_EQ(settings.LoadInputPath(), "");
    EXPECT_FALSE(std::filesystem::exists(GetFolderOfPath(iniPath))); // reading creates nothing
}

TEST_F(SettingsFixture, FirstCloseWritesSectionsInCloseOrder)
{
    CArchiveList list;
    ASSERT_TRUE(list.AddArchive(Archive("a.lzh")));
    CConverterSettings settings(iniPath);
    settings.SaveOutputPath("/srv/out");
    settings.SaveInputPath(list);
    settings.SaveCompressOption(1);
    EXPECT_EQ(ReadFile(iniPath), "[OUTPUT]" + kEol + "PATH=/srv/out" + kEol + "[INPUT]" + kEol +
                                     "PATH=" + archives.Path() + "/" + kEol + "[OPTION]" + kEol +
                                     "COMPRESS=1" + kEol);

    CConverterSettings next(iniPath);
    EXPECT_EQ(next.LoadOutputPath(), "/srv/out");
    EXPECT_EQ(next.LoadCompressOption(), 1);
    EXPECT_EQ(next.LoadInputPath(), archives.Path() + "/");
}

TEST_F(SettingsFixture, EmptiedOutputFieldAndEmptyListKeepTheStoredValues)
{
    CArchiveList list;
    ASSERT_TRUE(list.AddArchive(Archive("a.lzh")));
    {
        CConverterSettings settings(iniPath);
        settings.SaveOutputPath("/srv/out");
        settings.SaveInputPath(list);
        settings.SaveCompressOption(1);
    }
    const std::string before = ReadFile(iniPath);
    CArchiveList empty;
    CConverterSettings settings(iniPath);
    settings.SaveOutputPath("");
    EXPECT_EQ(settings.m_strOutputPath, "");
    settings.SaveInputPath(empty);
    EXPECT_EQ(ReadFile(iniPath), before);
    EXPECT_EQ(CConverterSettings(iniPath).LoadOutputPath(), "/srv/out");
    EXPECT_EQ(CConverterSettings(iniPath).LoadInputPath(), archives.Path() + "/");
}

TEST_F(SettingsFixture, LastRowDecidesTheInputFolder)
{
    CTempDir other;
    WriteFile(other / "y.lzh", "y");
    CArchiveList list;
    ASSERT_TRUE(list.AddArchive(Archive("x.lzh")));
    ASSERT_TRUE(list.AddArchive(other / "y.lzh"));
    list.SetSelected(0);
    list.SetChecked(1, false);
    CConverterSettings settings(iniPath);
    settings.SaveInputPath(list);
    EXPECT_EQ(CConverterSettings(iniPath).LoadInputPath(), other.Path() + "/");
}

TEST_F(SettingsFixture, CompressOptionRoundTripsAndNonNumberReadsZero)
{
    CConverterSettings settings(iniPath);
    settings.SaveCompressOption(0);
    EXPECT_EQ(CConverterSettings(iniPath).LoadCompressOption(), 0);
    settings.SaveCompressOption(1);
    EXPECT_EQ(CConverterSettings(iniPath).LoadCompressOption(), 1);
    CIniFileStore store(iniPath);
    ASSERT_TRUE(store.WriteString("OPTION", "COMPRESS", "yes"));
    EXPECT_EQ(CConverterSettings(iniPath).LoadCompressOption(), 0);
    ASSERT_TRUE(store.WriteString("OPTION", "COMPRESS", ""));
    EXPECT_EQ(CConverterSettings(iniPath).LoadCompressOption(), 0);
    ASSERT_TRUE(store.WriteString("OPTION", "COMPRESS", " 7x"));
    EXPECT_EQ(CConverterSettings(iniPath).LoadCompressOption(), 7);
}

// Keys are replaced on their line, a new key joins the end of its section, a new section the end
// of the file; comments, other sections, line endings and odd lines stay as they were.
TEST_F(SettingsFixture, OtherContentOfTheFileIsKept)
{
    std::filesystem::create_directories(GetFolderOfPath(iniPath));
    WriteFile(iniPath, "; my notes\r\n[Window]\r\nx=10\r\n\r\n[output]\r\npath = /old/out\r\n"
                       "extra=%HOME%\\keep\r\n\r\n[OPTION]\r\nOther=1\r\ngarbage line\r\n");
    CIniFileStore store(iniPath);
    EXPECT_EQ(store.ReadString("OUTPUT", "PATH", "d"), "/old/out");
    EXPECT_EQ(store.ReadString("OUTPUT", "EXTRA", "d"), "%HOME%\\keep"); // nothing expanded
    ASSERT_TRUE(store.WriteString("OUTPUT", "PATH", "/new/out"));
    ASSERT_TRUE(store.WriteString("OPTION", "COMPRESS", "0"));
    ASSERT_TRUE(store.WriteString("INPUT", "PATH", "/in/"));
    EXPECT_EQ(ReadFile(iniPath),
              "; my notes\r\n[Window]\r\nx=10\r\n\r\n[output]\r\npath=/new/out\r\n"
              "extra=%HOME%\\keep\r\n\r\n[OPTION]\r\nOther=1\r\ngarbage line\r\nCOMPRESS=0\r\n"
              "[INPUT]\r\nPATH=/in/\r\n");
}

TEST_F(SettingsFixture, ValuesAreCutTo1023BytesAndKeepOneLine)
{
    CIniFileStore store(iniPath);
    const std::string longText(2000, 'a');
    ASSERT_TRUE(store.WriteString("OUTPUT", "PATH", longText));
    EXPECT_EQ(store.ReadString("OUTPUT", "PATH", ""), std::string(1023, 'a'));
    EXPECT_EQ(store.ReadString("INPUT", "PATH", longText), std::string(1023, 'a'));
    ASSERT_TRUE(store.WriteString("INPUT", "PATH", "/a\n[OPTION]\nCOMPRESS=0"));
    EXPECT_EQ(store.ReadString("INPUT", "PATH", ""), "/a");
    EXPECT_EQ(store.ReadInt("OPTION", "COMPRESS", 1), 1);
}

TEST_F(SettingsFixture, UnwritableFileFailsAndKeepsTheOldValue)
{
    CIniFileStore store(iniPath);
    ASSERT_TRUE(store.WriteString("OUTPUT", "PATH", "/first"));
    // A settings file whose folder cannot hold it (a file stands in the folder's place).
    WriteFile(config / "blocked", "");
    CIniFileStore blocked(config / "blocked/tovra.ini");
    EXPECT_FALSE(blocked.WriteString("OUTPUT", "PATH", "/second"));
    EXPECT_EQ(blocked.ReadString("OUTPUT", "PATH", "default"), "default");
    // A settings file that is a folder: the write fails, the old value stays readable elsewhere.
    std::filesystem::create_directories(config / "dir.ini");
    CIniFileStore folder(config / "dir.ini");
    EXPECT_FALSE(folder.WriteString("OUTPUT", "PATH", "/second"));
    EXPECT_EQ(store.ReadString("OUTPUT", "PATH", ""), "/first");
}

} // namespace
} // namespace tovra::core
