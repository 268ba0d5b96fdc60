// The job with the real library (libTovra.so) and the real archiver: archives of all 15 types
// made with the sample generator and our writer, converted to QX3 and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "gen/SampleGenerator.h"
#include "tovra/core/ArchiveList.h"
#include "tovra/core/ConversionJob.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/fs/Thread.h"
#include "tovra/lha/IArchiver.h"
#include "tovra/libTovra.h"
#include "tovra/test/TestSupport.h"

namespace tovra::core
{
namespace
{

namespace fs   = std::filesystem;
using CTempDir = tovra::test::CTempFolder;
using tovra::test::ReadFile;
using tovra::test::WriteFile;

constexpr const char* kKeys[] = {"kis",  "kyu", "ket5", "ket",  "syu",  "den1", "den2", "sei1",
                                 "sei2", "ods", "kod",  "com1", "tok1", "tok2", "uma"};

// A view that only counts the line reports it was shown.
class CCountingView final : public IProgressView
{
  public:
    long long nLineReports = 0;
    void ShowArchive(const std::string&) override {}
    void ShowFile(const std::string&) override {}
    void SetFilePercent(int) override {}
    void SetLinePercent(int) override { ++nLineReports; }
    void PumpWaitingMessages() override {}
    void EndDialog(int) override {}
};

class CDiskHost final : public CFileSystemJobHost
{
  public:
    std::vector<std::string> checked;
    std::string output;
    int option = 1;
    CCountingView view;

    int GetCheckedArchivePaths(std::vector<std::string>& paths) override
    {
        paths = checked;
        return static_cast<int>(paths.size());
    }
    std::string GetOutputFolderText() override { return output; }
    int GetArchiveOption() override { return option; }
    void ShowMessageBox(const std::string&, const std::string&) override {}
    void RunProgressDialog(CProgressRun& run) override
    {
        run.OnInitDialog(view);
        run.OnTimer(kProgressTimer);
    }
    void Pause(unsigned) override {}
};

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct EndToEnd : ::testing::Test
{
    CTempDir dir;
    std::unique_ptr<lha::IArchiver> archiver = lha::MakeArchiver();
    std::unique_ptr<IConverter> converter    = MakeLibraryConverter();
    CDiskHost host;

    void SetUp() override
    {
        for (const char* sub : {"src", "data", "out", "ref", "check", "back"})
            fs::create_directory(dir / sub);
    }

    // The 15 QX2 samples in src/, packed into data/<name> with vyn_uma.qx2 first.
    std::string MakeQx2Archive(const std::string& name)
    {
        const std::string archive     = dir / ("data/" + name);
        std::vector<std::string> args = {"a", archive};
        for (int type = 14; type >= 0; --type)
        {
            const std::string file = dir / ("src/vyn_" + std::string(kKeys[type]) + ".qx2");
            std::string error;
            EXPECT_TRUE(tools::WriteMemberFile(type, Format::Qx2, 40, 7, file, error)) << error;
            args.push_back(file);
        }
        const lha::CommandResult result = archiver->RunCommand(args);
        EXPECT_EQ(result.code, 0) << result.output;
        return archive;
    }
    std::vector<std::string> Members(const std::string& archive)
    {
        std::vector<std::string> members;
        ListArchiveMembers(archive, members, *archiver);
        return members;
    }
    void Extract(const std::string& archive, const std::string& folder)
    {
        const lha::CommandResult result = archiver->RunCommand({"e", archive, folder, "*.*"});
        ASSERT_EQ(result.code, 0) << result.output;
    }
};

TEST_F(EndToEnd, AllTypesToQx3AndBackLeaveTheUsersFilesAlone)
{
    const std::string archive = MakeQx2Archive("sample.lzh");
    // The user's own file of a member's name, beside the archive.
    WriteFile(dir / "data/vyn_uma.qx2", "my own notes\r\n");

    host.checked              = {archive};
    host.output               = dir / "out";
    const JobReport toQx3     = RunConversionJob(host, *archiver, *converter);
    const std::string qcvPath = dir / "out/qcv2_sample.lzh";
    ASSERT_EQ(toQx3.archives.size(), 1u);
    const ArchiveReport& report = toQx3.archives[0];
    EXPECT_EQ(report.outcome, ArchiveOutcome::Converted);
    EXPECT_EQ(report.direction, 1);
    EXPECT_TRUE(report.packOk) << report.packError;
    EXPECT_EQ(report.packArchive, qcvPath);
    EXPECT_EQ(toQx3.ConvertedCount(), 14u);
    ASSERT_EQ(toQx3.FailedCount(), 1u); // ket5 converts to QX2 only
    for (const MemberReport& member : report.members)
    {
        if (!member.converted)
        {
            EXPECT_EQ(member.name, "vyn_ket5.qx2");
            EXPECT_EQ(member.failure, MemberFailure::NoConversion);
        }
    }
    EXPECT_GT(host.view.nLineReports, 14 * 40 - 1); // the registered window heard every line

    // The folder beside the archive holds what it held; the output folder only the new archive.
    EXPECT_EQ(Names(dir / "data"), (std::vector<std::string>{"sample.lzh", "vyn_uma.qx2"}));
    EXPECT_EQ(ReadFile(dir / "data/vyn_uma.qx2"), "my own notes\r\n");
    EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"qcv2_sample.lzh"}));

    // Its members are the library's own conversions, in the archive's order.
    std::vector<std::string> expected;
    for (const std::string& member : Members(archive))
        if (member != "vyn_ket5.qx2")
            expected.push_back(MakeOutputName(member, 1));
    EXPECT_EQ(Members(qcvPath), expected);
    Extract(qcvPath, dir / "check");
    for (const std::string& name : expected)
    {
        const std::string source = dir / ("src/" + MakeOutputName(name, 0));
        const std::string ref    = dir / ("ref/" + name);
        ASSERT_EQ(::ConvertQx2ToQx3(-1, ref.c_str(), source.c_str()), 1) << name;
        EXPECT_EQ(ReadFile(dir / ("check/" + name)), ReadFile(ref)) << name;
        EXPECT_GT(ReadFile(ref).size(), 0u) << name;
    }

    // Back again: the QX3 archive gives QX2 members equal to the library's conversions of its
    // members, which here are the samples themselves.
    host.checked         = {qcvPath};
    host.output          = dir / "back";
    const JobReport back = RunConversionJob(host, *archiver, *converter);
    EXPECT_TRUE(back.AllConverted());
    EXPECT_EQ(back.archives[0].direction, 0);
    const std::string backPath = dir / "back/qcv2_qcv2_sample.lzh";
    EXPECT_EQ(Names(dir / "back"), (std::vector<std::string>{"qcv2_qcv2_sample.lzh"}));
    fs::remove_all(dir / "ref");
    fs::create_directory(dir / "ref");
    fs::remove_all(dir / "check");
    fs::create_directory(dir / "check");
    Extract(backPath, dir / "check");
    Extract(qcvPath, dir / "ref");
    for (const std::string& name : Members(backPath))
    {
        const std::string qx3 = dir / ("ref/" + MakeOutputName(name, 1));
        const std::string ref = dir / ("ref/" + name);
        ASSERT_EQ(::ConvertQx3ToQx2(-1, qx3.c_str(), ref.c_str()), 1) << name;
        EXPECT_EQ(ReadFile(dir / ("check/" + name)), ReadFile(ref)) << name;
        EXPECT_EQ(ReadFile(dir / ("check/" + name)), ReadFile(dir / ("src/" + name))) << name;
    }
}

// The host's own file operations on folders and files of Japanese names (UTF-8 paths, which on
// Windows must reach the files' Unicode names): the extracted members are deleted, and the lock
// file of an output archive that no run holds is removed from its folder.
TEST_F(EndToEnd, HostFileOperationsReachJapaneseNames)
{
    const std::string folder = dir / "出力";
    fs::create_directory(fs::u8path(folder));
    const std::string member = folder + "/表示vyn_uma.qx2";
    WriteFile(member, "x");
    EXPECT_TRUE(host.DeleteFile(member));
    EXPECT_FALSE(tovra::test::Exists(member));
    EXPECT_FALSE(host.DeleteFile(member)); // gone already

    WriteFile(folder + "/qcv2_見本.lzh.lock", "");
    WriteFile(folder + "/qcv2_見本.lzh", "the user's archive");
    host.RemoveStaleFiles(folder);
    EXPECT_EQ(tovra::test::ListFolder(folder), (std::vector<std::string>{"qcv2_見本.lzh"}));
}

TEST_F(EndToEnd, WithoutPackTheConvertedFilesStayInTheOutputFolder)
{
    const std::string archive = MakeQx2Archive("x.lzh");
    host.checked              = {archive};
    host.output               = dir / "out";
    host.option               = 0;
    const JobReport report    = RunConversionJob(host, *archiver, *converter);
    EXPECT_FALSE(report.archives[0].packRan);
    EXPECT_EQ(Names(dir / "out").size(), 14u);
    EXPECT_EQ(Names(dir / "data"), (std::vector<std::string>{"x.lzh"}));
}

TEST_F(EndToEnd, BrokenArchiveIsSkippedWithAReasonAndTheNextOneConverted)
{
    WriteFile(dir / "data/broken.lzh", "this is no archive at all");
    const std::string good = MakeQx2Archive("good.lzh");
    host.checked           = {dir / "data/broken.lzh", good};
    host.output            = dir / "out";
    const JobReport report = RunConversionJob(host, *archiver, *converter);
    EXPECT_EQ(report.archives[0].outcome, ArchiveOutcome::Skipped);
    EXPECT_EQ(report.archives[1].outcome, ArchiveOutcome::Converted);
    EXPECT_EQ(Names(dir / "data"), (std::vector<std::string>{"broken.lzh", "good.lzh"}));
}

TEST_F(EndToEnd, ScanListsArchivesOfEitherFormatOnly)
{
    MakeQx2Archive("qx2.lzh");
    WriteFile(dir / "src/readme.txt", "hello");
    ASSERT_EQ(archiver->RunCommand({"a", dir / "data/neither.LZH", dir / "src/readme.txt"}).code,
              0);
    WriteFile(dir / "data/broken.lzh", "no archive");
    host.checked = {dir / "data/qx2.lzh"};
    host.output  = dir / "out";
    host.option  = 1;
    RunConversionJob(host, *archiver, *converter);
    fs::rename(dir / "out/qcv2_qx2.lzh", dir / "data/Qx3.Lzh");

    CArchiveList list;
    EXPECT_EQ(list.ScanInputFolder(dir / "data/", *archiver), 2);
    std::set<std::string> names;
    for (const ArchiveRow& row : list.Rows())
        names.insert(row.name);
    EXPECT_EQ(names, (std::set<std::string>{"Qx3.Lzh", "qx2.lzh"}));
    EXPECT_EQ(GetArchiveKind(dir / "data/Qx3.Lzh", *archiver), 3);
    EXPECT_EQ(GetArchiveKind(dir / "data/qx2.lzh", *archiver), 2);
    EXPECT_EQ(GetArchiveKind(dir / "data/neither.LZH", *archiver), 0);
    EXPECT_EQ(GetArchiveKind(dir / "data/broken.lzh", *archiver), 0);
}

// A symbolic link of the output archive's name, to a file that is no archive or to an archive:
// the pack is refused and reported as meeting a link, whose target is neither read nor changed.
TEST_F(EndToEnd, OutputArchiveThatIsASymbolicLinkIsReportedAsOne)
{
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need a privilege on Windows that test programs do not have";
#else
    const std::string archive = MakeQx2Archive("x.lzh");
    WriteFile(dir / "src/notes.txt", "not an archive");
    const std::string link = dir / "out/qcv2_x.lzh";
    for (const std::string& target : {dir / "src/notes.txt", archive})
    {
        SCOPED_TRACE(target);
        const std::string before = ReadFile(target);
        fs::remove(link);
        fs::create_symlink(target, link);
        host.checked           = {archive};
        host.output            = dir / "out";
        const JobReport report = RunConversionJob(host, *archiver, *converter);
        ASSERT_EQ(report.archives.size(), 1u);
        const ArchiveReport& item = report.archives[0];
        EXPECT_TRUE(item.packRan);
        EXPECT_FALSE(item.packOk);
        EXPECT_FALSE(item.packAddedToExisting);
        EXPECT_EQ(item.packProblem, FileProblem::SymbolicLink);
        EXPECT_EQ(item.packError, link + " is a symbolic link; it is not opened or replaced");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), target);
        EXPECT_EQ(ReadFile(target), before);
        EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"qcv2_x.lzh"}));
    }
#endif
}

// A batch run of several archives on 8 jobs when the system gives fewer threads than asked for
// (none, or one): the job threads it gets, or the caller's alone, convert everything, and the
// archives hold the same members as with every thread.
TEST_F(EndToEnd, RefusedThreadsGiveTheSameArchivesLater)
{
    const std::vector<std::string> archives = {MakeQx2Archive("a.lzh"), MakeQx2Archive("b.lzh"),
                                               MakeQx2Archive("c.lzh")};
    JobOptions options;
    options.bBatch = true;
    options.nJobs  = 8;
    host.checked   = archives;
    const auto run = [&](const std::string& out, int nStarts) {
        fs::create_directory(dir / out);
        host.output = dir / out;
        ::tovra::fs::LimitThreadStarts(nStarts);
        const JobReport report = RunConversionJob(host, *archiver, *converter, options);
        if (nStarts >= 0)
        {
            EXPECT_GT(::tovra::fs::RefusedThreadStarts(), 0u) << "no thread was refused";
        }
        ::tovra::fs::LimitThreadStarts(-1);
        EXPECT_EQ(report.ConvertedCount(), 3 * 14u);
        EXPECT_EQ(report.FailedCount(), 3u); // ket5 converts to QX2 only
        std::map<std::string, std::string> members;
        for (const char* name : {"a", "b", "c"})
        {
            const std::string archive = dir / (out + "/qcv2_" + name + ".lzh");
            const std::string check   = dir / (out + "/" + name);
            fs::create_directory(check);
            Extract(archive, check);
            for (const std::string& member : Members(archive))
                members[std::string(name) + "/" + member] = ReadFile(check + "/" + member);
        }
        return members;
    };
    const auto all = run("all", -1);
    ASSERT_EQ(all.size(), 3 * 14u);
    for (const int nStarts : {0, 1})
    {
        SCOPED_TRACE(nStarts);
        EXPECT_EQ(run("limited" + std::to_string(nStarts), nStarts), all);
    }
}

} // namespace
} // namespace tovra::core
