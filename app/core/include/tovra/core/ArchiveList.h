// The archive list: which paths become rows, the row texts, the read operations the job and the
// settings use, and the archive queries (kind, members) made through the archiver.
//
// CArchiveList is the one store of rows; the dialog's list control only shows them. It tells the
// control about changes through IArchiveListObserver, and the control forwards the user's check
// and selection changes back through SetChecked and SetSelected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovra::lha
{
class IArchiver;
}

namespace tovra::core
{

// One row of the list.
struct ArchiveRow
{
    std::string name;     // column 0: base name and extension as they appear in the path
    std::string path;     // column 1: the path exactly as passed to AddArchive (the key)
    std::string sizeText; // column 2: FormatFileSize
    std::string timeText; // column 3: FormatFileTime
    bool checked = true;
    // The file the row stands for (device and inode), so the same archive is not listed twice
    // under two spellings of its path.
    std::uint64_t device = 0;
    std::uint64_t inode  = 0;
};

// What the list control implements to follow the rows.
class IArchiveListObserver
{
  public:
    virtual ~IArchiveListObserver() = default;
    // A row was appended at nIndex (always the last index).
    virtual void OnArchiveAppended(int nIndex, const ArchiveRow& row) = 0;
    // Every row was removed.
    virtual void OnArchiveListCleared() = 0;
    // Row nIndex was removed; the rows after it moved up by one.
    virtual void OnArchiveRemoved(int nIndex) = 0;
};

class CArchiveList
{
  public:
    CArchiveList() = default;
    // The observer, or null for none; it must outlive the list or be reset first.
    void SetObserver(IArchiveListObserver* pObserver) { m_pObserver = pObserver; }

    // Appends a checked row for strPath when its extension is ".lzh" (ASCII case ignored), its
    // status can be read and no row stands for the same file yet (same device and inode, however
    // the path is spelt). True when a row was added. The row keeps strPath as it was passed.
    bool AddArchive(const std::string& strPath);
    // Adds the archives of strInputPath: every entry (files and folders alike, hidden ones too)
    // whose name ends in ".lzh" ignoring ASCII case and whose GetArchiveKind is not 0, sorted by
    // name (ASCII letters compared without case, then byte by byte). The rows hold absolute paths:
    // strInputPath (used as the prefix of the pattern, normally ending in a separator) is made
    // absolute against the current folder, and an empty text means the current folder. Returns
    // the number of rows added.
    int ScanInputFolder(const std::string& strInputPath, lha::IArchiver& archiver);
    void ClearArchiveList();
    // Removes row nIndex (the selection moves with its row, and is gone with it). False when
    // there is no such row.
    bool RemoveArchive(int nIndex);

    [[nodiscard]] int GetArchiveCount() const;
    // Index of the selected row, -1 when none.
    [[nodiscard]] int GetSelectedArchive() const { return m_nSelected; }
    // Column 1 (path) or column 0 (name) of row nIndex; nIndex below 0 means the selected row;
    // empty text when there is no such row.
    [[nodiscard]] std::string GetArchivePath(int nIndex) const;
    [[nodiscard]] std::string GetArchiveName(int nIndex) const;
    // Empties paths, then appends the path of every checked row from index 0 upward; returns the
    // number appended.
    int GetCheckedArchivePaths(std::vector<std::string>& paths) const;

    // From the control: the user toggled a check box or changed the selection (-1: none). Indexes
    // out of range are ignored.
    void SetChecked(int nIndex, bool bChecked);
    void SetSelected(int nIndex);

    [[nodiscard]] const std::vector<ArchiveRow>& Rows() const { return m_rows; }

  private:
    std::vector<ArchiveRow> m_rows;
    int m_nSelected                   = -1;
    IArchiveListObserver* m_pObserver = nullptr;
};

// Size and last-modification time (seconds since 1970-01-01 00:00 UTC) of a file; false when its
// status cannot be read. Sizes are 64-bit: files of 2 GiB and more keep their real size.
bool GetFileSizeAndTime(const std::string& strPath, std::uint64_t& nSize, std::int64_t& nTime);

// "%d B" up to and including 1024 bytes, else "%d KB" of the size divided by 1024, truncated.
std::string FormatFileSize(std::uint64_t nSize);

// "%d/%02d/%02d %02d:%02d:%02d" of the local time (TZ rules of the machine); empty text when the
// time cannot be converted.
std::string FormatFileTime(std::int64_t nTime);

// The archiver the program's list and job work with (the project's own). The dialogs get it here,
// so that they reach the archiver only through the program's logic.
std::unique_ptr<lha::IArchiver> MakeProgramArchiver();

// 2 when the archive has a member matching "*.qx2", else 3 when it has one matching "*.qx3", else
// 0 (also when it cannot be opened). Each probe opens and closes the archive.
int GetArchiveKind(const std::string& strArchivePath, lha::IArchiver& archiver);

// Empties members, then appends every member name in archive order. Returns the number of names,
// 0 when the archive has none, -1 when it cannot be opened.
int ListArchiveMembers(const std::string& strArchivePath, std::vector<std::string>& members,
                       lha::IArchiver& archiver);

} // namespace tovra::core
