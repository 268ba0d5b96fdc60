// The conversion job from a terminal against the same steps done by hand.
//
// One archive of all 15 types in QX2 (about 100 MB uncompressed by default; ket5 has no conversion
// to QX3, so 14 members are converted), made with the sample generator and our archiver. Then, in
// the same run and alternating, three times each:
//   job:  tovra-cli run -o OUT ARCHIVE              (extract, convert every member, pack)
//   job --no-pack                                   (the same work as by hand)
//   hand: lhasa -xfqw=DIR ARCHIVE, then tovra-cli convert DIR/m OUT/m' for each member (no pack)
// Wall time and the peak resident memory of the largest process of each (getrusage of the
// children through wait4). Usage: bench_core_job TOVRA_CLI [MEGABYTES]
#include "gen/SampleGenerator.h"
#include "tovra/lha/IArchiver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

constexpr const char* kKeys[] = {"kis",  "kyu", "ket5", "ket",  "syu",  "den1", "den2", "sei1",
                                 "sei2", "ods", "kod",  "com1", "tok1", "tok2", "uma"};

struct Measure
{
    double seconds = 0;
    double cpu     = 0; // user and system time of the processes
    long nPeakKiB  = 0; // largest resident set of one process
    bool bOk       = true;
};

// Runs one program to its end; adds its peak memory to measure.
void Run(const std::vector<std::string>& args, Measure& measure)
{
    std::vector<std::string> argv = args;
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // ket5's report
    pid_t pid = 0;
    if (posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
    {
        std::fprintf(stderr, "cannot run %s\n", pointers[0]);
        measure.bOk = false;
        return;
    }
    posix_spawn_file_actions_destroy(&actions);
    int nStatus = 0;
    rusage usage{};
    ::wait4(pid, &nStatus, 0, &usage);
    measure.nPeakKiB = std::max(measure.nPeakKiB, usage.ru_maxrss);
    measure.cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // tovra-cli run exits 1 here because ket5 cannot go to QX3; anything above that is a failure.
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) > 1)
        measure.bOk = false;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: bench_core_job TOVRA_CLI [MEGABYTES]\n");
        return 2;
    }
    const std::string cli  = argv[1];
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 100.0;

    std::string root = (fs::temp_directory_path() / "tovra-bench-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        return 1;
    fs::create_directories(root + "/src");
    const std::string archive = root + "/data.lzh";

    // The members: the same size each, vyn_uma.qx2 first.
    std::vector<std::string> args = {"a", archive};
    std::vector<std::string> members;
    std::uint64_t nBytes = 0;
    for (int type = 14; type >= 0; --type)
    {
        const std::string name      = std::string("vyn_") + kKeys[type] + ".qx2";
        const std::string path      = root + "/src/" + name;
        const std::uint32_t nRecord = tovra::tools::RecordLengthOf(type, tovra::Format::Qx2);
        const auto nRecords         = static_cast<std::uint64_t>(megabytes * 1e6 / 15 / nRecord);
        std::string error;
        if (!tovra::tools::WriteMemberFile(type, tovra::Format::Qx2, nRecords, 11, path, error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            fs::remove_all(root);
            return 1;
        }
        nBytes += nRecords * nRecord;
        args.push_back(path);
        members.push_back(name);
    }
    const tovra::lha::CommandResult packed = tovra::lha::MakeArchiver()->RunCommand(args);
    if (packed.code != 0)
    {
        std::fprintf(stderr, "%s", packed.output.c_str());
        fs::remove_all(root);
        return 1;
    }
    std::printf("archive: 15 members, %.1f MB uncompressed, %.1f MB packed\n",
                static_cast<double>(nBytes) / 1e6,
                static_cast<double>(fs::file_size(archive)) / 1e6);

    std::vector<double> jobTimes, handTimes, noPackTimes;
    long nJobPeak = 0, nHandPeak = 0;
    for (int round = 0; round < 3; ++round)
    {
        // The job.
        fs::remove_all(root + "/out");
        fs::create_directories(root + "/out");
        Measure job;
        double t0 = Now();
        Run({cli, "run", "-o", root + "/out", archive}, job);
        job.seconds = Now() - t0;

        // The job without its pack: the same work as by hand.
        fs::remove_all(root + "/out");
        fs::create_directories(root + "/out");
        Measure noPack;
        t0 = Now();
        Run({cli, "run", "--no-pack", "-o", root + "/out", archive}, noPack);
        noPack.seconds = Now() - t0;

        // By hand.
        fs::remove_all(root + "/hand");
        fs::create_directories(root + "/hand/x");
        fs::create_directories(root + "/hand/out");
        Measure hand;
        t0 = Now();
        Run({"lhasa", "-xfqw=" + root + "/hand/x", archive}, hand);
        for (const std::string& name : members)
        {
            if (name == "vyn_ket5.qx2")
                continue; // QX2 only; the job tries it and reports it
            std::string outName = name;
            outName.replace(outName.size() - 1, 1, "3");
            Run({cli, "convert", root + "/hand/x/" + name, root + "/hand/out/" + outName}, hand);
        }
        hand.seconds = Now() - t0;
        if (!job.bOk || !hand.bOk || !noPack.bOk)
        {
            std::fprintf(stderr, "a run failed\n");
            fs::remove_all(root);
            return 1;
        }
        jobTimes.push_back(job.seconds);
        handTimes.push_back(hand.seconds);
        noPackTimes.push_back(noPack.seconds);
        nJobPeak  = std::max(nJobPeak, job.nPeakKiB);
        nHandPeak = std::max(nHandPeak, hand.nPeakKiB);
        std::printf("round %d: job %.2f s (cpu %.2f s), job --no-pack %.2f s (cpu %.2f s), by hand "
                    "%.2f s (cpu %.2f s)\n",
                    round + 1, job.seconds, job.cpu, noPack.seconds, noPack.cpu, hand.seconds,
                    hand.cpu);
    }
    std::sort(jobTimes.begin(), jobTimes.end());
    std::sort(handTimes.begin(), handTimes.end());
    std::sort(noPackTimes.begin(), noPackTimes.end());
    std::printf("median: job (extract, convert, pack) %.2f s, peak %ld KiB; by hand (lhasa, "
                "convert, no pack) %.2f s, peak %ld KiB\n",
                jobTimes[1], nJobPeak, handTimes[1], nHandPeak);
    std::printf("median: job --no-pack %.2f s\n", noPackTimes[1]);
    fs::remove_all(root);
    return 0;
}
