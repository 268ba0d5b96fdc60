// The archive list's rules: which paths become rows, their texts, the read operations, and the
// folder scan at start.
#include "tovra/core/ArchiveList.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "tovra/core/Paths.h"
#include "tovra/fs/File.h"
#include "tovra/lha/IArchiver.h"
#include "tovra/text/Ascii.h"

namespace tovra::core
{

namespace
{

using text::EndsWithIgnoringCase;
using text::StartsWithIgnoringCase;

// Bytes outside A to Z pass through unchanged, whatever the locale, so the bytes of a UTF-8 name
// stay intact.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The order of the scan: ASCII letters without case first, then the bytes, so "B.lzh" comes
// after "a.lzh" and before "c.lzh", and "A.lzh" before "a.lzh".
bool NameBefore(const std::string& a, const std::string& b)
{
    // The bytes are compared as unsigned char because plain char may be signed, which would put
    // UTF-8 bytes above 0x7F before the ASCII letters.
    const auto lessNoCase = [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lessNoCase))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lessNoCase))
        return false;
    // Reached only when the names are equal without case. The byte order then separates "A.lzh"
    // from "a.lzh", and identical names give false, as std::sort requires of its comparison.
    return a < b;
}

// strInputPath made absolute against the current folder, its trailing separator kept; the
// current folder with a separator for an empty text.
std::string AbsolutePrefix(const std::string& strInputPath)
{
    std::error_code ec;
    const std::filesystem::path base =
        strInputPath.empty() ? std::filesystem::current_path(ec)
                             : std::filesystem::absolute(std::filesystem::u8path(strInputPath), ec);
    if (ec)
        return strInputPath;
    // The normalisation works on the text alone: "/data/x/../in" becomes "/data/in" without a look
    // at the disk.
    std::string prefix = base.lexically_normal().u8string();
#if defined(_WIN32)
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    const char separator   = '\\'; // lexically_normal() writes the Windows separator
#else
    const auto isSeparator = [](char c) { return c == '/'; };
    const char separator   = '/';
#endif
    // A trailing separator decides what the scan means: "/data/in/" looks inside the folder in,
    // while "/data/in" matches names in /data that begin with "in".
    const bool bFolder = strInputPath.empty() || isSeparator(strInputPath.back());
    if (bFolder && (prefix.empty() || !isSeparator(prefix.back())))
        prefix += separator;
    return prefix;
}

} // namespace

// Appends a checked row, or returns false when the extension is not .lzh, the file's data cannot
// be read or the file already has a row. The archive is not opened here; ScanInputFolder tests the
// content before it calls this.
bool CArchiveList::AddArchive(const std::string& strPath)
{
    const PathParts parts = SplitPath(strPath);
    if (!text::EqualsIgnoringCase(parts.ext, ".lzh"))
        return false;
    // The file's identity through the file layer: on Windows the runtime's stat has no inode (it
    // is 0 for every file), the volume serial and file index tell files apart.
    const fs::Result<fs::FileInfo> info = fs::PathInfo(strPath);
    if (!info.ok())
        return false;
    const std::uint64_t nDevice = info->id.device;
    const std::uint64_t nInode  = info->id.index;
    for (const ArchiveRow& existing : m_rows)
    {
        // Compares the identity, not the path text, so a second spelling of the path or a hard
        // link to a listed file adds no row.
        if (existing.device == nDevice && existing.inode == nInode)
            return false;
    }
    const std::uint64_t nSize = info->size;
    const std::int64_t nTime  = info->modifiedTime;
    ArchiveRow row;
    row.name     = parts.base + parts.ext;
    row.path     = strPath;
    row.sizeText = FormatFileSize(nSize);
    row.timeText = FormatFileTime(nTime);
    row.checked  = true;
    row.device   = nDevice;
    row.inode    = nInode;
    m_rows.push_back(row);
    // Told after the append, so the index and the row are already valid. The row is passed from
    // inside m_rows, where a later append or removal can move it.
    if (m_pObserver)
        m_pObserver->OnArchiveAppended(GetArchiveCount() - 1, m_rows.back());
    return true;
}

// Returns the number of rows added, not of names matched; rows already in the list stay.
int CArchiveList::ScanInputFolder(const std::string& strInputPath, lha::IArchiver& archiver)
{
    // The pattern is the folder text immediately followed by "*.lzh"; the part of it after its
    // last separator is matched against the names of the folder before that separator.
    const std::string strPrefixPath = AbsolutePrefix(strInputPath);
    const std::string pattern       = strPrefixPath + "*.lzh";
    const PathParts parts           = SplitPath(pattern);
    // For "/data/in*.lzh" the base is "in*" and the prefix "in". The pattern always has its '*',
    // so the base is never empty and the subtraction cannot wrap.
    const std::string prefix        = parts.base.substr(0, parts.base.size() - 1); // before '*'
    const std::string folder        = parts.folder.empty() ? std::string(".") : parts.folder;

    std::vector<std::string> names;
    std::error_code ec;
    // With the error code overloads a missing or unreadable folder ends the loop instead of
    // throwing; names found before an error are still used.
    for (std::filesystem::directory_iterator it(std::filesystem::u8path(folder), ec), end;
         !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().u8string();
        // The length test keeps prefix and extension from sharing characters: with the prefix
        // "a.lz" the name "a.lzh" has 5 bytes, fewer than the 8 needed, and is refused.
        if (name.size() >= prefix.size() + 4 && StartsWithIgnoringCase(name, prefix) &&
            EndsWithIgnoringCase(name, ".lzh"))
            names.push_back(name);
    }
    // A directory is read in no fixed order; sorting makes the order of the rows repeatable.
    std::sort(names.begin(), names.end(), NameBefore);
    int nAdded = 0;
    for (const std::string& name : names)
    {
        const std::string path = parts.folder + name;
        // An archive without a .qx2 or .qx3 member, or one that cannot be opened, gets no row.
        if (GetArchiveKind(path, archiver) != 0 && AddArchive(path))
            ++nAdded;
    }
    return nAdded;
}

void CArchiveList::ClearArchiveList()
{
    m_rows.clear();
    m_nSelected = -1;
    if (m_pObserver)
        m_pObserver->OnArchiveListCleared();
}

// The observer gets the index the row had before it was erased.
bool CArchiveList::RemoveArchive(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetArchiveCount())
        return false;
    m_rows.erase(m_rows.begin() + nIndex);
    // The selection stays on the same row: with row 3 selected, removing row 1 makes it 2, and
    // removing row 3 itself leaves nothing selected.
    if (m_nSelected == nIndex)
        m_nSelected = -1;
    else if (m_nSelected > nIndex)
        --m_nSelected;
    if (m_pObserver)
        m_pObserver->OnArchiveRemoved(nIndex);
    return true;
}

int CArchiveList::GetArchiveCount() const
{
    return static_cast<int>(m_rows.size());
}

// A negative index stands for the selected row; with no selection, or an index past the end, the
// result is empty text.
std::string CArchiveList::GetArchivePath(int nIndex) const
{
    if (nIndex < 0)
        nIndex = GetSelectedArchive();
    if (nIndex < 0 || nIndex >= GetArchiveCount())
        return {};
    return m_rows[static_cast<std::size_t>(nIndex)].path;
}

std::string CArchiveList::GetArchiveName(int nIndex) const
{
    if (nIndex < 0)
        nIndex = GetSelectedArchive();
    if (nIndex < 0 || nIndex >= GetArchiveCount())
        return {};
    return m_rows[static_cast<std::size_t>(nIndex)].name;
}

// Replaces the content of paths with the checked rows' paths, in row order.
int CArchiveList::GetCheckedArchivePaths(std::vector<std::string>& paths) const
{
    paths.clear();
    for (int i = 0; i < GetArchiveCount(); ++i)
    {
        if (m_rows[static_cast<std::size_t>(i)].checked)
            paths.push_back(GetArchivePath(i));
    }
    return static_cast<int>(paths.size());
}

void CArchiveList::SetChecked(int nIndex, bool bChecked)
{
    if (nIndex >= 0 && nIndex < GetArchiveCount())
        m_rows[static_cast<std::size_t>(nIndex)].checked = bChecked;
}

// -1 clears the selection; other values out of range leave it as it was.
void CArchiveList::SetSelected(int nIndex)
{
    if (nIndex >= -1 && nIndex < GetArchiveCount())
        m_nSelected = nIndex;
}

// On failure nSize and nTime keep the values they had.
bool GetFileSizeAndTime(const std::string& strPath, std::uint64_t& nSize, std::int64_t& nTime)
{
    const fs::Result<fs::FileInfo> info = fs::PathInfo(strPath);
    if (!info.ok())
        return false;
    nSize = info->size;
    nTime = info->modifiedTime;
    return true;
}

std::string FormatFileSize(std::uint64_t nSize)
{
    char text[32];
    // Exactly 1024 still shows as "1024 B"; above that the division truncates, so 1025 and 2047
    // both show as "1 KB".
    if (nSize <= 1024)
        std::snprintf(text, sizeof text, "%" PRIu64 " B", nSize);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 " KB", nSize / 1024);
    return text;
}

std::string FormatFileTime(std::int64_t nTime)
{
    const auto t = static_cast<std::time_t>(nTime);
    std::tm local{};
#if defined(_WIN32)
    // The cast back detects a time that a narrower time_t cannot hold; such a time gives empty
    // text, as does a failed conversion.
    if (static_cast<std::int64_t>(t) != nTime || localtime_s(&local, &t) != 0)
        return {};
#else
    if (static_cast<std::int64_t>(t) != nTime || ::localtime_r(&t, &local) == nullptr)
        return {};
#endif
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as "2024/03".
    std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

namespace
{

// bOpened tells an archive that could not be opened from one without a matching member; both
// return false.
bool HasMember(const std::string& strArchivePath, const char* pattern, lha::IArchiver& archiver,
               bool& bOpened)
{
    const lha::ArchiveHandle handle = archiver.OpenArchive(strArchivePath);
    bOpened                         = handle != nullptr;
    if (!handle)
        return false;
    lha::CArchiveCloser closer(archiver, handle);
    lha::MemberInfo info;
    return archiver.FindFirst(handle, pattern, info) == 0;
}

} // namespace

std::unique_ptr<lha::IArchiver> MakeProgramArchiver()
{
    return lha::MakeArchiver();
}

// An archive holding both kinds counts as 2, since .qx2 is looked for first. 0 means neither kind
// or not openable.
int GetArchiveKind(const std::string& strArchivePath, lha::IArchiver& archiver)
{
    bool bOpened = false;
    if (HasMember(strArchivePath, "*.qx2", archiver, bOpened))
        return 2;
    // Spares a second attempt to open an archive that has just failed to open.
    if (!bOpened)
        return 0;
    if (HasMember(strArchivePath, "*.qx3", archiver, bOpened))
        return 3;
    return 0;
}

// Returns -1 when the archive cannot be opened and 0 when no member is found; the pack step relies
// on this difference to tell whether it adds to an existing archive.
int ListArchiveMembers(const std::string& strArchivePath, std::vector<std::string>& members,
                       lha::IArchiver& archiver)
{
    members.clear();
    const lha::ArchiveHandle handle = archiver.OpenArchive(strArchivePath);
    if (!handle)
        return -1;
    lha::CArchiveCloser closer(archiver, handle);
    lha::MemberInfo info;
    if (archiver.FindFirst(handle, "*.*", info) != 0)
        return 0;
    // FindFirst has already filled info, so the name is stored before FindNext overwrites it.
    // Repeated names are kept, in the order the archiver gives them.
    do
    {
        members.push_back(info.name);
    } while (archiver.FindNext(handle, info) == 0);
    return static_cast<int>(members.size());
}

} // namespace tovra::core
