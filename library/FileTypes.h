// The 15 file types of the family: their keys, their member names in both formats, and
// FindFileType, which tells the type from the name of the file that is read.
#ifndef TOVRA_LIBRARY_FILETYPES_H
#define TOVRA_LIBRARY_FILETYPES_H

#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"

#include <cstddef>

namespace tovra
{

// The file type index: 0-14 in this fixed order; -1 means "find it from the name".
constexpr int kFileTypeCount = 15;
constexpr int kNoFileType    = -1;
constexpr int kFileTypeKet5  = 2;

enum class Format
{
    Qx3,
    Qx2,
};

struct FileTypeEntry
{
    const char* pszKey;
    const char* pszQx3Name;
    const char* pszQx2Name;
    RecordLength record;
};

// FileTypeTable: one row per file type, in file type index order.
extern const FileTypeEntry FileTypeTable[kFileTypeCount];

// The type whose member name of the format ends the path (ASCII case ignored), or -1. Only the
// tail of the path is compared: a name with more characters in front of a member name matches it.
[[nodiscard]] int FindFileType(Format format, const char* pszPath);

// The index of a key ("uma"), exact and lower-case, or -1.
[[nodiscard]] int FindFileTypeByKey(const char* pszKey);

} // namespace tovra

#endif // TOVRA_LIBRARY_FILETYPES_H
