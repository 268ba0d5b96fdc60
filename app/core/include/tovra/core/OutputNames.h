// The names the job gives its outputs: the direction from a member's name, the converted file's
// name, and the output archive's name.
#pragma once

#include <string>

namespace tovra::core
{

// 0 when the name contains ".qx3" (to QX2), else 1 when it contains ".qx2" (to QX3), else -1.
// Bytes are compared exactly.
int DirectionFromName(const std::string& strName);

// Every ".qx2" replaced by ".qx3" for a nonzero direction, every ".qx3" by ".qx2" for 0.
std::string MakeOutputName(const std::string& strName, int nDirection);

// strOutputFolder + "/qcv" + digit + "_" + base + ".lzh": base is the archive's base name with
// every "qx3_" removed, and digit is "3" when one was removed, else "2".
std::string MakeOutputArchiveName(const std::string& strOutputFolder,
                                  const std::string& strArchivePath);

} // namespace tovra::core
