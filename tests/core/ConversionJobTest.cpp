// The conversion job against recorders: the whole log of calls for each case.
#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

#include "Recorders.h"
#include "tovra/core/ConversionJob.h"
#include "tovra/core/Paths.h"

namespace tovra::core
{
namespace
{

using testing::CRecordingArchiver;
using testing::CRecordingConverter;
using testing::CRecordingHost;
using testing::Log;

// Joins the expected pieces of a log in argument order. The comma fold inserts part after part
// from left to right, and with no parts the result is an empty log. A part can be anything whose
// elements convert to the log's strings, so a named log, a helper's result and an inline Log{...}
// can be mixed.
template <typename... Parts> Log Concat(const Parts&... parts)
{
    Log all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

// The lines of one archive's listing walk.
Log Listing(const std::string& archive, const std::vector<std::string>& members)
{
    // The walk costs three more lines than there are members: with two members it is OpenArchive,
    // FindFirst with the first, FindNext with the second, FindNext with none, CloseArchive.
    Log lines = {"OpenArchive " + archive};
    // An empty archive ends its walk at FindFirst, with no FindNext after it. The branch also
    // keeps members[0] from being read from an empty vector.
    if (members.empty())
    {
        lines.push_back("FindFirst *.* -> none");
    }
    else
    {
        lines.push_back("FindFirst *.* -> " + members[0]);
        // Starts at 1 because FindFirst has already delivered member 0. The closing FindNext that
        // finds nothing is a line of its own below.
        for (std::size_t i = 1; i < members.size(); ++i)
            lines.push_back("FindNext -> " + members[i]);
        lines.push_back("FindNext -> none");
    }
    lines.push_back("CloseArchive");
    return lines;
}

// The job's start with the output folder /out and archives in /data/.
const Log kStart = {"GetCheckedArchivePaths", "GetOutputFolderText",     "GetArchiveOption",
                    "CheckOutputFolder /out", "RemoveStaleFiles /data/", "RemoveStaleFiles /out"};

// One archive's way up to its listing: the lock (when it is packed), the staging folder in the
// output folder (/out/.tovra-<staging>), the member folder beside it (/data/.tovra-<members>),
// the extraction and the listing.
Log Begin(const std::string& archive, const std::vector<std::string>& members, int nStaging,
          bool bLock = true)
{
    // The paths are fixed to /out and /data/, so this fits only archives lying directly in /data/
    // with /out as the output folder. For other folders a test has to write its own lines.
    Log lines;
    // The name without folder and extension, so /data/sample.lzh gives sample and the lock is
    // expected on /out/qcv2_sample.lzh.
    const std::string name = SplitPath(archive).base;
    // The prefix is always qcv2_ here. An archive with qx3_ in its name is packed under qcv3_, so
    // it can use this helper only with bLock false, which is also what a run without the archive
    // option expects.
    if (bLock)
        lines.push_back("LockOutputArchive /out/qcv2_" + name + ".lzh");
    lines.push_back("MakePrivateFolder /out");
    lines.push_back("MakePrivateFolder /data/ or temp");
    // Private folders are numbered in the order they are made, two for each archive: staging
    // first, then members. The first archive gets 1 and 2, the second 3 and 4, the third 5 and 6,
    // so callers pass 1, 3 and 5.
    lines.push_back("Extract " + archive + " /data/.tovra-" + std::to_string(nStaging + 1));
    // The listing comes after the extraction, so even an archive with nothing usable in it has
    // been extracted by the time that is known.
    const Log listing = Listing(archive, members);
    lines.insert(lines.end(), listing.begin(), listing.end());
    return lines;
}

// What the log shows when the progress dialog opens for an archive. The lines of the file
// conversions belong between this and kRunEnd; a batch run has neither.
Log RunStart(const std::string& archive)
{
    return {"RunProgressDialog", "ShowArchive " + archive, "SetProgressMessage window 1124"};
}
// The window registered at the start of the run is cleared again once the dialog has ended, before
// the extracted inputs are deleted.
const Log kRunEnd = {"EndDialog 2", "SetProgressMessage null 0"};

// The two private folders go, then the lock.
Log End(const std::string& archive, int nStaging, bool bLock = true)
{
    // Clean-up runs in the reverse order of Begin: the member folder was made last and goes first,
    // and the lock was taken first and goes last, so the output archive stays locked while private
    // files still exist. The pause is left out because a job that ends early or is stopped does
    // not reach it.
    Log lines = {"RemovePrivateFolder /data/.tovra-" + std::to_string(nStaging + 1),
                 "RemovePrivateFolder /out/.tovra-" + std::to_string(nStaging)};
    if (bLock)
        lines.push_back("UnlockOutputArchive /out/qcv2_" + SplitPath(archive).base + ".lzh");
    return lines;
}

// Gives each test its own recorders, all writing to one log. Sharing it is what makes the order
// between host, archiver and converter calls testable, since a call to one is seen in its place
// among the calls to the others.
struct JobFixture : ::testing::Test
{
    // Must stay the first member: members are built in declaration order and the three recorders
    // are handed this log when they are constructed.
    Log log;
    CRecordingArchiver archiver{log};
    CRecordingConverter converter{log};
    CRecordingHost host{log};

    // Runs with the default options, which means the progress dialog and not a batch run. The log
    // is not emptied here, so a test that runs twice has to clear it in between.
    JobReport Run() { return RunConversionJob(host, archiver, converter); }
};

// The plain case from start to end: two qx2 members, the archive option on, no output archive
// there yet.
TEST_F(JobFixture, WorkedExampleToQx3)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2", "vyn_kis.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    const JobReport report                = Run();

    // The percentage is set before the file is converted and already counts it: 1 of 2 gives 50, 2
    // of 2 gives 100. The conversion line names the qx3 path first in both directions, so here the
    // output comes before the input.
    const Log expected =
        Concat(kStart, Begin("/data/sample.lzh", {"vyn_uma.qx2", "vyn_kis.qx2"}, 1),
               RunStart("/data/sample.lzh"),
               Log{"ShowFile /data/.tovra-2/vyn_uma.qx2", "SetFilePercent 50",
                   "ConvertQx2ToQx3 -1 /out/.tovra-1/vyn_uma.qx3 /data/.tovra-2/vyn_uma.qx2",
                   "ShowFile /data/.tovra-2/vyn_kis.qx2", "SetFilePercent 100",
                   "ConvertQx2ToQx3 -1 /out/.tovra-1/vyn_kis.qx3 /data/.tovra-2/vyn_kis.qx2"},
               kRunEnd,
               Log{"DeleteFile /data/.tovra-2/vyn_uma.qx2", "DeleteFile /data/.tovra-2/vyn_kis.qx2",
                   // Is there an archive of that name to add to?
                   "OpenArchive /out/qcv2_sample.lzh -> null",
                   "Pack /out/qcv2_sample.lzh /out/.tovra-1/vyn_uma.qx3 "
                   "/out/.tovra-1/vyn_kis.qx3"},
               End("/data/sample.lzh", 1), Log{"Pause 100"});
    // Comparing the whole log also catches an extra call, a missing one or a changed order, which
    // checks on single lines would let through.
    EXPECT_EQ(log, expected);

    // Asserted, not just expected, because archives[0] is read next and would be out of range in
    // an empty report.
    ASSERT_EQ(report.archives.size(), 1u);
    const ArchiveReport& archive = report.archives[0];
    EXPECT_EQ(archive.outcome, ArchiveOutcome::Converted);
    // 1 stands for qx2 to qx3 and 0 for the other way round.
    EXPECT_EQ(archive.direction, 1);
    EXPECT_TRUE(archive.packRan);
    EXPECT_TRUE(archive.packOk);
    // Follows from the probe in the log: opening the output archive gave null, so the pack made a
    // new one.
    EXPECT_FALSE(archive.packAddedToExisting);
    EXPECT_EQ(archive.packArchive, "/out/qcv2_sample.lzh");
    EXPECT_EQ(archive.packedFiles, 2u);
    // The report names the path in the output folder, although the converter wrote to the staging
    // folder and the file went from there into the archive.
    EXPECT_EQ(archive.members[0].outputPath, "/out/vyn_uma.qx3");
    // ConvertedCount counts files and DoneCount counts archives, hence 2 and 1 for one archive of
    // two members.
    EXPECT_EQ(report.ConvertedCount(), 2u);
    EXPECT_EQ(report.DoneCount(), 1u);
    EXPECT_TRUE(report.AllConverted());
    // The extraction and the pack can be stopped.
    EXPECT_TRUE(archiver.bHooksCanStop);
    // The dialog program's one archive at a time: its pack may use every CPU.
    EXPECT_EQ(archiver.packThreads, (std::vector<unsigned>{0}));
}

// Without the archive option each conversion is put into the output folder once it is whole; a
// link or a non-file of its name there is refused, not followed.
TEST_F(JobFixture, WithoutPackTheConversionsArePutIntoPlace)
{
    archiver.archives["/data/qx3_sample.lzh"] = {"vyn_uma.qx3", "vyn_kis.qx3", "vyn_kyu.qx3"};
    host.checked                              = {"/data/qx3_sample.lzh"};
    // Turns the archive option off. The lock, the probe for an existing archive and the pack all
    // drop out of the log, and a PlaceFile for each conversion takes their place.
    host.option                               = 0;
    // Keyed by the final path, not the staging path, so the conversion itself succeeds and only
    // the step into the output folder fails.
    host.placeFailures["/out/vyn_kis.qx2"]    = {FileProblem::SymbolicLink, 0, "a link"};
    host.placeFailures["/out/vyn_kyu.qx2"]    = {FileProblem::NoSpace, 28, "disk full"};
    const JobReport report                    = Run();

    // Percentages are cut to whole numbers: 100/3 gives 33, 200/3 gives 66 and 300/3 gives 100.
    // The third file is still placed after the second was refused, so one failure does not stop
    // the others.
    const Log expected = Concat(
        kStart,
        Begin("/data/qx3_sample.lzh", {"vyn_uma.qx3", "vyn_kis.qx3", "vyn_kyu.qx3"}, 1, false),
        RunStart("/data/qx3_sample.lzh"),
        Log{"ShowFile /data/.tovra-2/vyn_uma.qx3", "SetFilePercent 33",
            "ConvertQx3ToQx2 -1 /data/.tovra-2/vyn_uma.qx3 /out/.tovra-1/vyn_uma.qx2",
            "ShowFile /data/.tovra-2/vyn_kis.qx3", "SetFilePercent 66",
            "ConvertQx3ToQx2 -1 /data/.tovra-2/vyn_kis.qx3 /out/.tovra-1/vyn_kis.qx2",
            "ShowFile /data/.tovra-2/vyn_kyu.qx3", "SetFilePercent 100",
            "ConvertQx3ToQx2 -1 /data/.tovra-2/vyn_kyu.qx3 /out/.tovra-1/vyn_kyu.qx2"},
        kRunEnd,
        Log{"DeleteFile /data/.tovra-2/vyn_uma.qx3", "DeleteFile /data/.tovra-2/vyn_kis.qx3",
            "DeleteFile /data/.tovra-2/vyn_kyu.qx3",
            "PlaceFile /out/.tovra-1/vyn_uma.qx2 /out/vyn_uma.qx2",
            "PlaceFile /out/.tovra-1/vyn_kis.qx2 /out/vyn_kis.qx2",
            "PlaceFile /out/.tovra-1/vyn_kyu.qx2 /out/vyn_kyu.qx2"},
        End("/data/qx3_sample.lzh", 1, false), Log{"Pause 100"});
    EXPECT_EQ(log, expected);
    const ArchiveReport& archive = report.archives[0];
    EXPECT_EQ(archive.direction, 0);
    EXPECT_FALSE(archive.packRan);
    EXPECT_TRUE(archive.members[0].converted);
    // The kind of file problem chooses the member's failure: a symbolic link becomes
    // OutputRefused, while a full disk becomes NotPlaced with its errno carried along.
    EXPECT_EQ(archive.members[1].failure, MemberFailure::OutputRefused);
    EXPECT_EQ(archive.members[1].problem, FileProblem::SymbolicLink);
    EXPECT_EQ(archive.members[2].failure, MemberFailure::NotPlaced);
    EXPECT_EQ(archive.members[2].nErrno, 28);
    // All three files were converted, but only one arrived in the output folder. A file that could
    // not be placed does not count as converted.
    EXPECT_EQ(report.ConvertedCount(), 1u);
    EXPECT_FALSE(report.AllConverted());
}

// The first member's name sets the direction and the match is case-sensitive, so VYN_UMA.QX2 gives
// none. That ends the whole job, not just this archive, even though the second member would have
// been usable.
TEST_F(JobFixture, UpperCaseFirstMemberEndsTheJobAndIsReported)
{
    archiver.archives["/data/a.lzh"] = {"vyn_uma.qx2"};
    archiver.archives["/data/b.lzh"] = {"VYN_UMA.QX2", "vyn_kis.qx2"};
    archiver.archives["/data/c.lzh"] = {"vyn_uma.qx2"};
    host.checked                     = {"/data/a.lzh", "/data/b.lzh", "/data/c.lzh"};
    const JobReport report           = Run();

    // Archive a used the private folders 1 and 2, so b starts at 3. No pause follows b, because
    // the job leaves before reaching it.
    const Log expected = Concat(
        kStart, Begin("/data/a.lzh", {"vyn_uma.qx2"}, 1), RunStart("/data/a.lzh"),
        Log{"ShowFile /data/.tovra-2/vyn_uma.qx2", "SetFilePercent 100",
            "ConvertQx2ToQx3 -1 /out/.tovra-1/vyn_uma.qx3 /data/.tovra-2/vyn_uma.qx2"},
        kRunEnd,
        Log{"DeleteFile /data/.tovra-2/vyn_uma.qx2", "OpenArchive /out/qcv2_a.lzh -> null",
            "Pack /out/qcv2_a.lzh /out/.tovra-1/vyn_uma.qx3"},
        End("/data/a.lzh", 1), Log{"Pause 100"},
        // b: extracted and listed, then the job ends; its private folders go, c is not touched.
        Begin("/data/b.lzh", {"VYN_UMA.QX2", "vyn_kis.qx2"}, 3), End("/data/b.lzh", 3));
    EXPECT_EQ(log, expected);

    EXPECT_TRUE(report.endedEarly);
    ASSERT_EQ(report.archives.size(), 3u);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Converted);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::EndedJob);
    // The name is reported exactly as it stands in the archive, in upper case, so the user can see
    // what ended the job.
    EXPECT_EQ(report.archives[1].firstMember, "VYN_UMA.QX2");
    EXPECT_EQ(report.archives[2].outcome, ArchiveOutcome::NotReached);
    EXPECT_FALSE(report.AllConverted());
}

// The first member fixes the direction for the whole archive. A qx3 member in an archive that
// began with qx2 is therefore not converted the other way but reported as NotKnownType.
TEST_F(JobFixture, MemberOfTheOtherFormatFailsAndIsNotPacked)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2", "vyn_kis.qx3", "vyn_ket5.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    converter.failingInputs               = {"/data/.tovra-2/vyn_ket5.qx2"};
    const JobReport report                = Run();

    // Guards the index from the end in the next check, which would wrap around on a short log.
    ASSERT_GE(log.size(), 6u);
    // Fifth from the end, because two folder removals, the unlock and the pause follow the pack.
    // Only the one converted file is named in it.
    EXPECT_EQ(log[log.size() - 5], "Pack /out/qcv2_sample.lzh /out/.tovra-1/vyn_uma.qx3");
    const std::vector<MemberReport>& members = report.archives[0].members;
    EXPECT_TRUE(members[0].converted);
    EXPECT_EQ(members[1].failure, MemberFailure::NotKnownType);
    // A failing conversion is not always reported alike: vyn_ket5.qx2 gives NoConversion here,
    // while vyn_uma.qx2, made to fail in the same way in the next test, gives ConversionFailed.
    EXPECT_EQ(members[2].failure, MemberFailure::NoConversion);
    EXPECT_EQ(report.FailedCount(), 2u);
    EXPECT_FALSE(report.AllConverted());
}

// The pack depends on the option and not on the number of converted files, so with none it is
// still called, with the archive's name and no file after it.
TEST_F(JobFixture, OptionOnWithNothingConvertedStillPacks)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    converter.failingInputs               = {"/data/.tovra-2/vyn_uma.qx2"};
    const JobReport report                = Run();

    const Log expected =
        Concat(kStart, Begin("/data/sample.lzh", {"vyn_uma.qx2"}, 1), RunStart("/data/sample.lzh"),
               Log{"ShowFile /data/.tovra-2/vyn_uma.qx2", "SetFilePercent 100",
                   "ConvertQx2ToQx3 -1 /out/.tovra-1/vyn_uma.qx3 /data/.tovra-2/vyn_uma.qx2"},
               kRunEnd,
               Log{"DeleteFile /data/.tovra-2/vyn_uma.qx2",
                   "OpenArchive /out/qcv2_sample.lzh -> null", "Pack /out/qcv2_sample.lzh"},
               End("/data/sample.lzh", 1), Log{"Pause 100"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(report.archives[0].members[0].failure, MemberFailure::ConversionFailed);
    EXPECT_TRUE(report.archives[0].packRan);
    // Tells a pack of nothing from one that was not made: packRan is true while the count is 0.
    EXPECT_EQ(report.archives[0].packedFiles, 0u);
}

// Two archives that would make the same output archive: the later one is refused before it is
// touched, and the earlier one is made as usual.
TEST_F(JobFixture, SameOutputArchiveTwiceRefusesTheLaterOne)
{
    archiver.archives["/data/sample.lzh"]   = {"vyn_uma.qx2"};
    archiver.archives["/data/b/sample.lzh"] = {"vyn_kis.qx2"};
    // Covers both ways to clash: another folder with the same file name, and the same path checked
    // twice. Both lead to /out/qcv2_sample.lzh.
    host.checked           = {"/data/sample.lzh", "/data/b/sample.lzh", "/data/sample.lzh"};
    const JobReport report = Run();

    // A single lock line shows that the later archives are refused by comparing names, before any
    // attempt to lock.
    EXPECT_EQ(std::count(log.begin(), log.end(), "LockOutputArchive /out/qcv2_sample.lzh"), 1);
    // rfind with position 0 can match only at the start of the line, so this counts the lines that
    // begin with Extract.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.rfind("Extract", 0) == 0; }),
              1);
    ASSERT_EQ(report.archives.size(), 3u);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Converted);
    // sameAs is the index of the archive that keeps the output name. The third entry points to 0
    // as well, not to the refused one at 1.
    for (std::size_t i : {1u, 2u})
    {
        EXPECT_EQ(report.archives[i].outcome, ArchiveOutcome::Skipped);
        EXPECT_EQ(report.archives[i].problem, ArchiveProblem::SameOutputArchive);
        EXPECT_EQ(report.archives[i].sameAs, 0u);
    }
    EXPECT_FALSE(report.AllConverted());
}

// The separator is added without looking at how the folder ends, so /out/ gives
// /out//qcv2_sample.lzh. The lock, the pack and the report must all use this same spelling.
TEST_F(JobFixture, OutputFolderEndingInSeparatorGivesTwoSeparators)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    host.outputFolder                     = "/out/";
    const JobReport report                = Run();
    EXPECT_EQ(report.archives[0].packArchive, "/out//qcv2_sample.lzh");
    EXPECT_EQ(report.archives[0].members[0].outputPath, "/out//vyn_uma.qx3");
    EXPECT_NE(std::find(log.begin(), log.end(), "LockOutputArchive /out//qcv2_sample.lzh"),
              log.end());
}

// The check for an empty selection comes before the output folder is even read, so the message
// about a missing folder does not appear.
TEST_F(JobFixture, NothingCheckedDoesNothingEvenWithoutOutputFolder)
{
    host.outputFolder      = "";
    const JobReport report = Run();
    EXPECT_EQ(log, Log({"GetCheckedArchivePaths"}));
    EXPECT_FALSE(report.ran);
}

// Here something is checked, so the empty folder text is noticed. The job stops before it asks for
// the archive option.
TEST_F(JobFixture, EmptyOutputFolderShowsTheMessageOnly)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    host.outputFolder                     = "";
    const JobReport report                = Run();
    EXPECT_EQ(log, Log({"GetCheckedArchivePaths", "GetOutputFolderText",
                        "ShowMessageBox 出力先を指定してください 確認"}));
    EXPECT_FALSE(report.ran);
}

// A missing or read-only output folder stops the job before any archive is touched.
TEST_F(JobFixture, UnusableOutputFolderStopsTheJobFirst)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    host.outputFolderFailure              = {FileProblem::AccessDenied, 30, "read-only"};
    const JobReport report                = Run();
    // The log ends at the folder check: stale files are not removed either, so an unusable folder
    // leaves both sides as they were.
    EXPECT_EQ(log, Log({"GetCheckedArchivePaths", "GetOutputFolderText", "GetArchiveOption",
                        "CheckOutputFolder /out"}));
    EXPECT_FALSE(report.ran);
    EXPECT_EQ(report.outputFolder.problem, FileProblem::AccessDenied);
    EXPECT_EQ(report.outputFolder.nErrno, 30);
    EXPECT_FALSE(report.AllConverted());
}

TEST_F(JobFixture, UnreadableAndEmptyArchivesAreSkippedAndTheJobGoesOn)
{
    archiver.archives["/data/empty.lzh"] = {};
    archiver.archives["/data/good.lzh"]  = {"vyn_uma.qx2"};
    host.checked           = {"/data/broken.lzh", "/data/empty.lzh", "/data/good.lzh"};
    host.option            = 0;
    const JobReport report = Run();

    // The lines for broken.lzh are written out because Begin would add a full listing; a failed
    // open is followed by neither a walk nor a CloseArchive. Skipped archives still use up two
    // folder numbers and get their pause, so good.lzh works in folders 5 and 6.
    const Log expected = Concat(
        kStart,
        Log{"MakePrivateFolder /out", "MakePrivateFolder /data/ or temp",
            "Extract /data/broken.lzh /data/.tovra-2", "OpenArchive /data/broken.lzh -> null"},
        End("/data/broken.lzh", 1, false), Log{"Pause 100"}, Begin("/data/empty.lzh", {}, 3, false),
        End("/data/empty.lzh", 3, false), Log{"Pause 100"},
        Begin("/data/good.lzh", {"vyn_uma.qx2"}, 5, false), RunStart("/data/good.lzh"),
        Log{"ShowFile /data/.tovra-6/vyn_uma.qx2", "SetFilePercent 100",
            "ConvertQx2ToQx3 -1 /out/.tovra-5/vyn_uma.qx3 /data/.tovra-6/vyn_uma.qx2"},
        kRunEnd,
        Log{"DeleteFile /data/.tovra-6/vyn_uma.qx2",
            "PlaceFile /out/.tovra-5/vyn_uma.qx3 /out/vyn_uma.qx3"},
        End("/data/good.lzh", 5, false), Log{"Pause 100"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Skipped);
    EXPECT_EQ(report.archives[0].problem, ArchiveProblem::NotReadable);
    EXPECT_EQ(report.archives[0].detail, "cannot open /data/broken.lzh");
    // No line may begin with RunCommand: the unreadable archive must not lead to a command being
    // run.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) { return line.rfind("RunCommand", 0) == 0; }),
        0);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::Skipped);
    EXPECT_EQ(report.archives[1].problem, ArchiveProblem::NoMember);
    EXPECT_EQ(report.archives[2].outcome, ArchiveOutcome::Converted);
    EXPECT_FALSE(report.AllConverted());
}

// A name that begins with '-' stays a name: the job hands names to the archiver's typed calls,
// never as a command line to be parsed.
TEST_F(JobFixture, BareArchiveNameStartingWithADashStaysAName)
{
    archiver.archives["-x.lzh"] = {"vyn_uma.qx2"};
    host.checked                = {"-x.lzh"};
    // With the output folder given as a dot, the expected paths begin with ./ and the archive name
    // keeps its dash behind the qcv2_ prefix.
    host.outputFolder           = ".";
    const JobReport report      = Run();
    // The two spaces are intended. A bare name has no folder part, so the text between the call's
    // name and "or temp" is empty.
    EXPECT_NE(std::find(log.begin(), log.end(), "MakePrivateFolder  or temp"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Extract -x.lzh .tovra-2"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Pack ./qcv2_-x.lzh ./.tovra-1/vyn_uma.qx3"),
              log.end());
    EXPECT_TRUE(report.AllConverted());
}

TEST_F(JobFixture, PrivateFolderFailureSkipsTheArchive)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    host.privateFolderFails               = true;
    const JobReport report                = Run();
    // The first folder, in /out, already fails, so the member folder is not tried and there is
    // nothing to remove. The lock taken before it must still be released, and the pause still
    // follows.
    EXPECT_EQ(log,
              Concat(kStart, Log{"LockOutputArchive /out/qcv2_sample.lzh", "MakePrivateFolder /out",
                                 "UnlockOutputArchive /out/qcv2_sample.lzh", "Pause 100"}));
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Skipped);
    EXPECT_EQ(report.archives[0].problem, ArchiveProblem::NoPrivateFolder);
    EXPECT_EQ(report.archives[0].file.problem, FileProblem::NoSpace);
}

// Another run holds the output archive: this archive is refused untouched, the next one goes on.
TEST_F(JobFixture, OutputArchiveLockedByAnotherRunIsRefused)
{
    archiver.archives["/data/a.lzh"] = {"vyn_uma.qx2"};
    archiver.archives["/data/b.lzh"] = {"vyn_uma.qx2"};
    host.checked                     = {"/data/a.lzh", "/data/b.lzh"};
    // Matched against the full path of the output archive, so only a is refused and b can take its
    // own lock.
    host.busyArchives                = {"/out/qcv2_a.lzh"};
    const JobReport report           = Run();
    // A lock that was not obtained is not released, and no private folder is made: after the busy
    // line comes the pause, then the next archive.
    const Log head = Concat(kStart, Log{"LockOutputArchive /out/qcv2_a.lzh -> busy", "Pause 100",
                                        "LockOutputArchive /out/qcv2_b.lzh"});
    // Makes sure the iterator to the end of the head stays inside the log. Only the beginning is
    // compared; what b does after its lock is covered by the report.
    ASSERT_GE(log.size(), head.size());
    EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Skipped);
    EXPECT_EQ(report.archives[0].problem, ArchiveProblem::OutputArchiveBusy);
    EXPECT_EQ(report.archives[0].file.problem, FileProblem::Busy);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::Converted);
    EXPECT_EQ(report.DoneCount(), 1u);
}

// An output archive that exists already is added to, as the archiver's m does; the report says
// how many of its members were replaced.
TEST_F(JobFixture, ExistingOutputArchiveIsAddedToAndTheReplacedMembersCounted)
{
    archiver.archives["/data/sample.lzh"]     = {"vyn_uma.qx2", "vyn_kis.qx2"};
    // The existing member is in upper case to show that names are matched without regard to case:
    // VYN_UMA.QX3 is replaced by vyn_uma.qx3. vyn_kis.qx3 is new and vyn_ods.qx3 is left alone,
    // which gives a count of 1.
    archiver.archives["/out/qcv2_sample.lzh"] = {"VYN_UMA.QX3", "vyn_ods.qx3"};
    host.checked                              = {"/data/sample.lzh"};
    const JobReport report                    = Run();
    const ArchiveReport& archive              = report.archives[0];
    EXPECT_TRUE(archive.packOk);
    EXPECT_TRUE(archive.packAddedToExisting);
    EXPECT_EQ(archive.packReplaced, 1u);
    EXPECT_TRUE(report.AllConverted());
}

// Members the extraction did not deliver whole are reported with the archiver's verdict and left
// out of the run; a name the archiver refused never becomes a path.
TEST_F(JobFixture, MembersTheArchiverDidNotDeliverAreReportedNotConverted)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2", "..", "vyn_kis.qx2", "vyn_ods.qx2",
                                             "vyn_den1.qx2"};
    // Four outcomes for five members; vyn_den1.qx2 is left out on purpose, to see how a member
    // without a verdict is treated.
    archiver.extractOutcomes["/data/sample.lzh"] = {
        {"vyn_uma.qx2",          lha::MemberStatus::Done,                        ""},
        {         "..", lha::MemberStatus::SkippedUnsafe,  "name leaves the folder"},
        {"vyn_kis.qx2",      lha::MemberStatus::CrcError, "CRC 1234, expected 4321"},
        {"vyn_ods.qx2",        lha::MemberStatus::Failed,               "disk full"},
    };
    host.checked           = {"/data/sample.lzh"};
    const JobReport report = Run();

    // The listing still names all five members, but the run holds only the one that was delivered,
    // so its percentage is 100 and not 20. The others are neither converted nor deleted one by
    // one; their folder goes as a whole.
    const Log expected = Concat(
        kStart,
        Begin("/data/sample.lzh",
              {"vyn_uma.qx2", "..", "vyn_kis.qx2", "vyn_ods.qx2", "vyn_den1.qx2"}, 1),
        RunStart("/data/sample.lzh"),
        Log{"ShowFile /data/.tovra-2/vyn_uma.qx2", "SetFilePercent 100",
            "ConvertQx2ToQx3 -1 /out/.tovra-1/vyn_uma.qx3 /data/.tovra-2/vyn_uma.qx2"},
        kRunEnd,
        Log{"DeleteFile /data/.tovra-2/vyn_uma.qx2", "OpenArchive /out/qcv2_sample.lzh -> null",
            "Pack /out/qcv2_sample.lzh /out/.tovra-1/vyn_uma.qx3"},
        End("/data/sample.lzh", 1), Log{"Pause 100"});
    EXPECT_EQ(log, expected);
    const auto& members = report.archives[0].members;
    // Members that were left out keep their place in the report, so the indexes below follow the
    // order of the archive.
    ASSERT_EQ(members.size(), 5u);
    EXPECT_TRUE(members[0].converted);
    EXPECT_EQ(members[1].failure, MemberFailure::UnsafeName);
    EXPECT_EQ(members[2].failure, MemberFailure::CrcError);
    EXPECT_EQ(members[2].detail, "CRC 1234, expected 4321");
    EXPECT_EQ(members[3].failure, MemberFailure::NotExtracted);
    EXPECT_EQ(members[3].detail, "disk full");
    EXPECT_EQ(members[4].failure, MemberFailure::NotExtracted); // the archiver said nothing of it
}

// Damage after valid members: they are converted and packed, the archive is reported damaged
// and the job does not count as a success.
TEST_F(JobFixture, DamageAfterTheMembersIsReported)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    // The offset of the damage and its text; the member before it is delivered as usual.
    archiver.damage["/data/sample.lzh"]   = {97, "damaged header at offset 97"};
    host.checked                          = {"/data/sample.lzh"};
    const JobReport report                = Run();
    const ArchiveReport& archive          = report.archives[0];
    // The outcome stays Converted because the members were made and packed. The damage shows in
    // its own fields and in AllConverted being false.
    EXPECT_EQ(archive.outcome, ArchiveOutcome::Converted);
    EXPECT_TRUE(archive.members[0].converted);
    EXPECT_TRUE(archive.packOk);
    EXPECT_TRUE(archive.damaged);
    EXPECT_TRUE(archive.damageOffsetKnown);
    EXPECT_EQ(archive.damageOffset, 97u);
    EXPECT_EQ(archive.damageDetail, "damaged header at offset 97");
    EXPECT_FALSE(report.AllConverted());
}

TEST_F(JobFixture, FailedPackIsReportedAndNotDone)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    // A code other than 0 makes the pack fail, and packErrno supplies the cause to report with it.
    archiver.packCode                     = 1;
    archiver.packErrno                    = ENOSPC;
    host.checked                          = {"/data/sample.lzh"};
    const JobReport report                = Run();
    EXPECT_TRUE(report.archives[0].packRan);
    EXPECT_FALSE(report.archives[0].packOk);
    EXPECT_FALSE(report.archives[0].packError.empty());
    EXPECT_EQ(report.archives[0].packErrno, ENOSPC); // the summary's cause
    // The conversion itself worked, but with the option on an archive is done only once its pack
    // has succeeded.
    EXPECT_EQ(report.DoneCount(), 0u);
    EXPECT_EQ(report.FailedPackCount(), 1u);
    EXPECT_FALSE(report.AllConverted());
}

// The private folders and the lock go on every path, an exception from the archiver included.
TEST_F(JobFixture, ScopeGuardsCleanUpWhenTheArchiverThrows)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    // The hook sees the archiver's command as arguments, and m is the pack. Throwing there hits
    // the job when both private folders and the lock exist, so all three have to be cleaned up.
    archiver.onCommand                    = [](const std::vector<std::string>& args) {
        if (args[0] == "m")
            throw std::runtime_error("out of memory");
    };
    // The exception passes through the job to the caller; it is not turned into a report.
    EXPECT_THROW(Run(), std::runtime_error);
    ASSERT_GE(log.size(), 3u);
    // The last three lines are the two folder removals and the unlock. No pause follows, since the
    // exception leaves before it.
    EXPECT_EQ(Log(log.end() - 3, log.end()), End("/data/sample.lzh", 1));
}

// The phases and the archive's number reach a job progress view when the host has one.
TEST_F(JobFixture, PhasesAreShownThroughTheJobProgressView)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    host.showPhases                       = true;
    Run();
    // Gives the index of the first matching line, or the log's size if there is none. The line on
    // the left of an EXPECT_LT below is thus also shown to be present, because a missing one could
    // not be less than anything.
    const auto at = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    EXPECT_LT(at("ShowArchiveNumber 0 1"), at("ShowPhase Extracting"));
    EXPECT_LT(at("ShowPhase Extracting"), at("Extract /data/sample.lzh /data/.tovra-2"));
    EXPECT_LT(at("ShowPhase Converting"), at("RunProgressDialog"));
    EXPECT_LT(at("ShowPhase Packing"), at("OpenArchive /out/qcv2_sample.lzh -> null"));
    EXPECT_LT(at("ShowPhase Packing"), static_cast<std::ptrdiff_t>(log.size()));
}

// A batch run converts through the converter's own call, without the progress dialog and
// without a registered window; the job's progress view hears the archive, its phases and files.
TEST_F(JobFixture, BatchRunConvertsWithoutTheProgressDialog)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2", "vyn_kis.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    host.showPhases                       = true;
    JobOptions options;
    options.bBatch         = true;
    const JobReport report = RunConversionJob(host, archiver, converter, options);

    const Log listing  = Listing("/data/sample.lzh", {"vyn_uma.qx2", "vyn_kis.qx2"});
    // Written out instead of using Begin and RunStart, because the order differs: the archive is
    // announced before the lock, and the phases stand between the other calls. The dialog lines
    // and kRunEnd are absent.
    const Log expected = Concat(
        kStart,
        Log{"ShowArchiveNumber 0 1", "ShowArchive /data/sample.lzh",
            "LockOutputArchive /out/qcv2_sample.lzh", "MakePrivateFolder /out",
            "MakePrivateFolder /data/ or temp", "ShowPhase Extracting",
            "Extract /data/sample.lzh /data/.tovra-2"},
        listing,
        Log{"ShowPhase Converting", "ShowFile /data/.tovra-2/vyn_uma.qx2", "SetFilePercent 50",
            "ConvertQx2ToQx3 -1 /out/.tovra-1/vyn_uma.qx3 /data/.tovra-2/vyn_uma.qx2",
            "ShowFile /data/.tovra-2/vyn_kis.qx2", "SetFilePercent 100",
            "ConvertQx2ToQx3 -1 /out/.tovra-1/vyn_kis.qx3 /data/.tovra-2/vyn_kis.qx2",
            "DeleteFile /data/.tovra-2/vyn_uma.qx2", "DeleteFile /data/.tovra-2/vyn_kis.qx2",
            "ShowPhase Packing", "OpenArchive /out/qcv2_sample.lzh -> null",
            "Pack /out/qcv2_sample.lzh /out/.tovra-1/vyn_uma.qx3 /out/.tovra-1/vyn_kis.qx3"},
        End("/data/sample.lzh", 1), Log{"Pause 100"});
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(report.AllConverted());
    // One archive at a time (-j 1): the pack compresses on one thread too.
    EXPECT_EQ(archiver.packThreads, (std::vector<unsigned>{1}));
}

// A stop asked for during the first file's conversion: that file's output is not counted, the
// files after it are not started, nothing is packed, the private folders go, later archives are
// not touched.
TEST_F(JobFixture, StopDuringAConversionEndsTheJobCleanly)
{
    archiver.archives["/data/a.lzh"] = {"vyn_uma.qx2", "vyn_kis.qx2"};
    archiver.archives["/data/b.lzh"] = {"vyn_uma.qx2"};
    host.checked                     = {"/data/a.lzh", "/data/b.lzh"};
    // Three line reports for each file, so the progress within a file would go 33, 66, 100 and a
    // stop can fall in the middle.
    converter.linesPerFile           = 3;
    // Asked again at the second line report of the first file, after the first was answered.
    host.stop              = [&] { return converter.answers.size() == 1; };
    const JobReport report = Run();

    EXPECT_TRUE(report.stopped);
    // 1 tells the converter to go on and 0 to stop. At the first report no answer is stored yet,
    // so the stop is not asked for; at the second there is one, so it is. Afterwards there are two
    // and the condition is false again, so the job has to remember the stop itself.
    EXPECT_EQ(converter.answers, (std::vector<LRESULT>{1, 0}));
    // The third line report is missing because the converter gave up. Both extracted inputs are
    // deleted although the second was never started, and there is no probe, no pack and no pause.
    const Log tail = Concat(
        Log{"ConvertQx2ToQx3 -1 /out/.tovra-1/vyn_uma.qx3 /data/.tovra-2/vyn_uma.qx2",
            "SetLinePercent 33", "SetLinePercent 66", "EndDialog 2", "SetProgressMessage null 0",
            "DeleteFile /data/.tovra-2/vyn_uma.qx2", "DeleteFile /data/.tovra-2/vyn_kis.qx2"},
        End("/data/a.lzh", 1));
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(Log(log.end() - static_cast<std::ptrdiff_t>(tail.size()), log.end()), tail);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Stopped);
    EXPECT_EQ(report.archives[0].stoppedIn, JobPhase::Converting);
    EXPECT_EQ(report.archives[0].members[0].failure, MemberFailure::Stopped);
    // A file that was not started is reported in the same way as the one that was interrupted.
    EXPECT_EQ(report.archives[0].members[1].failure, MemberFailure::Stopped);
    EXPECT_FALSE(report.archives[0].packRan);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::NotReached);
}

// A stop during the pack: the archiver gives up (leaving no archive), the archive is reported
// stopped, none of its members counted as made and its pack not as failed; the next one is not
// started. A stop that comes once the pack is done leaves that archive done.
TEST_F(JobFixture, StopDuringThePackAndAfterIt)
{
    archiver.archives["/data/a.lzh"] = {"vyn_uma.qx2"};
    archiver.archives["/data/b.lzh"] = {"vyn_uma.qx2"};
    host.checked                     = {"/data/a.lzh", "/data/b.lzh"};
    // Both lambdas hold this by reference: the archiver's hook sets it when the pack begins and
    // the host's answer reads it. The stop therefore cannot be seen during the conversions before
    // it.
    bool stopAsked                   = false;
    host.stop                        = [&] { return stopAsked; };
    archiver.onCommand               = [&](const std::vector<std::string>& args) {
        if (args[0] == "m")
            stopAsked = true;
    };
    archiver.packCode = 1; // the archiver saw the stop
    JobReport report  = Run();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Stopped);
    EXPECT_EQ(report.archives[0].stoppedIn, JobPhase::Packing);
    EXPECT_FALSE(report.archives[0].packOk);
    // The pack was called, but a pack given up for a stop is reported as not run. That keeps it
    // out of FailedPackCount, where only real failures belong.
    EXPECT_FALSE(report.archives[0].packRan);
    // The file had been converted, but its output did not reach an archive, so it is turned back
    // to Stopped and ConvertedCount is 0.
    EXPECT_EQ(report.archives[0].members[0].failure, MemberFailure::Stopped);
    EXPECT_EQ(report.ConvertedCount(), 0u);
    EXPECT_EQ(report.FailedPackCount(), 0u);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::NotReached);
    // A stopped archive ends with its unlock and without the pause.
    EXPECT_EQ(log.back(), "UnlockOutputArchive /out/qcv2_a.lzh");

    // The second run uses the same recorders with their hooks still in place. The log must be
    // emptied and the flag reset, or the new run would be stopped from its start.
    log.clear();
    stopAsked         = false;
    archiver.packCode = 0; // this time the pack was through before the stop was seen
    report            = Run();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Converted);
    EXPECT_TRUE(report.archives[0].packOk);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::NotReached);
    // Archive a finished in full, pause included, and the stop took effect before b wrote a line
    // to the log.
    EXPECT_EQ(log.back(), "Pause 100");
}

// The label becomes part of the test's name, so it has to be unique in its list and made of
// letters, digits or underscores.
struct NameCase
{
    const char* label;
    const char* archive;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

// Adds nothing of its own; it ties the parameter type to a suite name that TEST_P and the
// instantiation below both refer to.
class ArchiveNameRule : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ArchiveNameRule, OutputArchiveName)
{
    EXPECT_EQ(MakeOutputArchiveName("/out", GetParam().archive), GetParam().expected);
}

// The text qx3_ in the name selects the prefix qcv3_ and is removed wherever it stands: aqx3_qx3_b
// loses it twice and becomes ab. The match is case-sensitive, so QX3_sample keeps its name and
// gets qcv2_. The extension is always written as .lzh, even for sample.LZH.
INSTANTIATE_TEST_SUITE_P(
    Names, ArchiveNameRule,
    ::testing::Values(NameCase{"plain", "/data/sample.lzh", "/out/qcv2_sample.lzh"},
                      NameCase{"qx3Prefix", "/data/qx3_sample.lzh", "/out/qcv3_sample.lzh"},
                      NameCase{"everyOccurrence", "/data/aqx3_qx3_b.lzh", "/out/qcv3_ab.lzh"},
                      NameCase{"upperCaseKept", "/data/QX3_sample.lzh", "/out/qcv2_QX3_sample.lzh"},
                      NameCase{"bareName", "sample.LZH", "/out/qcv2_sample.lzh"}),
    [](const auto& p) { return std::string(p.param.label); });

// A direction of -1 means that the name fits neither format; the output is then left empty and not
// compared.
struct DirectionCase
{
    const char* label;
    const char* name;
    int direction;
    const char* output;
};

void PrintTo(const DirectionCase& c, std::ostream* os)
{
    *os << c.label;
}

class DirectionRule : public ::testing::TestWithParam<DirectionCase>
{
};

TEST_P(DirectionRule, DirectionAndOutputName)
{
    EXPECT_EQ(DirectionFromName(GetParam().name), GetParam().direction);
    // An output name exists only for a known direction, so MakeOutputName is not called with -1.
    if (GetParam().direction >= 0)
    {
        EXPECT_EQ(MakeOutputName(GetParam().name, GetParam().direction), GetParam().output);
    }
}

// The name is searched for .qx3 before .qx2, and anywhere, not just at the end. So a.qx3.qx2 gives
// 0 and becomes a.qx2.qx2, and a.qx2b still counts as qx2. Each occurrence is replaced, which
// turns x.qx2.qx2 into x.qx3.qx3.
INSTANTIATE_TEST_SUITE_P(
    Names, DirectionRule,
    ::testing::Values(DirectionCase{"qx2", "vyn_uma.qx2", 1, "vyn_uma.qx3"},
                      DirectionCase{"qx3", "vyn_uma.qx3", 0, "vyn_uma.qx2"},
                      DirectionCase{"qx3LookedForFirst", "a.qx3.qx2", 0, "a.qx2.qx2"},
                      DirectionCase{"upperCase", "VYN_UMA.QX2", -1, ""},
                      DirectionCase{"neither", "readme.txt", -1, ""},
                      DirectionCase{"inTheMiddle", "a.qx2b", 1, "a.qx3b"},
                      DirectionCase{"everyOccurrence", "x.qx2.qx2", 1, "x.qx3.qx3"}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
} // namespace tovra::core
