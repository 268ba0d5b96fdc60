// Conversion speed of libTovra and of `tovra-cli convert` against `dd bs=256K` of the same file,
// measured in the same run, warm cache; the converter's own speed with /dev/null as the output;
// and the peak memory of a conversion of a small and of a large file.
//
//   bench_library_convert [--mb N] [--reps R] [--dir FOLDER] [--types kis,uma,...]
//                         [--cli PATH] [--dd PATH]
//
// For every file type and direction (or those of --types) it generates an input of about N MB
// (default 200), then times R rounds (default 9, after one untimed round), the variants of a round
// in a turning order:
//   dd     `dd if=INPUT of=OUTPUT bs=256K` as a child process: the copy to beat;
//   ddo    the same dd of a file as large as the converted output (a copy of it): the floor of
//          a direction that grows its records, which writes that much more than dd;
//   copy   the same copy in this process: read and write through one aligned 256 KiB buffer;
//   lib    the library's export (ConvertQx3ToQx2 or ConvertQx2ToQx3), no progress window;
//   cli    `tovra-cli convert --type KEY INPUT OUTPUT` as a child process;
//   null   the export with /dev/null as the output: the converter and the reads alone.
// Each output is removed, untimed, before its run. Prints the median times; lib/dd, cli/dd and
// copy/dd as the median of the ratios within each round; the output-to-input size ratio; and
// lib/ddo and cli/ddo, the same against the dd of the output's size.
// Not a test: it asserts nothing. Run it on an idle machine from a release build.
#include "gen/SampleGenerator.h"

#include "ConverterTable.h"
#include "tovra/filetypes/FileTypes.h"
#include "tovra/libTovra.h"
#include "tovra/platform/window_messages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;
using tovra::Direction;
using tovra::Format;

constexpr std::size_t kCopyBlock = std::size_t{1} << 18; // dd's bs=256K

// The fair in-process copy: one aligned block of dd's size, plain read and write.
bool CopyFile(const std::string& strIn, const std::string& strOut)
{
    struct FreeDeleter
    {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, FreeDeleter> pBlock(
        static_cast<char*>(std::aligned_alloc(4096, kCopyBlock)));
    const int nIn = ::open(strIn.c_str(), O_RDONLY | O_CLOEXEC);
    if (nIn < 0)
    {
        return false;
    }
    const int nOut = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (nOut < 0)
    {
        ::close(nIn);
        return false;
    }
    bool bOk = true;
    for (;;)
    {
        const ssize_t nRead = ::read(nIn, pBlock.get(), kCopyBlock);
        if (nRead <= 0)
        {
            bOk = nRead == 0;
            break;
        }
        if (::write(nOut, pBlock.get(), static_cast<std::size_t>(nRead)) != nRead)
        {
            bOk = false;
            break;
        }
    }
    ::close(nIn);
    return ::close(nOut) == 0 && bOk;
}

// Runs a program and waits for it; true when it exited with 0.
bool RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
    {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int nNull = ::open("/dev/null", O_WRONLY);
        if (nNull >= 0)
        {
            ::dup2(nNull, 1);
            ::dup2(nNull, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int nStatus = 0;
    return pid > 0 && ::waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus) &&
           WEXITSTATUS(nStatus) == 0;
}

struct Job
{
    int nFileType;
    Direction direction;
    std::string strInput;
    std::string strLabel;
    std::string strSameSize; // a file of the output's size
};

enum class Variant
{
    Dd,
    DdOut,
    Copy,
    Library,
    Cli,
    Null,
};
constexpr int kVariants = 6;

struct Tools
{
    std::string strDd  = "dd";
    std::string strCli = "tovra-cli";
};

bool Convert(const Job& job, const std::string& strOut)
{
    return (job.direction == Direction::ToQx3
                ? ConvertQx2ToQx3(job.nFileType, strOut.c_str(), job.strInput.c_str())
                : ConvertQx3ToQx2(job.nFileType, job.strInput.c_str(), strOut.c_str())) == 1;
}

bool RunOnce(const Job& job, Variant variant, const std::string& strOut, const Tools& tools)
{
    switch (variant)
    {
    case Variant::Dd:
        return RunProgram(
            {tools.strDd, "if=" + job.strInput, "of=" + strOut, "bs=256K", "status=none"});
    case Variant::DdOut:
        return RunProgram(
            {tools.strDd, "if=" + job.strSameSize, "of=" + strOut, "bs=256K", "status=none"});
    case Variant::Copy:
        return CopyFile(job.strInput, strOut);
    case Variant::Library:
        return Convert(job, strOut);
    case Variant::Cli:
        return RunProgram({tools.strCli, "convert", "--type", tovra::FileTypeKey(job.nFileType),
                           job.strInput, strOut});
    case Variant::Null:
        return Convert(job, "/dev/null");
    }
    return false;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The peak resident size in KiB of a child process that converts one file.
long PeakKiBOfConversion(const Job& job, const std::string& strOut)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::_exit(Convert(job, strOut) ? 0 : 1);
    }
    int nStatus = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &nStatus, 0, &usage) != pid || !WIFEXITED(nStatus) ||
        WEXITSTATUS(nStatus) != 0)
    {
        return -1;
    }
    return usage.ru_maxrss;
}

std::string Generate(const fs::path& dir, int nFileType, Format format, std::uint64_t nBytes,
                     const char* pszPrefix)
{
    const std::string strPath =
        (dir / (std::string(pszPrefix) + tovra::MemberNameOf(nFileType, format))).string();
    const std::uint64_t nRecords =
        std::max<std::uint64_t>(1, nBytes / tovra::tools::RecordLengthOf(nFileType, format));
    std::string strError;
    if (!tovra::tools::WriteMemberFile(nFileType, format, nRecords, 1, strPath, strError))
    {
        throw std::runtime_error(strError);
    }
    ::sync(); // the input's writing back is over before anything is timed
    return strPath;
}

std::vector<int> TypesFrom(const std::string& strList)
{
    std::vector<int> types;
    if (strList.empty())
    {
        for (int i = 0; i < tovra::kFileTypeCount; ++i)
        {
            types.push_back(i);
        }
        return types;
    }
    std::stringstream stream(strList);
    std::string strKey;
    while (std::getline(stream, strKey, ','))
    {
        const int nFileType = tovra::FindFileTypeByKey(strKey.c_str());
        if (nFileType == tovra::kNoFileType)
        {
            throw std::runtime_error("unknown file type " + strKey);
        }
        types.push_back(nFileType);
    }
    return types;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t nMegabytes = 200;
    int nReps                = 9;
    fs::path dir             = fs::temp_directory_path();
    std::string strTypes;
    Tools tools;
    // tovra-cli of the same build, when it is there.
    const fs::path besideUs = fs::path(argv[0]).parent_path() / "tovra-cli";
    if (fs::exists(besideUs))
    {
        tools.strCli = besideUs.string();
    }
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string strOption = argv[i];
        if (strOption == "--mb")
        {
            nMegabytes = std::strtoull(argv[i + 1], nullptr, 10);
        }
        else if (strOption == "--reps")
        {
            nReps = std::max(1, std::atoi(argv[i + 1]));
        }
        else if (strOption == "--dir")
        {
            dir = argv[i + 1];
        }
        else if (strOption == "--types")
        {
            strTypes = argv[i + 1];
        }
        else if (strOption == "--cli")
        {
            tools.strCli = argv[i + 1];
        }
        else if (strOption == "--dd")
        {
            tools.strDd = argv[i + 1];
        }
    }

    try
    {
        std::string strTemplate = (dir / "tovra-bench-XXXXXX").string();
        if (::mkdtemp(strTemplate.data()) == nullptr)
        {
            throw std::runtime_error("cannot make a folder in " + dir.string());
        }
        const fs::path work        = strTemplate;
        const std::uint64_t nBytes = nMegabytes * 1000 * 1000;
        const std::string strOut   = (work / "output").string();
        std::printf("inputs of about %llu MB in %s; %d rounds; tovra-cli: %s\n",
                    static_cast<unsigned long long>(nMegabytes), work.c_str(), nReps,
                    tools.strCli.c_str());
        std::printf("\n%-14s %7s %7s %7s %7s %7s %7s %8s %8s %8s %9s %8s %8s\n", "case", "MB",
                    "dd s", "copy s", "lib s", "cli s", "out/in", "lib/dd", "cli/dd", "copy/dd",
                    "null GB/s", "lib/ddo", "cli/ddo");

        double dWorstLib = 0, dWorstCli = 0;
        std::string strWorstLib, strWorstCli;
        for (const int nFileType : TypesFrom(strTypes))
        {
            for (const Direction direction : {Direction::ToQx2, Direction::ToQx3})
            {
                if (!tovra::HasConversion(nFileType, direction))
                {
                    continue;
                }
                const Format input = tovra::InputFormatOf(direction);
                Job job{nFileType, direction, Generate(work, nFileType, input, nBytes, ""),
                        std::string(tovra::FileTypeKey(nFileType)) +
                            (direction == Direction::ToQx2 ? " QX3->QX2" : " QX2->QX3"),
                        (work / "same-size").string()};
                if (!Convert(job, job.strSameSize))
                {
                    throw std::runtime_error("a run failed: " + job.strLabel);
                }
                ::sync();
                const double dMegabytes = static_cast<double>(fs::file_size(job.strInput)) / 1e6;
                std::vector<double> times[kVariants];
                double dOutRatio = 0;
                for (int nRep = -1; nRep < nReps; ++nRep)
                {
                    for (int nStep = 0; nStep < kVariants; ++nStep)
                    {
                        const auto variant =
                            static_cast<Variant>((nStep + nRep + kVariants) % kVariants);
                        fs::remove(strOut);
                        const auto start = Clock::now();
                        if (!RunOnce(job, variant, strOut, tools))
                        {
                            throw std::runtime_error("a run failed: " + job.strLabel);
                        }
                        const double dSeconds =
                            std::chrono::duration<double>(Clock::now() - start).count();
                        if (variant == Variant::Library)
                        {
                            dOutRatio = static_cast<double>(fs::file_size(strOut)) /
                                        static_cast<double>(fs::file_size(job.strInput));
                        }
                        if (nRep >= 0)
                        {
                            times[static_cast<int>(variant)].push_back(dSeconds);
                        }
                    }
                }
                fs::remove(strOut);
                fs::remove(job.strInput);
                fs::remove(job.strSameSize);
                // The ratios pair by pair within a round, then their median: a round's variants
                // run back to back, so a slow spell of the machine falls on both sides of a pair.
                const auto& dd  = times[static_cast<int>(Variant::Dd)];
                const auto& ddo = times[static_cast<int>(Variant::DdOut)];
                auto RatioTo    = [&](Variant variant, const std::vector<double>& base) {
                    std::vector<double> ratios;
                    for (std::size_t i = 0; i < base.size(); ++i)
                    {
                        ratios.push_back(times[static_cast<int>(variant)][i] / base[i]);
                    }
                    return Median(ratios);
                };
                auto RatioToDd         = [&](Variant variant) { return RatioTo(variant, dd); };
                const double dLibRatio = RatioToDd(Variant::Library);
                const double dCliRatio = RatioToDd(Variant::Cli);
                std::printf("%-14s %7.1f %7.3f %7.3f %7.3f %7.3f %7.2f %8.3f %8.3f %8.3f %9.2f "
                            "%8.3f %8.3f\n",
                            job.strLabel.c_str(), dMegabytes, Median(dd),
                            Median(times[static_cast<int>(Variant::Copy)]),
                            Median(times[static_cast<int>(Variant::Library)]),
                            Median(times[static_cast<int>(Variant::Cli)]), dOutRatio, dLibRatio,
                            dCliRatio, RatioToDd(Variant::Copy),
                            dMegabytes / 1e3 / Median(times[static_cast<int>(Variant::Null)]),
                            RatioTo(Variant::Library, ddo), RatioTo(Variant::Cli, ddo));
                std::fflush(stdout);
                if (dLibRatio > dWorstLib)
                {
                    dWorstLib   = dLibRatio;
                    strWorstLib = job.strLabel;
                }
                if (dCliRatio > dWorstCli)
                {
                    dWorstCli   = dCliRatio;
                    strWorstCli = job.strLabel;
                }
            }
        }
        std::printf("\nslowest against dd: library %.3f (%s), tovra-cli %.3f (%s)\n", dWorstLib,
                    strWorstLib.c_str(), dWorstCli, strWorstCli.c_str());

        // Peak memory of one conversion in a fresh process: a small file and a large one.
        constexpr int kUma = 14;
        const Job small{kUma, Direction::ToQx3,
                        Generate(work, kUma, Format::Qx2, nBytes / 100, "small_"), "small", ""};
        const Job large{kUma, Direction::ToQx3, Generate(work, kUma, Format::Qx2, nBytes, ""),
                        "large", ""};
        std::printf("peak resident size of a conversion process: %.1f MB file %ld KiB, "
                    "%.1f MB file %ld KiB\n",
                    static_cast<double>(fs::file_size(small.strInput)) / 1e6,
                    PeakKiBOfConversion(small, strOut),
                    static_cast<double>(fs::file_size(large.strInput)) / 1e6,
                    PeakKiBOfConversion(large, strOut));
        fs::remove_all(work);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_library_convert: %s\n", e.what());
        return 1;
    }
}
