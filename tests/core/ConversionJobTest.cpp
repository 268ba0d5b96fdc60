// The conversion job against recorders: the whole log of calls for each case.
#include <gtest/gtest.h>
#include <ostream>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Recorders.h"
#include "tovra/core/ConversionJob.h"

namespace tovra::core
{
namespace
{

using testing::CRecordingArchiver;
using testing::CRecordingConverter;
using testing::CRecordingHost;
using testing::Log;

struct JobFixture : ::testing::Test
{
    Log log;
    CRecordingArchiver archiver{log};
    CRecordingConverter converter{log};
    CRecordingHost host{log};

    JobReport Run() { return RunConversionJob(host, archiver, converter); }

    // The lines of one archive's listing walk.
    static Log Listing(const std::string& archive, const std::vector<std::string>& members)
    {
        Log lines = {"OpenArchive " + archive};
        if (members.empty())
        {
            lines.push_back("FindFirst *.* -> none");
        }
        else
        {
            lines.push_back("FindFirst *.* -> " + members[0]);
            for (std::size_t i = 1; i < members.size(); ++i)
                lines.push_back("FindNext -> " + members[i]);
            lines.push_back("FindNext -> none");
        }
        lines.push_back("CloseArchive");
        return lines;
    }
};

template <typename... Parts> Log Concat(const Parts&... parts)
{
    Log all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

const Log kStart = {"GetCheckedArchivePaths", "GetOutputFolderText", "GetArchiveOption"};
const Log kRunStart(const std::string& archive)
{
    return {"RunProgressDialog", "SetBarRange 1009 0 100", "SetBarRange 1010 0 100",
            "SetText 1007 " + archive, "SetProgressMessage window 1124"};
}
const Log kRunEnd = {"EndDialog 2", "SetProgressMessage null 0"};

TEST_F(JobFixture, WorkedExampleToQx3)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2", "vyn_kis.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    const JobReport report                = Run();

    const Log expected = Concat(
        kStart,
        Log{"MakePrivateFolder /data/",
            "RunCommand e -mc -n1 -jse2 /data/sample.lzh /data/.tovra-1/ *.*"},
        Listing("/data/sample.lzh", {"vyn_uma.qx2", "vyn_kis.qx2"}), kRunStart("/data/sample.lzh"),
        Log{"SetText 1008 /data/.tovra-1/vyn_uma.qx2", "SetBarPosition 1009 50",
            "ConvertQx2ToQx3 -1 /out/vyn_uma.qx3 /data/.tovra-1/vyn_uma.qx2",
            "SetText 1008 /data/.tovra-1/vyn_kis.qx2", "SetBarPosition 1009 100",
            "ConvertQx2ToQx3 -1 /out/vyn_kis.qx3 /data/.tovra-1/vyn_kis.qx2"},
        kRunEnd,
        Log{"DeleteFile /data/.tovra-1/vyn_uma.qx2", "DeleteFile /data/.tovra-1/vyn_kis.qx2",
            "RunCommand m -mc -n1 -jse2 /out/qcv2_sample.lzh /out/vyn_uma.qx3 /out/vyn_kis.qx3",
            "RemovePrivateFolder /data/.tovra-1", "Pause 100"});
    EXPECT_EQ(log, expected);

    ASSERT_EQ(report.archives.size(), 1u);
    const ArchiveReport& archive = report.archives[0];
    EXPECT_EQ(archive.outcome, ArchiveOutcome::Converted);
    EXPECT_EQ(archive.direction, 1);
    EXPECT_TRUE(archive.packRan);
    EXPECT_TRUE(archive.packOk);
    EXPECT_EQ(archive.packArchive, "/out/qcv2_sample.lzh");
    EXPECT_EQ(archive.packedFiles, 2u);
    EXPECT_EQ(report.ConvertedCount(), 2u);
    EXPECT_TRUE(report.AllConverted());
    // The extraction and the pack can be stopped.
    EXPECT_TRUE(archiver.bHooksCanStop);
}

TEST_F(JobFixture, QX3ArchiveGoesToQx2WithQcv3Name)
{
    archiver.archives["/data/qx3_sample.lzh"] = {"vyn_uma.qx3"};
    host.checked                              = {"/data/qx3_sample.lzh"};
    host.option                               = 0;
    const JobReport report                    = Run();

    const Log expected =
        Concat(kStart,
               Log{"MakePrivateFolder /data/",
                   "RunCommand e -mc -n1 -jse2 /data/qx3_sample.lzh /data/.tovra-1/ *.*"},
               Listing("/data/qx3_sample.lzh", {"vyn_uma.qx3"}), kRunStart("/data/qx3_sample.lzh"),
               Log{"SetText 1008 /data/.tovra-1/vyn_uma.qx3", "SetBarPosition 1009 100",
                   "ConvertQx3ToQx2 -1 /data/.tovra-1/vyn_uma.qx3 /out/vyn_uma.qx2"},
               kRunEnd,
               Log{"DeleteFile /data/.tovra-1/vyn_uma.qx3", "RemovePrivateFolder /data/.tovra-1",
                   "Pause 100"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(report.archives[0].direction, 0);
    EXPECT_FALSE(report.archives[0].packRan);
    EXPECT_EQ(MakeOutputArchiveName("/out", "/data/qx3_sample.lzh"), "/out/qcv3_sample.lzh");
}

TEST_F(JobFixture, UpperCaseFirstMemberEndsTheJobAndIsReported)
{
    archiver.archives["/data/a.lzh"] = {"vyn_uma.qx2"};
    archiver.archives["/data/b.lzh"] = {"VYN_UMA.QX2", "vyn_kis.qx2"};
    archiver.archives["/data/c.lzh"] = {"vyn_uma.qx2"};
    host.checked                     = {"/data/a.lzh", "/data/b.lzh", "/data/c.lzh"};
    const JobReport report           = Run();

    const Log expected = Concat(
        kStart,
        Log{"MakePrivateFolder /data/",
            "RunCommand e -mc -n1 -jse2 /data/a.lzh /data/.tovra-1/ *.*"},
        Listing("/data/a.lzh", {"vyn_uma.qx2"}), kRunStart("/data/a.lzh"),
        Log{"SetText 1008 /data/.tovra-1/vyn_uma.qx2", "SetBarPosition 1009 100",
            "ConvertQx2ToQx3 -1 /out/vyn_uma.qx3 /data/.tovra-1/vyn_uma.qx2"},
        kRunEnd,
        Log{"DeleteFile /data/.tovra-1/vyn_uma.qx2",
            "RunCommand m -mc -n1 -jse2 /out/qcv2_a.lzh /out/vyn_uma.qx3",
            "RemovePrivateFolder /data/.tovra-1", "Pause 100"},
        // b: extracted and listed, then the job ends; its private folder goes, c is not touched.
        Log{"MakePrivateFolder /data/",
            "RunCommand e -mc -n1 -jse2 /data/b.lzh /data/.tovra-2/ *.*"},
        Listing("/data/b.lzh", {"VYN_UMA.QX2", "vyn_kis.qx2"}),
        Log{"RemovePrivateFolder /data/.tovra-2"});
    EXPECT_EQ(log, expected);

    EXPECT_TRUE(report.endedEarly);
    ASSERT_EQ(report.archives.size(), 3u);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Converted);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::EndedJob);
    EXPECT_NE(report.archives[1].reason.find("VYN_UMA.QX2"), std::string::npos);
    EXPECT_EQ(report.archives[2].outcome, ArchiveOutcome::NotReached);
    EXPECT_FALSE(report.AllConverted());
}

TEST_F(JobFixture, MemberOfTheOtherFormatFailsAndIsNotPacked)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2", "vyn_kis.qx3"};
    host.checked                          = {"/data/sample.lzh"};
    const JobReport report                = Run();

    const Log expected = Concat(
        kStart,
        Log{"MakePrivateFolder /data/",
            "RunCommand e -mc -n1 -jse2 /data/sample.lzh /data/.tovra-1/ *.*"},
        Listing("/data/sample.lzh", {"vyn_uma.qx2", "vyn_kis.qx3"}), kRunStart("/data/sample.lzh"),
        Log{"SetText 1008 /data/.tovra-1/vyn_uma.qx2", "SetBarPosition 1009 50",
            "ConvertQx2ToQx3 -1 /out/vyn_uma.qx3 /data/.tovra-1/vyn_uma.qx2",
            "SetText 1008 /data/.tovra-1/vyn_kis.qx3", "SetBarPosition 1009 100",
            "ConvertQx2ToQx3 -1 /out/vyn_kis.qx3 /data/.tovra-1/vyn_kis.qx3"},
        kRunEnd,
        Log{"DeleteFile /data/.tovra-1/vyn_uma.qx2", "DeleteFile /data/.tovra-1/vyn_kis.qx3",
            "RunCommand m -mc -n1 -jse2 /out/qcv2_sample.lzh /out/vyn_uma.qx3",
            "RemovePrivateFolder /data/.tovra-1", "Pause 100"});
    EXPECT_EQ(log, expected);
    const MemberReport& kis = report.archives[0].members[1];
    EXPECT_FALSE(kis.converted);
    EXPECT_EQ(kis.failure, MemberFailure::NotKnownType);
    EXPECT_EQ(report.FailedCount(), 1u);
    EXPECT_FALSE(report.AllConverted());
}

TEST_F(JobFixture, OptionOnWithNothingConvertedStillPacks)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    converter.failingInputs               = {"/data/.tovra-1/vyn_uma.qx2"};
    const JobReport report                = Run();

    const Log expected =
        Concat(kStart,
               Log{"MakePrivateFolder /data/",
                   "RunCommand e -mc -n1 -jse2 /data/sample.lzh /data/.tovra-1/ *.*"},
               Listing("/data/sample.lzh", {"vyn_uma.qx2"}), kRunStart("/data/sample.lzh"),
               Log{"SetText 1008 /data/.tovra-1/vyn_uma.qx2", "SetBarPosition 1009 100",
                   "ConvertQx2ToQx3 -1 /out/vyn_uma.qx3 /data/.tovra-1/vyn_uma.qx2"},
               kRunEnd,
               Log{"DeleteFile /data/.tovra-1/vyn_uma.qx2",
                   "RunCommand m -mc -n1 -jse2 /out/qcv2_sample.lzh",
                   "RemovePrivateFolder /data/.tovra-1", "Pause 100"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(report.archives[0].members[0].failure, MemberFailure::ConversionFailed);
    EXPECT_TRUE(report.archives[0].packRan);
    EXPECT_EQ(report.archives[0].packedFiles, 0u);
}

TEST_F(JobFixture, SameArchiveTwiceIsHandledTwiceIntoTheSameOutputArchive)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh", "/data/sample.lzh"};
    const JobReport report                = Run();

    const auto once = [](int n) {
        const std::string priv = "/data/.tovra-" + std::to_string(n);
        return Concat(Log{"MakePrivateFolder /data/",
                          "RunCommand e -mc -n1 -jse2 /data/sample.lzh " + priv + "/ *.*"},
                      Listing("/data/sample.lzh", {"vyn_uma.qx2"}), kRunStart("/data/sample.lzh"),
                      Log{"SetText 1008 " + priv + "/vyn_uma.qx2", "SetBarPosition 1009 100",
                          "ConvertQx2ToQx3 -1 /out/vyn_uma.qx3 " + priv + "/vyn_uma.qx2"},
                      kRunEnd,
                      Log{"DeleteFile " + priv + "/vyn_uma.qx2",
                          "RunCommand m -mc -n1 -jse2 /out/qcv2_sample.lzh /out/vyn_uma.qx3",
                          "RemovePrivateFolder " + priv, "Pause 100"});
    };
    EXPECT_EQ(log, Concat(kStart, once(1), once(2)));
    EXPECT_EQ(report.archives.size(), 2u);
    EXPECT_TRUE(report.AllConverted());
}

TEST_F(JobFixture, OutputFolderEndingInSeparatorGivesTwoSeparators)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    host.outputFolder                     = "/out/";
    Run();

    const Log expected =
        Concat(kStart,
               Log{"MakePrivateFolder /data/",
                   "RunCommand e -mc -n1 -jse2 /data/sample.lzh /data/.tovra-1/ *.*"},
               Listing("/data/sample.lzh", {"vyn_uma.qx2"}), kRunStart("/data/sample.lzh"),
               Log{"SetText 1008 /data/.tovra-1/vyn_uma.qx2", "SetBarPosition 1009 100",
                   "ConvertQx2ToQx3 -1 /out//vyn_uma.qx3 /data/.tovra-1/vyn_uma.qx2"},
               kRunEnd,
               Log{"DeleteFile /data/.tovra-1/vyn_uma.qx2",
                   "RunCommand m -mc -n1 -jse2 /out//qcv2_sample.lzh /out//vyn_uma.qx3",
                   "RemovePrivateFolder /data/.tovra-1", "Pause 100"});
    EXPECT_EQ(log, expected);
}

TEST_F(JobFixture, NothingCheckedDoesNothingEvenWithoutOutputFolder)
{
    host.outputFolder      = "";
    const JobReport report = Run();
    EXPECT_EQ(log, Log({"GetCheckedArchivePaths"}));
    EXPECT_FALSE(report.ran);
}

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

TEST_F(JobFixture, UnreadableAndEmptyArchivesAreSkippedAndTheJobGoesOn)
{
    archiver.archives["/data/empty.lzh"] = {};
    archiver.archives["/data/good.lzh"]  = {"vyn_uma.qx2"};
    host.checked           = {"/data/broken.lzh", "/data/empty.lzh", "/data/good.lzh"};
    host.option            = 0;
    const JobReport report = Run();

    const Log expected = Concat(
        kStart,
        Log{"MakePrivateFolder /data/",
            "RunCommand e -mc -n1 -jse2 /data/broken.lzh /data/.tovra-1/ *.*",
            "OpenArchive /data/broken.lzh -> null", "RemovePrivateFolder /data/.tovra-1",
            "Pause 100"},
        Log{"MakePrivateFolder /data/",
            "RunCommand e -mc -n1 -jse2 /data/empty.lzh /data/.tovra-2/ *.*"},
        Listing("/data/empty.lzh", {}), Log{"RemovePrivateFolder /data/.tovra-2", "Pause 100"},
        Log{"MakePrivateFolder /data/",
            "RunCommand e -mc -n1 -jse2 /data/good.lzh /data/.tovra-3/ *.*"},
        Listing("/data/good.lzh", {"vyn_uma.qx2"}), kRunStart("/data/good.lzh"),
        Log{"SetText 1008 /data/.tovra-3/vyn_uma.qx2", "SetBarPosition 1009 100",
            "ConvertQx2ToQx3 -1 /out/vyn_uma.qx3 /data/.tovra-3/vyn_uma.qx2"},
        kRunEnd,
        Log{"DeleteFile /data/.tovra-3/vyn_uma.qx2", "RemovePrivateFolder /data/.tovra-3",
            "Pause 100"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Skipped);
    EXPECT_EQ(report.archives[0].reason, "cannot be read as an LHA archive");
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::Skipped);
    EXPECT_EQ(report.archives[1].reason, "holds no member");
    EXPECT_EQ(report.archives[2].outcome, ArchiveOutcome::Converted);
    EXPECT_FALSE(report.AllConverted());
}

TEST_F(JobFixture, BareArchiveNameIsExtractedBesideItInTheCurrentFolder)
{
    archiver.archives["sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                    = {"sample.lzh"};
    host.option                     = 0;
    Run();
    EXPECT_EQ(log[3], "MakePrivateFolder ");
    EXPECT_EQ(log[4], "RunCommand e -mc -n1 -jse2 sample.lzh .tovra-1/ *.*");
}

TEST_F(JobFixture, PrivateFolderFailureSkipsTheArchive)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    host.checked                          = {"/data/sample.lzh"};
    host.privateFolderFails               = true;
    const JobReport report                = Run();
    EXPECT_EQ(log, Concat(kStart, Log{"MakePrivateFolder /data/", "Pause 100"}));
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Skipped);
    EXPECT_EQ(report.archives[0].reason, "no room");
}

// Members the extraction did not deliver whole are reported and left out of the run; an unsafe
// name never becomes a path, so nothing outside the private and the output folder is read,
// written or deleted.
TEST_F(JobFixture, UnsafeAndDamagedMembersAreReportedNotConverted)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2", "..", "vyn_kis.qx2", "vyn_ods.qx2"};
    archiver.extractOutcomes["/data/sample.lzh"] = {
        {"vyn_uma.qx2",          lha::MemberStatus::Done,                        ""},
        {         "..", lha::MemberStatus::SkippedUnsafe,  "name leaves the folder"},
        {"vyn_kis.qx2",      lha::MemberStatus::CrcError, "CRC 1234, expected 4321"},
        {"vyn_ods.qx2",        lha::MemberStatus::Failed,               "disk full"},
    };
    host.checked           = {"/data/sample.lzh"};
    const JobReport report = Run();

    const Log expected =
        Concat(kStart,
               Log{"MakePrivateFolder /data/",
                   "RunCommand e -mc -n1 -jse2 /data/sample.lzh /data/.tovra-1/ *.*"},
               Listing("/data/sample.lzh", {"vyn_uma.qx2", "..", "vyn_kis.qx2", "vyn_ods.qx2"}),
               kRunStart("/data/sample.lzh"),
               Log{"SetText 1008 /data/.tovra-1/vyn_uma.qx2", "SetBarPosition 1009 100",
                   "ConvertQx2ToQx3 -1 /out/vyn_uma.qx3 /data/.tovra-1/vyn_uma.qx2"},
               kRunEnd,
               Log{"DeleteFile /data/.tovra-1/vyn_uma.qx2",
                   "RunCommand m -mc -n1 -jse2 /out/qcv2_sample.lzh /out/vyn_uma.qx3",
                   "RemovePrivateFolder /data/.tovra-1", "Pause 100"});
    EXPECT_EQ(log, expected);
    const auto& members = report.archives[0].members;
    ASSERT_EQ(members.size(), 4u);
    EXPECT_TRUE(members[0].converted);
    EXPECT_EQ(members[1].failure, MemberFailure::UnsafeName);
    EXPECT_EQ(members[2].failure, MemberFailure::CrcError);
    EXPECT_EQ(members[2].reason, "CRC error: CRC 1234, expected 4321");
    EXPECT_EQ(members[3].failure, MemberFailure::NotExtracted);
    EXPECT_EQ(members[3].reason, "not extracted: disk full");
}

TEST_F(JobFixture, FailedPackIsReported)
{
    archiver.archives["/data/sample.lzh"] = {"vyn_uma.qx2"};
    archiver.packCode                     = 1;
    host.checked                          = {"/data/sample.lzh"};
    const JobReport report                = Run();
    EXPECT_TRUE(report.archives[0].packRan);
    EXPECT_FALSE(report.archives[0].packOk);
    EXPECT_FALSE(report.archives[0].packError.empty());
    EXPECT_FALSE(report.AllConverted());
}

// A stop asked for during the first file's conversion: that file's output is not counted, the
// files after it are not started, nothing is packed, the private folder goes, later archives are
// not touched.
TEST_F(JobFixture, StopDuringAConversionEndsTheJobCleanly)
{
    archiver.archives["/data/a.lzh"] = {"vyn_uma.qx2", "vyn_kis.qx2"};
    archiver.archives["/data/b.lzh"] = {"vyn_uma.qx2"};
    host.checked                     = {"/data/a.lzh", "/data/b.lzh"};
    converter.linesPerFile           = 3;
    // Asked again at the second line report of the first file, after the first was answered.
    host.stop              = [&] { return converter.answers.size() == 1; };
    const JobReport report = Run();

    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(converter.answers, (std::vector<LRESULT>{1, 0}));
    const Log tail = {"ConvertQx2ToQx3 -1 /out/vyn_uma.qx3 /data/.tovra-1/vyn_uma.qx2",
                      "SetBarPosition 1010 33",
                      "SetBarPosition 1010 66",
                      "EndDialog 2",
                      "SetProgressMessage null 0",
                      "DeleteFile /data/.tovra-1/vyn_uma.qx2",
                      "DeleteFile /data/.tovra-1/vyn_kis.qx2",
                      "RemovePrivateFolder /data/.tovra-1"};
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(Log(log.end() - static_cast<std::ptrdiff_t>(tail.size()), log.end()), tail);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Stopped);
    EXPECT_EQ(report.archives[0].members[0].failure, MemberFailure::Stopped);
    EXPECT_EQ(report.archives[0].members[1].failure, MemberFailure::Stopped);
    EXPECT_FALSE(report.archives[0].packRan);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::NotReached);
}

// A stop during the pack: the archiver gives up (leaving no archive), the archive is reported
// stopped, the next one is not started. A stop that comes once the pack is done leaves that
// archive done.
TEST_F(JobFixture, StopDuringThePackAndAfterIt)
{
    archiver.archives["/data/a.lzh"] = {"vyn_uma.qx2"};
    archiver.archives["/data/b.lzh"] = {"vyn_uma.qx2"};
    host.checked                     = {"/data/a.lzh", "/data/b.lzh"};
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
    EXPECT_FALSE(report.archives[0].packOk);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::NotReached);
    EXPECT_EQ(log.back(), "RemovePrivateFolder /data/.tovra-1");

    log.clear();
    stopAsked         = false;
    archiver.packCode = 0; // this time the pack was through before the stop was seen
    report            = Run();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Converted);
    EXPECT_TRUE(report.archives[0].packOk);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::NotReached);
    EXPECT_EQ(log.back(), "Pause 100");
}

struct NameCase
{
    const char* label;
    const char* archive;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class ArchiveNameRule : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ArchiveNameRule, OutputArchiveName)
{
    EXPECT_EQ(MakeOutputArchiveName("/out", GetParam().archive), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ArchiveNameRule,
    ::testing::Values(NameCase{"plain", "/data/sample.lzh", "/out/qcv2_sample.lzh"},
                      NameCase{"qx3Prefix", "/data/qx3_sample.lzh", "/out/qcv3_sample.lzh"},
                      NameCase{"everyOccurrence", "/data/aqx3_qx3_b.lzh", "/out/qcv3_ab.lzh"},
                      NameCase{"upperCaseKept", "/data/QX3_sample.lzh", "/out/qcv2_QX3_sample.lzh"},
                      NameCase{"bareName", "sample.LZH", "/out/qcv2_sample.lzh"}),
    [](const auto& p) { return std::string(p.param.label); });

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
    if (GetParam().direction >= 0)
    {
        EXPECT_EQ(MakeOutputName(GetParam().name, GetParam().direction), GetParam().output);
    }
}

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

TEST(MemberName, SafeNames)
{
    EXPECT_TRUE(IsSafeMemberName("vyn_uma.qx2"));
    EXPECT_TRUE(IsSafeMemberName("..."));
    EXPECT_FALSE(IsSafeMemberName(""));
    EXPECT_FALSE(IsSafeMemberName("."));
    EXPECT_FALSE(IsSafeMemberName(".."));
    EXPECT_FALSE(IsSafeMemberName("a/b.qx2"));
    EXPECT_FALSE(IsSafeMemberName("a\\b.qx2"));
}

} // namespace
} // namespace tovra::core

namespace tovra::core
{
namespace
{

// The private folder lies beside the archive when it can, else in the system's temporary folder,
// and goes again with everything in it.
TEST(PrivateFolder, BesideTheArchiveElseInTheTemporaryFolder)
{
    char parent[] = "/tmp/tovra-priv-XXXXXX";
    ASSERT_NE(::mkdtemp(parent), nullptr);
    std::string error;
    const std::string beside = MakePrivateFolderOnDisk(std::string(parent) + "/", error);
    ASSERT_FALSE(beside.empty()) << error;
    EXPECT_EQ(beside.rfind(std::string(parent) + "/.tovra-", 0), 0u) << beside;
    std::FILE* file = std::fopen((beside + "/vyn_uma.qx2").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    RemoveFolderTree(beside);
    EXPECT_NE(::access(beside.c_str(), F_OK), 0);

    ::setenv("TMPDIR", parent, 1);
    const std::string fallback = MakePrivateFolderOnDisk("/no/such/folder/", error);
    ::unsetenv("TMPDIR");
    ASSERT_FALSE(fallback.empty()) << error;
    EXPECT_EQ(fallback.rfind(std::string(parent) + "/tovra-", 0), 0u) << fallback;
    RemoveFolderTree(fallback);
    EXPECT_EQ(::rmdir(parent), 0); // nothing was left in it
}

} // namespace
} // namespace tovra::core
