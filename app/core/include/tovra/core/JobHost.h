// What the conversion job needs of the program around it (the main dialog or the command line),
// and the host whose file operations are the real ones.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tovra/core/JobReport.h"

// On Windows <mutex> brings in windows.h, whose DeleteFile macro would rename the member below
// (DeleteFileA or DeleteFileW, as UNICODE is set or not in the including file).
#if defined(_WIN32)
#undef DeleteFile
#endif

namespace tovra::core
{

class CProgressRun;
class IProgressView;

// The one message the job shows, and its caption.
extern const char* const kNoOutputFolderText;    // "出力先を指定してください"
extern const char* const kNoOutputFolderCaption; // "確認"

// The job's services. With more than one job thread (JobOptions::nJobs) the file operations and
// ShouldStop are called from several threads at once; the job itself serialises OnArchiveBegin,
// OnArchiveDone and every call of the progress view.
class IJobHost
{
  public:
    virtual ~IJobHost() = default;
    // The checked archives in list order (GetCheckedArchivePaths); returns their number.
    virtual int GetCheckedArchivePaths(std::vector<std::string>& paths) = 0;
    // The output folder text (edit 1005), used unchanged.
    virtual std::string GetOutputFolderText() = 0;
    // The archive option (check box 1006); nonzero means on.
    virtual int GetArchiveOption() = 0;
    // An information message with one OK button.
    virtual void ShowMessageBox(const std::string& strText, const std::string& strCaption) = 0;
    // Runs the progress window of one archive modally over run (calls its OnInitDialog, then its
    // OnTimer) and returns when the run has ended its dialog.
    virtual void RunProgressDialog(CProgressRun& run) = 0;
    // Deletes one file; false when it could not be deleted.
    virtual bool DeleteFile(const std::string& strPath) = 0;

    // Checks, before the first archive, that the output folder exists, is a folder and can be
    // written. Returns the failure (None when it is usable).
    virtual FileFailure CheckOutputFolder(const std::string& strFolder) = 0;
    // Removes from the folder what earlier runs that were killed left behind (private folders
    // and temporary files whose owner is provably gone). "" is the current folder.
    virtual void RemoveStaleFiles(const std::string& strFolder) = 0;
    // Makes a fresh private folder inside strNearFolder ("" = the current folder), or, when that
    // fails and bElsewhereToo, in the system's temporary folder. Returns its path without a
    // trailing separator, or empty text with failure set.
    virtual std::string MakePrivateFolder(const std::string& strNearFolder, bool bElsewhereToo,
                                          FileFailure& failure) = 0;
    // Removes a private folder and everything left in it.
    virtual void RemovePrivateFolder(const std::string& strFolder) = 0;
    // Takes the lock of an output archive (a lock file beside it) without waiting; false with
    // failure (Busy: another run holds it).
    virtual bool LockOutputArchive(const std::string& strArchive, FileFailure& failure) = 0;
    // Lets the lock of LockOutputArchive go.
    virtual void UnlockOutputArchive(const std::string& strArchive) = 0;
    // Puts a finished file from a private folder into its place in the output folder, replacing
    // a regular file of that name; a symbolic link or a non-file of that name is refused, and so
    // is a file that is one of keep (the run's own archives). Returns the failure (None when it
    // is in place).
    virtual FileFailure PlaceFile(const std::string& strFrom, const std::string& strTo,
                                  const std::vector<std::string>& keep) = 0;

    // Pauses for nMilliseconds after each archive.
    virtual void Pause(unsigned nMilliseconds) = 0;
    // True once the user asked to stop (Ctrl-C); the job then ends cleanly. Default: never.
    virtual bool ShouldStop() { return false; }
    // Told before archive nIndex (from 0) of nCount is started. Default: nothing.
    virtual void OnArchiveBegin(std::size_t nIndex, std::size_t nCount, const std::string& strPath)
    {
        (void)nIndex, (void)nCount, (void)strPath;
    }
    // Told when archive nIndex is finished, on every path, with what happened to it; always in
    // archive order. Default: nothing.
    virtual void OnArchiveDone(std::size_t nIndex, const ArchiveReport& report)
    {
        (void)nIndex, (void)report;
    }
    // Where the job shows the archive's number and its extraction and pack phases; null: nowhere.
    virtual IProgressView* JobProgressView() { return nullptr; }
};

// A host whose file operations are the real ones (through the file layer): private folders that
// are locked while they live, removed with their content; the lock file beside an output
// archive; files put into place without following a link; Pause sleeps. Safe to call from
// several threads.
class CFileSystemJobHost : public IJobHost
{
  public:
    CFileSystemJobHost();
    ~CFileSystemJobHost() override;

    bool DeleteFile(const std::string& strPath) override;
    FileFailure CheckOutputFolder(const std::string& strFolder) override;
    void RemoveStaleFiles(const std::string& strFolder) override;
    std::string MakePrivateFolder(const std::string& strNearFolder, bool bElsewhereToo,
                                  FileFailure& failure) override;
    void RemovePrivateFolder(const std::string& strFolder) override;
    bool LockOutputArchive(const std::string& strArchive, FileFailure& failure) override;
    void UnlockOutputArchive(const std::string& strArchive) override;
    FileFailure PlaceFile(const std::string& strFrom, const std::string& strTo,
                          const std::vector<std::string>& keep) override;
    void Pause(unsigned nMilliseconds) override;

  private:
    struct Held;
    std::mutex m_mutex;
    std::unique_ptr<Held> m_pHeld; // the private folders and locks while they live
};

} // namespace tovra::core
