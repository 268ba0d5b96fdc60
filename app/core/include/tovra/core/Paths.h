// Splitting paths the way the program composes them: plain texts, nothing normalised. The
// separator is "/"; on Windows "\" is one too, and a path may start with a drive ("D:").
#pragma once

#include <string>

namespace tovra::core
{

// A path split as the system's standard path split does it. folder keeps its trailing separator
// (and the drive, on Windows); ext is the last component's part from its last dot on (empty when
// it has none).
struct PathParts
{
    std::string folder; // "/data/" of "/data/sample.lzh" ("D:\data\" of "D:\data\sample.lzh");
                        // empty for a bare name
    std::string base;   // "sample"
    std::string ext;    // ".lzh"
};

PathParts SplitPath(const std::string& strPath);

// Drive followed by folder ("%s%s"): "/data/sample.lzh" gives "/data/", "D:\data\sample.lzh"
// gives "D:\data\"; a bare name gives empty text.
std::string GetFolderOfPath(const std::string& strPath);

// The system's folder for temporary files, without a trailing separator (unless it is a root):
// $TMPDIR when it is absolute, else /tmp; on Windows GetTempPathW (%TMP%, %TEMP%, ...) as UTF-8.
// Empty only when Windows cannot say.
std::string GetTemporaryFolder();

// Removes the file at strPath (UTF-8 on Windows, where the runtime's narrow remove() would read
// it in the ANSI code page). False when it cannot be removed or is not there.
bool RemovePath(const std::string& strPath);

} // namespace tovra::core
