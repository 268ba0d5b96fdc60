// FileTypeTable and FindFileType.
#include "FileTypes.h"

#include <cstring>

namespace tovra
{

// Turns a path or a key into a row number of one constant table. Both lookups scan from row 0 and
// return the position itself, so moving a row changes its type's index, and ket5 must stay in row
// 2 to agree with kFileTypeKet5. Names and keys must be lower-case, since only the path's side is
// folded. Within a format no name is the tail of another, so at most one row matches a path.
const FileTypeEntry FileTypeTable[kFileTypeCount] = {
    { "kis",  "vyn_kis.qx3",  "vyn_kis.qx2",  kKisRecord},
    { "kyu",  "vyn_kyu.qx3",  "vyn_kyu.qx2",  kKyuRecord},
    {"ket5", "vyn_ket5.qx3", "vyn_ket5.qx2", kKet5Record},
    { "ket",  "vyn_ket.qx3",  "vyn_ket.qx2",  kKetRecord},
    { "syu",  "vyn_syu.qx3",  "vyn_syu.qx2",  kSyuRecord},
    {"den1", "vyn_den1.qx3", "vyn_den1.qx2", kDen1Record},
    {"den2", "vyn_den2.qx3", "vyn_den2.qx2", kDen2Record},
    {"sei1", "vyn_sei1.qx3", "vyn_sei1.qx2", kSei1Record},
    {"sei2", "vyn_sei2.qx3", "vyn_sei2.qx2", kSei2Record},
    { "ods",  "vyn_ods.qx3",  "vyn_ods.qx2",  kOdsRecord},
    { "kod",  "vyn_kod.qx3",  "vyn_kod.qx2",  kOdsRecord}, // kod has the ods layouts
    {"com1", "vyn_com1.qx3", "vyn_com1.qx2", kCom1Record},
    {"tok1", "vyn_tok1.qx3", "vyn_tok1.qx2", kTok1Record},
    {"tok2", "vyn_tok2.qx3", "vyn_tok2.qx2", kTok2Record},
    { "uma",  "vyn_uma.qx3",  "vyn_uma.qx2",  kUmaRecord},
};

namespace
{

// Independent of the locale; bytes outside A-Z, including negative char values, come back
// unchanged.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithIgnoringAsciiCase(const char* pszText, std::size_t nText, const char* pszTail)
{
    const std::size_t nTail = std::strlen(pszTail);
    // Without this test the unsigned difference below would wrap and pStart would point outside
    // the text.
    if (nText < nTail)
    {
        return false;
    }
    // For "old_VYN_UMA.QX3" (15 characters) and an 11-character name, the comparison starts at
    // offset 4.
    const char* pStart = pszText + (nText - nTail);
    for (std::size_t i = 0; i < nTail; ++i)
    {
        if (LowerAscii(pStart[i]) != pszTail[i]) // the names are lower-case already
        {
            return false;
        }
    }
    return true;
}

} // namespace

int FindFileType(Format format, const char* pszPath)
{
    if (pszPath == nullptr)
    {
        return kNoFileType;
    }
    const std::size_t nPath = std::strlen(pszPath);
    for (int i = 0; i < kFileTypeCount; ++i)
    {
        const FileTypeEntry& entry = FileTypeTable[i];
        // A path carrying the other format's name matches no row and gives kNoFileType.
        const char* pszName        = format == Format::Qx3 ? entry.pszQx3Name : entry.pszQx2Name;
        if (EndsWithIgnoringAsciiCase(pszPath, nPath, pszName))
        {
            return i;
        }
    }
    return kNoFileType;
}

int FindFileTypeByKey(const char* pszKey)
{
    // A null key ends the loop before strcmp could read it.
    for (int i = 0; pszKey != nullptr && i < kFileTypeCount; ++i)
    {
        if (std::strcmp(FileTypeTable[i].pszKey, pszKey) == 0)
        {
            return i;
        }
    }
    return kNoFileType;
}

} // namespace tovra
