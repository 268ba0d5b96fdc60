// Recorders for the program's logic: each call is written as one line into a shared log, so a
// test can assert the whole sequence of what the job, the run or the list did.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tovra/core/ConversionJob.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::core::testing
{

using Log = std::vector<std::string>;

inline std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    // A space goes in only once there is text before it, so {"a", "b"} gives "a b" and an empty
    // list gives "".
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

// Archives that exist only as lists of member names.
class CRecordingArchiver final : public lha::IArchiver
{
  public:
    explicit CRecordingArchiver(Log& log) : m_log(log) {}

    // An open walk keeps a pointer to the member list in this map. Adding other archives leaves it
    // valid, but erasing the entry while it is open does not.
    std::map<std::string, std::vector<std::string>> archives; // path -> members in stored order
    // Per archive path, the outcome of members in an extraction (default Done for all).
    std::map<std::string, std::vector<lha::MemberOutcome>> extractOutcomes;
    // Per archive path, the damage its extraction meets after the members.
    std::map<std::string, lha::ArchiveDamage> damage;
    // Any value but 0 makes Pack fail with this code; packErrno is handed on only then.
    int packCode       = 0;
    int packErrno      = 0;            // the error number a failed pack gives
    // Set anew by each Extract and Pack, true only when hooks were passed and their shouldStop is
    // filled.
    bool bHooksCanStop = false;        // the last command could be stopped
    std::vector<unsigned> packThreads; // PackRequest::threads of each Pack
    // Called by Extract with {"e", archive, folder} and by Pack with {"m", archive, files...},
    // after the log line but before the result is built, so a callback may still change the
    // outcome maps or packCode. Extraction patterns are not passed on.
    std::function<void(const std::vector<std::string>&)> onCommand;

    // The job uses the typed calls; the command form would be re-parsed names.
    lha::CommandResult RunCommand(const std::vector<std::string>& args,
                                  const lha::CommandHooks*) override
    {
        m_log.push_back("RunCommand (unexpected) " + Join(args));
        // Code 2 makes a stray call fail for its caller as well as show up in the log.
        return lha::CommandResult{2, {}, {}, "not recorded", {}, false};
    }
    lha::CommandResult Extract(const lha::ExtractRequest& request,
                               const lha::CommandHooks* hooks) override
    {
        // Patterns are added only when given: "Extract a.lzh /tmp/x" stands for a whole archive,
        // "Extract a.lzh /tmp/x b.qx2" for one member.
        m_log.push_back("Extract " + request.archive + " " + request.folder +
                        (request.patterns.empty() ? "" : " " + Join(request.patterns)));
        bHooksCanStop = hooks != nullptr && static_cast<bool>(hooks->shouldStop);
        if (onCommand)
            onCommand({"e", request.archive, request.folder});
        lha::CommandResult result;
        const std::string& archive = request.archive;
        // Outcomes set for the path win over the plain member list, so such an archive extracts
        // even if it is not in archives. With neither entry the extraction fails with code 2.
        if (auto it = extractOutcomes.find(archive); it != extractOutcomes.end())
        {
            result.members = it->second;
        }
        else if (auto found = archives.find(archive); found != archives.end())
        {
            for (const std::string& name : found->second)
                result.members.push_back({name, lha::MemberStatus::Done, ""});
        }
        else
        {
            result.error = "cannot open " + archive;
            result.code  = 2;
        }
        // Damage is applied last and keeps the members already filled in, so a result can hold
        // finished members and an error together. It replaces the error and code set above,
        // turning a 2 into a 1.
        if (auto it = damage.find(archive); it != damage.end())
        {
            result.damage = it->second;
            result.error  = archive + " is damaged: " + it->second.reason;
            result.code   = 1;
        }
        return result;
    }
    lha::CommandResult Pack(const lha::PackRequest& request,
                            const lha::CommandHooks* hooks) override
    {
        // Moving is the unmarked case: "Pack a.lzh x y" moves the files, "Pack a.lzh x y (copies)"
        // leaves them. The thread count stays out of the line and goes to packThreads.
        m_log.push_back("Pack " + request.archive +
                        (request.files.empty() ? "" : " " + Join(request.files)) +
                        (request.moveFiles ? "" : " (copies)"));
        bHooksCanStop = hooks != nullptr && static_cast<bool>(hooks->shouldStop);
        packThreads.push_back(request.threads);
        std::vector<std::string> args = {"m", request.archive};
        args.insert(args.end(), request.files.begin(), request.files.end());
        if (onCommand)
            onCommand(args);
        lha::CommandResult result;
        result.code = packCode;
        if (packCode != 0)
        {
            result.error       = "pack failed";
            result.errorNumber = packErrno;
        }
        return result;
    }
    lha::ListResult List(const std::string&) override { return {{}, "not recorded", {}}; }
    lha::ArchiveHandle OpenArchive(const std::string& path) override
    {
        auto it = archives.find(path);
        m_log.push_back("OpenArchive " + path + (it == archives.end() ? " -> null" : ""));
        if (it == archives.end())
            return nullptr;
        // Each open adds a walk of its own, so the same archive can be open twice with separate
        // positions.
        m_open.push_back(Walk{&it->second, {}, 0});
        // The handle is the walk's position plus one: the first open gives 1, and null is left to
        // mean failure.
        return reinterpret_cast<lha::ArchiveHandle>(m_open.size());
    }
    void CloseArchive(lha::ArchiveHandle handle) override
    {
        // The walk stays in m_open, so handles given out earlier keep their numbers and none is
        // used twice.
        m_log.push_back(handle ? "CloseArchive" : "CloseArchive null");
    }
    int FindFirst(lha::ArchiveHandle handle, const std::string& pattern,
                  lha::MemberInfo& info) override
    {
        Walk& walk   = At(handle);
        walk.pattern = pattern;
        // Starting again from 0 lets one handle be searched several times, each time with a new
        // pattern.
        walk.next    = 0;
        const int r  = Next(walk, info);
        m_log.push_back("FindFirst " + pattern + (r == 0 ? " -> " + info.name : " -> none"));
        return r;
    }
    int FindNext(lha::ArchiveHandle handle, lha::MemberInfo& info) override
    {
        // Goes on with the pattern and position that FindFirst stored, so FindFirst must have run
        // on this handle.
        const int r = Next(At(handle), info);
        m_log.push_back(std::string("FindNext") + (r == 0 ? " -> " + info.name : " -> none"));
        return r;
    }
    std::string LastError(lha::ArchiveHandle) override { return {}; }

  private:
    struct Walk
    {
        // Borrowed from the archives map, not a copy.
        const std::vector<std::string>* members;
        std::string pattern;
        // Index of the next member to look at; equal to the list's size once the walk is used up.
        std::size_t next;
    };
    Walk& At(lha::ArchiveHandle handle)
    {
        // Undoes the plus one of OpenArchive. The handle must come from there, as no range is
        // checked. The reference lasts only until the next OpenArchive, which may move the
        // vector's elements.
        return m_open[reinterpret_cast<std::size_t>(handle) - 1];
    }
    static bool Matches(const std::string& name, const std::string& pattern)
    {
        if (pattern == "*.*")
            return true;
        // The first character is dropped without being looked at, so only patterns of the form
        // "*tail" make sense here, and an empty one would throw.
        const std::string tail = pattern.substr(1); // "*.qx2" -> ".qx2"
        if (name.size() < tail.size())
            return false;
        // Only the name's end is lowered, and only A to Z: "A.QX2" matches "*.qx2", while a
        // pattern in capitals would not match it.
        std::string end = name.substr(name.size() - tail.size());
        for (char& c : end)
            c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        return end == tail;
    }
    int Next(Walk& walk, lha::MemberInfo& info)
    {
        while (walk.next < walk.members->size())
        {
            // The position moves on before the test, so the next call resumes after a match. With
            // a.txt, b.qx2, c.QX2 and "*.qx2", the first call gives b.qx2 and leaves 2, the second
            // gives c.QX2 and leaves 3, the third returns 1.
            const std::string& name = (*walk.members)[walk.next++];
            if (Matches(name, walk.pattern))
            {
                // Cleared first so that no field of the previous member remains; without a match
                // info is left untouched.
                info      = lha::MemberInfo{};
                info.name = name;
                return 0;
            }
        }
        return 1;
    }
    Log& m_log;
    std::vector<Walk> m_open;
};

// The library's exports: logs each call, answers as the real library would for the name (an
// input of the other format fails), and reports a few lines to the registered window.
class CRecordingConverter final : public IConverter
{
  public:
    explicit CRecordingConverter(Log& log) : m_log(log) {}

    std::set<std::string> failingInputs; // inputs whose conversion gives 0
    // At 0 no message is sent, so a conversion needs no window.
    int linesPerFile = 0;                // line reports sent during each conversion
    // Grows over all conversions and is not cleared between them.
    std::vector<LRESULT> answers;        // the window's answers to those reports

    HWND SetProgressMessage(HWND hWnd, UINT nMsg) override
    {
        m_hWnd = hWnd;
        m_nMsg = nMsg;
        // Null is tested first, then IsWindow tells a live window from a handle whose window is
        // gone.
        m_log.push_back(std::string("SetProgressMessage ") +
                        (hWnd == nullptr ? "null" : (IsWindow(hWnd) ? "window" : "dead")) + " " +
                        std::to_string(nMsg));
        return hWnd;
    }
    int ConvertQx2ToQx3(int nFileType, const std::string& strQx3Path,
                        const std::string& strQx2Path) override
    {
        m_log.push_back("ConvertQx2ToQx3 " + std::to_string(nFileType) + " " + strQx3Path + " " +
                        strQx2Path);
        // The log line keeps the parameter order, Qx3 path first, but the input here is the second
        // path; in ConvertQx3ToQx2 it is the first.
        return Convert(strQx2Path, ".qx2");
    }
    int ConvertQx3ToQx2(int nFileType, const std::string& strQx3Path,
                        const std::string& strQx2Path) override
    {
        m_log.push_back("ConvertQx3ToQx2 " + std::to_string(nFileType) + " " + strQx3Path + " " +
                        strQx2Path);
        return Convert(strQx3Path, ".qx3");
    }

  private:
    int Convert(const std::string& input, const std::string& ext)
    {
        // The size test must precede the compare, as the subtraction would wrap for a name shorter
        // than the extension. The comparison is case-sensitive, so "a.QX2" gives 0.
        if (failingInputs.count(input) || input.size() < ext.size() ||
            input.compare(input.size() - ext.size(), ext.size(), ext) != 0)
            return 0;
        for (int line = 1; line <= linesPerFile; ++line)
        {
            // SendMessageA returns only after the window has handled the report. With linesPerFile
            // 3 the window gets (1, 3), (2, 3), (3, 3).
            const LRESULT answer =
                SendMessageA(m_hWnd, m_nMsg, static_cast<WPARAM>(line), linesPerFile);
            answers.push_back(answer);
            // An answer of 0 ends the reports early, yet the conversion still returns 1, so a
            // caller cannot tell a stop from the return value.
            if (answer == 0)
                break;
        }
        return 1;
    }
    Log& m_log;
    HWND m_hWnd = nullptr;
    UINT m_nMsg = 0;
};

// The progress window: logs what it is told to show.
class CRecordingView final : public IProgressView
{
  public:
    explicit CRecordingView(Log& log) : m_log(log) {}
    // Off by default, so an expected log need not count how often messages were pumped.
    bool logPump  = false;
    // Still 0 if EndDialog was never called; the log line tells that apart from a result of 0.
    int endResult = 0;

    void ShowArchive(const std::string& strArchivePath) override
    {
        m_log.push_back("ShowArchive " + strArchivePath);
    }
    void ShowFile(const std::string& strInputPath) override
    {
        m_log.push_back("ShowFile " + strInputPath);
    }
    void SetFilePercent(int nPercent) override
    {
        m_log.push_back("SetFilePercent " + std::to_string(nPercent));
    }
    void SetLinePercent(int nPercent) override
    {
        m_log.push_back("SetLinePercent " + std::to_string(nPercent));
    }
    void PumpWaitingMessages() override
    {
        if (logPump)
            m_log.push_back("Pump");
    }
    void EndDialog(int nResult) override
    {
        endResult = nResult;
        m_log.push_back("EndDialog " + std::to_string(nResult));
    }
    void ShowArchiveNumber(std::size_t nIndex, std::size_t nCount) override
    {
        m_log.push_back("ShowArchiveNumber " + std::to_string(nIndex) + " " +
                        std::to_string(nCount));
    }
    void ShowPhase(JobPhase phase, const std::string& strMember) override
    {
        // Indexed by the phase's numeric value, so the names must follow the order of JobPhase,
        // and a new phase needs a name here.
        static const char* const kNames[] = {"Extracting", "Converting", "Packing"};
        m_log.push_back(std::string("ShowPhase ") + kNames[static_cast<int>(phase)] +
                        (strMember.empty() ? "" : " " + strMember));
    }
    void SetPhaseBytes(std::uint64_t nDone, std::uint64_t nTotal) override
    {
        m_log.push_back("SetPhaseBytes " + std::to_string(nDone) + " " + std::to_string(nTotal));
    }

  private:
    Log& m_log;
};

// The main dialog around the job: logs each service the job asks for. The progress window it
// runs is a CRecordingView; private folders are named "<near>/.tovra-<n>".
class CRecordingHost final : public IJobHost
{
  public:
    // The view is declared before m_log and so is built first; it must take the parameter, not the
    // member.
    explicit CRecordingHost(Log& log) : view(log), m_log(log) {}

    std::vector<std::string> checked;
    std::string outputFolder = "/out";
    int option               = 1;
    bool privateFolderFails  = false;
    bool showPhases          = false;                 // JobProgressView gives the view
    FileFailure outputFolderFailure;                  // what CheckOutputFolder answers
    std::set<std::string> busyArchives;               // LockOutputArchive refuses these
    // Keyed by the target path alone; a target without an entry gets a default FileFailure.
    std::map<std::string, FileFailure> placeFailures; // PlaceFile's answer per target
    std::function<bool()> stop;                       // ShouldStop; unset: never
    CRecordingView view;

    int GetCheckedArchivePaths(std::vector<std::string>& paths) override
    {
        m_log.push_back("GetCheckedArchivePaths");
        paths = checked;
        return static_cast<int>(paths.size());
    }
    std::string GetOutputFolderText() override
    {
        m_log.push_back("GetOutputFolderText");
        return outputFolder;
    }
    int GetArchiveOption() override
    {
        m_log.push_back("GetArchiveOption");
        return option;
    }
    void ShowMessageBox(const std::string& strText, const std::string& strCaption) override
    {
        m_log.push_back("ShowMessageBox " + strText + " " + strCaption);
    }
    void RunProgressDialog(CProgressRun& run) override
    {
        m_log.push_back("RunProgressDialog");
        // The run is driven right here: set up with the view, then given a single timer tick, with
        // no message loop. Whatever the run does in these two calls is logged before this method
        // returns.
        run.OnInitDialog(view);
        run.OnTimer(kProgressTimer);
    }
    bool DeleteFile(const std::string& strPath) override
    {
        m_log.push_back("DeleteFile " + strPath);
        return true;
    }
    FileFailure CheckOutputFolder(const std::string& strFolder) override
    {
        m_log.push_back("CheckOutputFolder " + strFolder);
        return outputFolderFailure;
    }
    void RemoveStaleFiles(const std::string& strFolder) override
    {
        m_log.push_back("RemoveStaleFiles " + strFolder);
    }
    std::string MakePrivateFolder(const std::string& strNearFolder, bool bElsewhereToo,
                                  FileFailure& failure) override
    {
        m_log.push_back("MakePrivateFolder " + strNearFolder + (bElsewhereToo ? " or temp" : ""));
        if (privateFolderFails)
        {
            // The failing case returns an empty name and uses up no number.
            failure = {FileProblem::NoSpace, 28, "no room"};
            return {};
        }
        // A slash is added only where one is needed: "/out" gives "/out/.tovra-1", "/" gives
        // "/.tovra-1", and an empty folder gives ".tovra-1".
        const bool bSlash = strNearFolder.empty() || strNearFolder.back() == '/';
        return strNearFolder + (bSlash ? "" : "/") + ".tovra-" + std::to_string(++m_nFolders);
    }
    void RemovePrivateFolder(const std::string& strFolder) override
    {
        m_log.push_back("RemovePrivateFolder " + strFolder);
    }
    bool LockOutputArchive(const std::string& strArchive, FileFailure& failure) override
    {
        // Only busyArchives decides. Locks are not remembered, so locking the same archive twice
        // succeeds, and failure is written only on a refusal.
        const bool bBusy = busyArchives.count(strArchive) != 0;
        m_log.push_back("LockOutputArchive " + strArchive + (bBusy ? " -> busy" : ""));
        if (bBusy)
            failure = {FileProblem::Busy, 11, "held by another run"};
        return !bBusy;
    }
    void UnlockOutputArchive(const std::string& strArchive) override
    {
        m_log.push_back("UnlockOutputArchive " + strArchive);
    }
    FileFailure PlaceFile(const std::string& strFrom, const std::string& strTo,
                          const std::vector<std::string>&) override
    {
        m_log.push_back("PlaceFile " + strFrom + " " + strTo);
        auto it = placeFailures.find(strTo);
        return it == placeFailures.end() ? FileFailure{} : it->second;
    }
    void Pause(unsigned nMilliseconds) override
    {
        // Logged without waiting, so retries with long pauses cost a test no time.
        m_log.push_back("Pause " + std::to_string(nMilliseconds));
    }
    // Tested before the call because an empty std::function throws. Polls are not logged.
    bool ShouldStop() override { return stop && stop(); }
    // The same view that RunProgressDialog uses, still owned by the host.
    IProgressView* JobProgressView() override { return showPhases ? &view : nullptr; }

  private:
    Log& m_log;
    // Counts up over the host's life, so each private folder made gets a new number.
    int m_nFolders = 0;
};

} // namespace tovra::core::testing
