// Names of every kind a hostile or unlucky folder may hold, made on demand for the table tests.
#pragma once

#include "tovra/test/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tovra::fs
{

enum class Entry
{
    Nothing,
    RegularFile,  // "user's"
    LinkToFile,   // -> "elsewhere", a regular file holding "user's"
    DanglingLink, // -> "nowhere"
    Folder,       // holding "inner" ("user's")
    LinkToFolder, // -> "elsewhere-folder"
    Fifo,         // without a writer
    LinkToFifo,   // -> "elsewhere-fifo"
    LinkToDevice, // -> /dev/null
    BelowAFile,   // a link to "file/inner", where "file" is a regular file
};

// Makes `name` in the folder as `entry` says.
inline void MakeEntry(const test::CTempFolder& t, const std::string& name, Entry entry)
{
    const std::string path = t / name;
    switch (entry)
    {
    case Entry::Nothing:
        return;
    case Entry::RegularFile:
        test::WriteFile(path, "user's");
        return;
    case Entry::LinkToFile:
        test::WriteFile(t / "elsewhere", "user's");
        ASSERT_EQ(::symlink("elsewhere", path.c_str()), 0);
        return;
    case Entry::DanglingLink:
        ASSERT_EQ(::symlink("nowhere", path.c_str()), 0);
        return;
    case Entry::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        test::WriteFile(path + "/inner", "user's");
        return;
    case Entry::LinkToFolder:
        ASSERT_EQ(::mkdir((t / "elsewhere-folder").c_str(), 0700), 0);
        ASSERT_EQ(::symlink("elsewhere-folder", path.c_str()), 0);
        return;
    case Entry::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return;
    case Entry::LinkToFifo:
        ASSERT_EQ(::mkfifo((t / "elsewhere-fifo").c_str(), 0600), 0);
        ASSERT_EQ(::symlink("elsewhere-fifo", path.c_str()), 0);
        return;
    case Entry::LinkToDevice:
        ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
        return;
    case Entry::BelowAFile:
        test::WriteFile(t / "file", "");
        ASSERT_EQ(::symlink("file/inner", path.c_str()), 0);
        return;
    }
}

} // namespace tovra::fs
