// The conversion job behind the Execute button: for every checked archive, in list order, extract
// its members into a private folder, take the direction from the first member's name, convert
// every member into the output folder under the name with the other extension, remove the
// extracted copies and, with the archive option on, move the converted files into a new archive
// in the output folder.
//
// The job reaches the outside only through IJobHost (the dialog or the command line), the
// archiver and the converter. It returns a JobReport that says, per archive, what happened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tovra/lha/IArchiver.h"

namespace tovra::core
{

class CProgressRun;
class IConverter;
struct ArchiveReport;

// The one message the job shows, and its caption.
extern const char* const kNoOutputFolderText;    // "出力先を指定してください"
extern const char* const kNoOutputFolderCaption; // "確認"

// What the job needs of the program around it.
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
    // Makes a fresh private folder (mkdtemp) inside strNearFolder ("" = the current folder), or,
    // when that fails, in the system's temporary folder. Returns its path without a trailing
    // separator, or empty text with strError set.
    virtual std::string MakePrivateFolder(const std::string& strNearFolder,
                                          std::string& strError) = 0;
    // Removes a private folder and everything left in it.
    virtual void RemovePrivateFolder(const std::string& strFolder) = 0;
    // Pauses for nMilliseconds.
    virtual void Pause(unsigned nMilliseconds) = 0;
    // True once the user asked to stop (Ctrl-C); the job then ends cleanly. Default: never.
    virtual bool ShouldStop() { return false; }
    // Told before archive nIndex (from 0) of nCount is started. Default: nothing.
    virtual void OnArchiveBegin(std::size_t nIndex, std::size_t nCount, const std::string& strPath)
    {
        (void)nIndex, (void)nCount, (void)strPath;
    }
    // Told when archive nIndex is finished, on every path, with what happened to it. Default:
    // nothing.
    virtual void OnArchiveDone(std::size_t nIndex, const ArchiveReport& report)
    {
        (void)nIndex, (void)report;
    }
};

// A host whose file operations are the real ones: DeleteFile removes the file, the private
// folders are made with MakePrivateFolderOnDisk and removed with RemoveFolderTree, Pause sleeps.
class CFileSystemJobHost : public IJobHost
{
  public:
    bool DeleteFile(const std::string& strPath) override;
    std::string MakePrivateFolder(const std::string& strNearFolder, std::string& strError) override;
    void RemovePrivateFolder(const std::string& strFolder) override;
    void Pause(unsigned nMilliseconds) override;
};

// Why a member was not converted.
enum class MemberFailure
{
    NotKnownType,     // the name is no data file of a known type in the archive's format
    ConversionFailed, // the library gave 0 (unreadable input, output not writable, ...)
    CrcError,         // the extraction found its data damaged; nothing was converted
    UnsafeName,       // a name that would leave the folder; neither extracted nor converted
    NotExtracted,     // the extraction did not produce it (reason says why)
    Stopped,          // the user stopped the job before or during its conversion
};

const char* DescribeMemberFailure(MemberFailure failure);

struct MemberReport
{
    std::string name;       // the member name as the archive reports it
    std::string outputPath; // where its conversion went (or would have gone)
    bool converted        = false;
    MemberFailure failure = MemberFailure::ConversionFailed; // when not converted
    std::string reason; // a readable account when not converted
};

enum class ArchiveOutcome
{
    Converted,  // run through (members may still have failed; see members)
    Skipped,    // not handled: unreadable or empty archive, no private folder
    EndedJob,   // its first member is neither ".qx3" nor ".qx2": the job ended here
    NotReached, // after an archive that ended the job, or after a stop
    Stopped,    // the user stopped the job while it was handled
};

struct ArchiveReport
{
    std::string archivePath;
    ArchiveOutcome outcome = ArchiveOutcome::NotReached;
    std::string reason; // for Skipped, EndedJob, NotReached, Stopped
    int direction = -1; // 1 to QX3, 0 to QX2, -1 not known
    std::vector<MemberReport> members;
    bool packRan = false;
    bool packOk  = false;
    std::string packArchive;     // the output archive's path when the pack ran
    std::size_t packedFiles = 0; // the files the pack command named (0: it changed nothing)
    std::string packError;       // why the pack failed
    std::string privateFolder;   // where it was extracted (removed again)
};

struct JobReport
{
    bool ran        = false;             // false: no checked archive, or the output folder message
    bool endedEarly = false;             // an archive ended the job
    bool stopped    = false;             // the user stopped the job
    std::vector<ArchiveReport> archives; // one per checked archive, in order

    [[nodiscard]] std::size_t ConvertedCount() const;
    [[nodiscard]] std::size_t FailedCount() const; // members not converted
    // True when every archive was converted, every member of it converted and every pack that
    // ran worked.
    [[nodiscard]] bool AllConverted() const;
};

// The job (the main dialog's OnOK).
JobReport RunConversionJob(IJobHost& host, lha::IArchiver& archiver, IConverter& converter);

// 0 when the name contains ".qx3" (to QX2), else 1 when it contains ".qx2" (to QX3), else -1.
// Bytes are compared exactly.
int DirectionFromName(const std::string& strName);

// Every ".qx2" replaced by ".qx3" for a nonzero direction, every ".qx3" by ".qx2" for 0.
std::string MakeOutputName(const std::string& strName, int nDirection);

// strOutputFolder + "/qcv" + digit + "_" + base + ".lzh": base is the archive's base name with
// every "qx3_" removed, and digit is "3" when one was removed, else "2".
std::string MakeOutputArchiveName(const std::string& strOutputFolder,
                                  const std::string& strArchivePath);

// The extraction command {"e","-mc","-n1","-jse2", archive, folder + "/", "*.*"}.
std::vector<std::string> MakeExtractCommand(const std::string& strArchivePath,
                                            const std::string& strFolder);
// The pack command {"m","-mc","-n1","-jse2", archive name, files...}.
std::vector<std::string> MakePackCommand(const std::string& strArchiveName,
                                         const std::vector<std::string>& files);

// Runs the extraction command.
lha::CommandResult ExtractArchive(lha::IArchiver& archiver, const std::string& strArchivePath,
                                  const std::string& strFolder,
                                  const lha::CommandHooks* pHooks = nullptr);
// Builds the output archive name and runs the pack command over files.
lha::CommandResult PackArchive(lha::IArchiver& archiver, const std::string& strOutputFolder,
                               const std::string& strArchivePath,
                               const std::vector<std::string>& files,
                               const lha::CommandHooks* pHooks = nullptr);
// Deletes every file of the list through the host; failures are not acted on.
void DeleteFiles(IJobHost& host, const std::vector<std::string>& files);

// True for a member name that stays inside the folder it is put in: not empty, not "." or "..",
// no "/" or "\".
bool IsSafeMemberName(const std::string& strName);

// The real file operations for hosts: mkdtemp of "<near>.tovra-XXXXXX" (falling back to the
// system's temporary folder), and removal of such a folder with its content.
std::string MakePrivateFolderOnDisk(const std::string& strNearFolder, std::string& strError);
void RemoveFolderTree(const std::string& strFolder);

} // namespace tovra::core
