// FileTypeTable and the look-ups by name and key.
#include "tovra/filetypes/FileTypes.h"

#include "tovra/text/Ascii.h"

#include <cstring>
#include <string_view>

namespace tovra
{

// Maps between file type indexes, keys and member names by way of one constant table, in which a
// row's position is the file type index. Look-ups by index read the row directly after a range
// check, while look-ups by name or key scan the rows and return the position of the match. Moving
// a row therefore renumbers its type, and ket5 must stay in row 2 to agree with kFileTypeKet5.
const FileTypeEntry FileTypeTable[kFileTypeCount] = {
    { "kis",  "vyn_kis.qx3",  "vyn_kis.qx2"},
    { "kyu",  "vyn_kyu.qx3",  "vyn_kyu.qx2"},
    {"ket5", "vyn_ket5.qx3", "vyn_ket5.qx2"},
    { "ket",  "vyn_ket.qx3",  "vyn_ket.qx2"},
    { "syu",  "vyn_syu.qx3",  "vyn_syu.qx2"},
    {"den1", "vyn_den1.qx3", "vyn_den1.qx2"},
    {"den2", "vyn_den2.qx3", "vyn_den2.qx2"},
    {"sei1", "vyn_sei1.qx3", "vyn_sei1.qx2"},
    {"sei2", "vyn_sei2.qx3", "vyn_sei2.qx2"},
    { "ods",  "vyn_ods.qx3",  "vyn_ods.qx2"},
    { "kod",  "vyn_kod.qx3",  "vyn_kod.qx2"},
    {"com1", "vyn_com1.qx3", "vyn_com1.qx2"},
    {"tok1", "vyn_tok1.qx3", "vyn_tok1.qx2"},
    {"tok2", "vyn_tok2.qx3", "vyn_tok2.qx2"},
    { "uma",  "vyn_uma.qx3",  "vyn_uma.qx2"},
};

const char* FileTypeKey(int nFileType)
{
    return IsFileType(nFileType) ? FileTypeTable[nFileType].pszKey : nullptr;
}

const char* MemberNameOf(int nFileType, Format format)
{
    if (!IsFileType(nFileType))
    {
        return nullptr;
    }
    const FileTypeEntry& entry = FileTypeTable[nFileType];
    // Every value but Qx3 falls to the QX2 name, so a third Format would need its own case here
    // and in FormatName.
    return format == Format::Qx3 ? entry.pszQx3Name : entry.pszQx2Name;
}

const char* FormatName(Format format)
{
    return format == Format::Qx3 ? "QX3" : "QX2";
}

int FindFileType(Format format, const char* pszPath)
{
    if (pszPath == nullptr)
    {
        return kNoFileType;
    }
    const std::string_view path(pszPath);
    for (int i = 0; i < kFileTypeCount; ++i)
    {
        // The extension is part of the comparison, so "old_VYN_KET5.QX3" matches row 2 and not
        // "vyn_ket.qx3" in row 3; no member name ends another, so row order cannot change the
        // result.
        if (text::EndsWithIgnoringCase(path, MemberNameOf(i, format)))
        {
            return i;
        }
    }
    return kNoFileType;
}

int FindFileTypeByKey(const char* pszKey)
{
    // A null key skips the loop and gives -1.
    for (int i = 0; pszKey != nullptr && i < kFileTypeCount; ++i)
    {
        // Whole keys are compared: "ket" passes over "ket5" in row 2 and returns 3.
        if (std::strcmp(FileTypeTable[i].pszKey, pszKey) == 0)
        {
            return i;
        }
    }
    return kNoFileType;
}

// Writes format only when it returns true; otherwise the caller's value stays as it was.
bool FindFormat(const char* pszPath, Format& format)
{
    if (pszPath == nullptr)
    {
        return false;
    }
    const std::string_view path(pszPath);
    if (text::EndsWithIgnoringCase(path, ".qx3"))
    {
        format = Format::Qx3;
        return true;
    }
    if (text::EndsWithIgnoringCase(path, ".qx2"))
    {
        format = Format::Qx2;
        return true;
    }
    return false;
}

bool HasConversion(int nFileType, Direction direction)
{
    // ket5 records have no QX3 counterpart to be rebuilt from QX2.
    return IsFileType(nFileType) && (direction == Direction::ToQx2 || nFileType != kFileTypeKet5);
}

} // namespace tovra
