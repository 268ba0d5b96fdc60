// What the conversion job did: per archive and per member, an outcome and, when something went
// wrong, a kind with its data (an error number, an offset, the archiver's own detail). The report
// holds no sentences of its own: the command line words each kind in English, the dialog in
// Japanese.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tovra/core/ProgressRun.h"

namespace tovra::core
{

// Why a file operation of the job failed, in terms a front end can word.
enum class FileProblem
{
    None,
    NotFound,       // the path or a folder on its way does not exist
    NotAFolder,     // a file where a folder was expected
    AccessDenied,   // permissions or a read-only file system
    NoSpace,        // the disk or the quota is full
    SymbolicLink,   // a symbolic link where none may be followed or replaced
    NotRegularFile, // a FIFO, device, socket or folder where a regular file was expected
    Busy,           // a lock held by another run
    Other,
};

struct FileFailure
{
    FileProblem problem = FileProblem::None;
    int nErrno          = 0; // the system's error number; 0 when no system call failed
    std::string detail;      // the file layer's own account (names the path)

    [[nodiscard]] bool Failed() const { return problem != FileProblem::None; }
};

// Why a member was not converted.
enum class MemberFailure
{
    None,
    NotKnownType,     // the name is no data file of a known type in the archive's format
    NoConversion,     // a known type without a conversion in this direction (ket5 to QX3)
    ConversionFailed, // the library gave 0; nErrno says why when the library knew
    CrcError,         // the extraction found its data damaged; nothing was converted
    UnsafeName,       // the archiver refused the name; neither extracted nor converted
    NotExtracted,     // the extraction did not deliver it; detail has the archiver's reason
    OutputRefused,    // the output folder holds a link or a non-file of its name (problem)
    NotPlaced,        // converted, but it could not be put into the output folder (problem)
    Stopped,          // the user stopped the job before or during its conversion
};

struct MemberReport
{
    std::string name;       // the member name as the archive reports it
    std::string outputPath; // where its conversion goes in the output folder
    bool converted               = false;
    MemberFailure failure        = MemberFailure::None;
    FileProblem problem          = FileProblem::None;       // for OutputRefused and NotPlaced
    ConversionProblem conversion = ConversionProblem::None; // for ConversionFailed, when known
    int nErrno                   = 0;                       // when a system call failed
    std::string detail; // the archiver's or file layer's account
};

enum class ArchiveOutcome
{
    Converted,  // run through (members may still have failed; see members)
    Skipped,    // not handled: see problem
    EndedJob,   // its first member is neither ".qx3" nor ".qx2": the job ended here
    NotReached, // after an archive that ended the job, or after a stop
    Stopped,    // the user stopped the job while it was handled (stoppedIn)
};

// Why an archive was skipped.
enum class ArchiveProblem
{
    None,
    NotReadable,       // cannot be read as an LHA archive; detail has the archiver's reason
    NoMember,          // it holds no member
    NoPrivateFolder,   // no private folder could be made (file)
    SameOutputArchive, // an earlier archive of this run has the same output archive (sameAs)
    OutputArchiveBusy, // another run is writing the same output archive (file)
};

struct ArchiveReport
{
    std::string archivePath;
    ArchiveOutcome outcome = ArchiveOutcome::NotReached;
    ArchiveProblem problem = ArchiveProblem::None; // for Skipped
    FileFailure file;                              // for NoPrivateFolder, OutputArchiveBusy
    std::string detail;                            // the archiver's account, for NotReadable
    std::size_t sameAs = 0;                        // for SameOutputArchive: that archive's index
    JobPhase stoppedIn = JobPhase::Extracting;     // for Stopped
    std::string firstMember;                       // for EndedJob: the name that ended it
    int direction = -1;                            // 1 to QX3, 0 to QX2, -1 not known
    std::vector<MemberReport> members;

    // Damage after the members listed: they were handled, nothing after the fault.
    bool damaged               = false;
    bool damageOffsetKnown     = false;
    std::uint64_t damageOffset = 0;
    std::string damageDetail; // the archiver's account

    bool packRan = false;
    bool packOk  = false;
    std::string packArchive;          // the output archive's path when the pack ran
    std::size_t packedFiles  = 0;     // the files the pack named (0: it changed nothing)
    bool packAddedToExisting = false; // the output archive existed and was added to
    std::size_t packReplaced = 0;     // members of the existing archive that were replaced
    std::string packError;            // the archiver's account when the pack failed
    int packErrno           = 0; // the system's error number when the archiver gave one (else 0)
    FileProblem packProblem = FileProblem::None; // what the output archive's name is, when known

    [[nodiscard]] std::size_t ConvertedCount() const;
};

struct JobReport
{
    bool ran = false; // false: no checked archive, the output folder message, or outputFolder
    bool endedEarly = false; // an archive ended the job
    bool stopped    = false; // the user stopped the job
    // The output folder failed its check before the first archive (missing, no folder, not
    // writable); no archive was touched.
    FileFailure outputFolder;
    std::vector<ArchiveReport> archives; // one per checked archive, in order

    [[nodiscard]] std::size_t MemberCount() const;
    [[nodiscard]] std::size_t ConvertedCount() const;
    [[nodiscard]] std::size_t FailedCount() const; // members not converted
    // Archives run through whole (not damaged) with their pack (when one ran) done.
    [[nodiscard]] std::size_t DoneCount() const;
    [[nodiscard]] std::size_t DamagedCount() const;
    [[nodiscard]] std::size_t FailedPackCount() const;
    // True when every archive was converted, every member of it converted and every pack that
    // ran worked.
    [[nodiscard]] bool AllConverted() const;
};

} // namespace tovra::core
