// Where the settings file lies and which folder is the desktop, on Linux: the XDG folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tovra/core/Settings.h"
#include "tovra/test/TestSupport.h"

namespace tovra::core
{
namespace
{

using CTempDir = tovra::test::CTempFolder;
using tovra::test::WriteFile;

// A home folder of its own for each test (each test runs in its own process).
struct XdgFixture : ::testing::Test
{
    CTempDir home;

    void SetUp() override
    {
        ::setenv("HOME", home.Path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
};

TEST_F(XdgFixture, IniPathFollowsXdgConfigHome)
{
    EXPECT_EQ(MakeIniPath("/usr/bin/tovra"), home.Path() + "/.config/tovra/tovra.ini");
    ::setenv("XDG_CONFIG_HOME", "/etc/xdg-here", 1);
    EXPECT_EQ(MakeIniPath("/opt/x/tovra-cli"), "/etc/xdg-here/tovra/tovra-cli.ini");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as XDG says
    EXPECT_EQ(MakeIniPath("/opt/x/prog.bin"), home.Path() + "/.config/tovra/prog.ini");
}

TEST_F(XdgFixture, FirstStartShowsTheDesktop)
{
    std::filesystem::create_directories(home / "Desktop");
    CConverterSettings settings(MakeIniPath("/usr/bin/tovra"));
    EXPECT_EQ(settings.LoadOutputPath(), home / "Desktop");
}

TEST_F(XdgFixture, DesktopComesFromUserDirsThenDesktopThenNothing)
{
    EXPECT_EQ(GetDesktopPath(), "");
    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(GetDesktopPath(), home / "Desktop");
    std::filesystem::create_directories(home / ".config");
    WriteFile(home / ".config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
              "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n");
    EXPECT_EQ(GetDesktopPath(), home / "デスクトップ");
    WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    EXPECT_EQ(GetDesktopPath(), "/srv/desk");
}

TEST(TemporaryFolder, AbsoluteTmpdirElseTmp)
{
    ::setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(GetTemporaryFolder(), "/var/tmp");
    ::setenv("TMPDIR", "relative", 1);
    EXPECT_EQ(GetTemporaryFolder(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(GetTemporaryFolder(), "/tmp");
}

} // namespace
} // namespace tovra::core
