// Where the settings file lies, which folder is the desktop and which the temporary folder, on
// Windows: beside a portable copy, in the roaming application data for an installed one, and the
// shell's own folders.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tovra/core/ArchiveList.h"
#include "tovra/core/Settings.h"
#include "tovra/test/TestSupport.h"

namespace tovra::core
{
namespace
{

namespace sfs  = std::filesystem;
using CTempDir = tovra::test::CTempFolder;
using tovra::test::WriteFile;

std::string Utf8(const std::wstring& text)
{
    return sfs::path(text).u8string();
}

std::wstring EnvironmentVariable(const wchar_t* name)
{
    std::wstring value(32768, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(n < value.size() ? n : 0);
    return value;
}

// Sets an environment variable for the test and puts the old value back afterwards.
class CScopedVariable
{
  public:
    CScopedVariable(const wchar_t* name, const std::wstring& value)
        : m_name(name), m_old(EnvironmentVariable(name)),
          m_bHad(::GetEnvironmentVariableW(name, nullptr, 0) != 0)
    {
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~CScopedVariable() { ::SetEnvironmentVariableW(m_name, m_bHad ? m_old.c_str() : nullptr); }
    CScopedVariable(const CScopedVariable&)            = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

  private:
    const wchar_t* m_name;
    std::wstring m_old;
    bool m_bHad;
};

// A file can really be made in `folder` (what the settings code must go by, whatever the
// folder's attributes say).
bool CanCreateFileIn(const std::string& folder)
{
    const sfs::path probe = sfs::u8path(folder) / "probe-of-the-test.tmp";
    HANDLE handle         = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}

TEST(SettingsPlaces, PortableCopyKeepsItsSettingsBesideTheProgram)
{
    const CTempDir folder;
    const std::string program = folder.Path() + "\\tovra.exe";
    EXPECT_EQ(MakeIniPath(program), folder.Path() + "\\tovra.ini");
    // The name follows the program file's name at run time.
    EXPECT_EQ(MakeIniPath(folder.Path() + "\\コンバータ.EXE"), folder.Path() + "\\コンバータ.ini");
    EXPECT_EQ(MakeIniPath(folder.Path() + "/tovra.exe"), folder.Path() + "/tovra.ini");
    // Deciding creates nothing but the settings file's own future place.
    EXPECT_TRUE(tovra::test::ListFolder(folder.FsPath()).empty());
}

TEST(SettingsPlaces, ReadOnlyAttributeDoesNotDecideARealFileDoes)
{
    // On Windows the read-only attribute of a folder does not stop files being made in it: only
    // a real file made there tells whether the copy is portable.
    const CTempDir folder;
    const sfs::path wide = sfs::u8path(folder.Path());
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    const bool bWritable     = CanCreateFileIn(folder.Path());
    const std::string result = MakeIniPath(folder.Path() + "\\tovra.exe");
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (bWritable)
        EXPECT_EQ(result, folder.Path() + "\\tovra.ini");
    else
        EXPECT_NE(result, folder.Path() + "\\tovra.ini");
}

// A program folder that cannot take a file: the settings go to %APPDATA%\tovra, whose folder the
// first write makes.
TEST(SettingsPlaces, InstalledCopyKeepsItsSettingsInRoamingAppData)
{
    const std::string appData = Utf8(EnvironmentVariable(L"APPDATA"));
    ASSERT_FALSE(appData.empty());
    const CTempDir folder;
    // A file stands where the program's folder would be, so nothing can be made "in" it.
    WriteFile(folder / "installed", "");
    // A name of its own, so that the real %APPDATA%\tovra of this machine is not touched.
    const std::string name    = "tovra-" + sfs::path(folder.Path()).filename().u8string();
    const std::string iniPath = MakeIniPath(folder.Path() + "\\installed\\" + name + ".exe");
    ASSERT_EQ(iniPath, appData + "\\tovra\\" + name + ".ini");
    EXPECT_TRUE(sfs::is_directory(sfs::u8path(appData)));

    const bool bHadFolder = sfs::exists(sfs::u8path(appData + "\\tovra"));
    {
        CConverterSettings settings(iniPath);
        settings.SaveCompressOption(0);
    }
    EXPECT_EQ(CConverterSettings(iniPath).LoadCompressOption(), 0);
    std::error_code error;
    sfs::remove(sfs::u8path(iniPath), error);
    if (!bHadFolder)
        sfs::remove(sfs::u8path(appData + "\\tovra"), error);
}

TEST(SettingsPlaces, DesktopIsTheShellsDesktopFolder)
{
    wchar_t desktop[MAX_PATH] = {};
    ASSERT_EQ(
        ::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop),
        S_OK);
    EXPECT_EQ(GetDesktopPath(), Utf8(desktop));
    EXPECT_EQ(CConverterSettings(CTempDir() / "none.ini").LoadOutputPath(), Utf8(desktop));
}

TEST(TemporaryFolder, IsTheSystemsTemporaryFolderNotTmpdir)
{
    const CTempDir base;
    const sfs::path folder = sfs::u8path(base.Path()) / L"一時フォルダ";
    sfs::create_directory(folder);
    const CScopedVariable tmp(L"TMP", folder.wstring());
    const CScopedVariable tmpdir(L"TMPDIR", L"C:\\not-this-one");
    EXPECT_EQ(GetTemporaryFolder(), folder.u8string());
    const CScopedVariable root(L"TMP", L"C:\\");
    EXPECT_EQ(GetTemporaryFolder(), "C:\\");
}

// A portable copy in a folder of a Japanese name: the settings file is found, written and read
// through its Unicode path.
TEST(SettingsPlaces, SettingsFileInAJapaneseFolder)
{
    const CTempDir base;
    const std::string folder = base.Path() + "\\設定";
    ASSERT_TRUE(sfs::create_directory(sfs::u8path(folder)));
    const std::string iniPath = MakeIniPath(folder + "\\tovra.exe");
    ASSERT_EQ(iniPath, folder + "\\tovra.ini");
    CConverterSettings settings(iniPath);
    settings.SaveOutputPath("D:\\out");
    settings.SaveCompressOption(0);
    EXPECT_TRUE(sfs::is_regular_file(sfs::u8path(iniPath)));
    EXPECT_EQ(CConverterSettings(iniPath).LoadOutputPath(), "D:\\out");
    EXPECT_EQ(CConverterSettings(iniPath).LoadCompressOption(), 0);
}

// The values in the file are in the system code page, as an earlier Windows program left them
// and as it reads them; what that code page cannot express stays UTF-8.
TEST(SettingsPlaces, ValuesStandInTheFileInTheSystemCodePage)
{
    std::string inCodePage; // "D:\Données" or "D:\出力" as the code page writes it
    std::string utf8;
    std::string beyond; // a text the code page cannot express
    if (::GetACP() == 1252)
    {
        inCodePage = "D:\\Donn\xe9"
                     "es";
        utf8       = "D:\\Données";
        beyond     = "D:\\出力";
    }
    else if (::GetACP() == 932)
    {
        inCodePage = "D:\\\x8f\x6f\x97\xcd";
        utf8       = "D:\\出力";
        beyond     = "D:\\Ελληνικά";
    }
    else
    {
        GTEST_SKIP() << "examples for code pages 1252 and 932 only, not " << ::GetACP();
    }
    const CTempDir config;
    const std::string iniPath = config / "tovra.ini";
    WriteFile(iniPath, "[OUTPUT]\r\nPATH=" + inCodePage + "\r\n");
    EXPECT_EQ(CConverterSettings(iniPath).LoadOutputPath(), utf8);

    CConverterSettings settings(iniPath);
    settings.SaveOutputPath(utf8);
    EXPECT_EQ(tovra::test::ReadFile(iniPath), "[OUTPUT]\r\nPATH=" + inCodePage + "\r\n");
    settings.SaveOutputPath(beyond);
    EXPECT_EQ(tovra::test::ReadFile(iniPath), "[OUTPUT]\r\nPATH=" + beyond + "\r\n");
    EXPECT_EQ(CConverterSettings(iniPath).LoadOutputPath(), beyond);
}

struct SplitCase
{
    const char* label;
    const char* path;
    const char* folder;
    const char* base;
    const char* ext;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.label;
}

class WindowsSplitPath : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(WindowsSplitPath, AsTheRuntimesPathSplit)
{
    const PathParts parts = SplitPath(GetParam().path);
    EXPECT_EQ(parts.folder, GetParam().folder);
    EXPECT_EQ(parts.base, GetParam().base);
    EXPECT_EQ(parts.ext, GetParam().ext);
    EXPECT_EQ(GetFolderOfPath(GetParam().path), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsSplitPath,
    ::testing::Values(SplitCase{"backslashes", "D:\\data\\sample.lzh", "D:\\data\\", "sample",
                                ".lzh"},
                      SplitCase{"slashes", "D:/data/sample.lzh", "D:/data/", "sample", ".lzh"},
                      SplitCase{"mixed", "D:\\data/x\\y.tar.lzh", "D:\\data/x\\", "y.tar", ".lzh"},
                      SplitCase{"driveOnly", "D:sample.lzh", "D:", "sample", ".lzh"},
                      SplitCase{"root", "D:\\sample.lzh", "D:\\", "sample", ".lzh"},
                      SplitCase{"unc", "\\\\host\\share\\a.lzh", "\\\\host\\share\\", "a", ".lzh"},
                      SplitCase{"bareName", "sample.lzh", "", "sample", ".lzh"},
                      SplitCase{"dotInFolder", "D:\\v1.2\\readme", "D:\\v1.2\\", "readme", ""},
                      SplitCase{"japanese", "D:\\データ\\表.lzh", "D:\\データ\\", "表", ".lzh"}),
    [](const auto& p) { return std::string(p.param.label); });

// The last row's folder with the Windows separators, as the dialog's list gives it.
TEST(SettingsPlaces, InputFolderOfABackslashPath)
{
    const CTempDir config;
    const CTempDir archives;
    const std::string archive = archives.Path() + "\\sample.lzh";
    WriteFile(sfs::u8path(archive), "x");
    CArchiveList list;
    ASSERT_TRUE(list.AddArchive(archive));
    CConverterSettings settings(config / "tovra.ini");
    settings.SaveInputPath(list);
    EXPECT_EQ(CConverterSettings(config / "tovra.ini").LoadInputPath(), archives.Path() + "\\");
}

} // namespace
} // namespace tovra::core
