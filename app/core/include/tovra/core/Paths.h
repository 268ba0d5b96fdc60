// Splitting paths the way the program composes them: plain texts, separator "/", nothing
// normalised.
#pragma once

#include <string>

namespace tovra::core
{

// A path split as the system's standard path split does it. folder keeps its trailing separator;
// ext is the last component's part from its last dot on (empty when it has none).
struct PathParts
{
    std::string folder; // "/data/" of "/data/sample.lzh"; empty for a bare name
    std::string base;   // "sample"
    std::string ext;    // ".lzh"
};

PathParts SplitPath(const std::string& strPath);

// Drive followed by folder ("%s%s"): "/data/sample.lzh" gives "/data/"; a bare name gives empty
// text.
std::string GetFolderOfPath(const std::string& strPath);

} // namespace tovra::core
