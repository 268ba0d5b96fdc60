// Conversion speed of libTovra against a plain buffered copy of the same file, warm cache, in the
// same run; with and without a registered progress window; and the peak memory of a conversion
// of a small and of a large file.
//
//   bench_library_convert [--mb N] [--reps R] [--dir FOLDER]
//
// Generates uma and sei1 files of about N MB (default 200) in both formats, then for each type and
// direction times, R times each (default 5) and interleaved: the copy, the conversion without
// progress, the conversion with a progress window that answers 1. Prints the medians and the
// ratios to the copy, and what the Sleep(0) calls before the messages cost by themselves. Not a
// test: it asserts nothing.
#include "gen/SampleGenerator.h"

#include "tovra/filetypes/FileTypes.h"
#include "tovra/libTovra.h"
#include "tovra/platform/window_messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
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

constexpr int kUma  = 14;
constexpr int kSei1 = 7;

// The baseline: read and write the file in blocks of 1 MiB.
bool CopyFile(const std::string& strIn, const std::string& strOut)
{
    std::FILE* pIn = std::fopen(strIn.c_str(), "rb");
    if (pIn == nullptr)
    {
        return false;
    }
    std::FILE* pOut = std::fopen(strOut.c_str(), "wb");
    if (pOut == nullptr)
    {
        std::fclose(pIn);
        return false;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    bool bOk = true;
    for (;;)
    {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pIn);
        if (n == 0)
        {
            break;
        }
        if (std::fwrite(buffer.data(), 1, n, pOut) != n)
        {
            bOk = false;
            break;
        }
    }
    bOk = std::ferror(pIn) == 0 && bOk;
    std::fclose(pIn);
    return std::fclose(pOut) == 0 && bOk;
}

LRESULT GoOn(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

enum class Variant
{
    Copy,
    Convert,
    ConvertWithProgress,
};

struct Job
{
    const char* pszLabel;
    int nFileType;
    bool bToQx3;
    std::string strInput;
};

bool RunOnce(const Job& job, Variant variant, const std::string& strOut, HWND hWnd)
{
    fs::remove(strOut);
    if (variant == Variant::Copy)
    {
        return CopyFile(job.strInput, strOut);
    }
    SetProgressMessage(variant == Variant::ConvertWithProgress ? hWnd : nullptr,
                       variant == Variant::ConvertWithProgress ? WM_USER + 100 : 0);
    const int nOk = job.bToQx3
                        ? ConvertQx2ToQx3(job.nFileType, strOut.c_str(), job.strInput.c_str())
                        : ConvertQx3ToQx2(job.nFileType, job.strInput.c_str(), strOut.c_str());
    SetProgressMessage(nullptr, 0);
    return nOk == 1;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The time of the Sleep(0) calls alone that a conversion of nLines lines makes before its
// messages: on a virtual machine each one is a system call of a microsecond or more.
double SecondsOfYields(std::uint64_t nLines)
{
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < nLines; ++i)
    {
        Sleep(0);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The peak resident size in KiB of a child process that converts one file.
long PeakKiBOfConversion(const Job& job, const std::string& strOut)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const bool bOk = RunOnce(job, Variant::Convert, strOut, nullptr);
        ::_exit(bOk ? 0 : 1);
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

std::string Generate(const fs::path& dir, int nFileType, tovra::Format format, std::uint64_t nBytes,
                     const char* pszSuffix)
{
    const tovra::FileTypeEntry& entry = tovra::FileTypeTable[nFileType];
    const std::string strName =
        std::string(pszSuffix) +
        (format == tovra::Format::Qx3 ? entry.pszQx3Name : entry.pszQx2Name);
    const std::string strPath = (dir / strName).string();
    const std::uint64_t nRecords =
        std::max<std::uint64_t>(1, nBytes / tovra::tools::RecordLengthOf(nFileType, format));
    std::string strError;
    if (!tovra::tools::WriteMemberFile(nFileType, format, nRecords, 1, strPath, strError))
    {
        throw std::runtime_error(strError);
    }
    return strPath;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t nMegabytes = 200;
    int nReps                = 5;
    fs::path dir             = fs::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--mb") == 0)
        {
            nMegabytes = std::strtoull(argv[i + 1], nullptr, 10);
        }
        else if (std::strcmp(argv[i], "--reps") == 0)
        {
            nReps = std::max(1, std::atoi(argv[i + 1]));
        }
        else if (std::strcmp(argv[i], "--dir") == 0)
        {
            dir = argv[i + 1];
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
        std::printf("generating uma and sei1 files of about %llu MB in %s\n",
                    static_cast<unsigned long long>(nMegabytes), work.c_str());

        std::vector<Job> jobs = {
            {"uma  QX2->QX3",  kUma,  true, Generate(work,  kUma, tovra::Format::Qx2, nBytes, "")},
            {"uma  QX3->QX2",  kUma, false, Generate(work,  kUma, tovra::Format::Qx3, nBytes, "")},
            {"sei1 QX2->QX3", kSei1,  true, Generate(work, kSei1, tovra::Format::Qx2, nBytes, "")},
            {"sei1 QX3->QX2", kSei1, false, Generate(work, kSei1, tovra::Format::Qx3, nBytes, "")},
        };
        const std::string strOut = (work / "output").string();
        HWND hWnd                = CreateMessageWindow(GoOn, nullptr);

        std::printf("\n%-14s %9s %9s %9s %10s %10s %9s %9s\n", "case", "MB", "copy s", "conv s",
                    "conv/copy", "prog s", "prog/copy", "yields s");
        for (const Job& job : jobs)
        {
            const double dMegabytes = static_cast<double>(fs::file_size(job.strInput)) / 1e6;
            std::vector<double> times[3];
            // A first, untimed round warms the cache with the input.
            for (int nRep = -1; nRep < nReps; ++nRep)
            {
                // The order turns from round to round, so that no variant always runs right
                // behind the same one (the writing back of the previous output goes on).
                const Variant order[] = {Variant::Copy, Variant::Convert,
                                         Variant::ConvertWithProgress};
                for (int nStep = 0; nStep < 3; ++nStep)
                {
                    const Variant variant = order[(nStep + nRep + 3) % 3];
                    fs::remove(strOut);
                    const auto start = Clock::now();
                    if (!RunOnce(job, variant, strOut, hWnd))
                    {
                        throw std::runtime_error(std::string("a run failed: ") + job.pszLabel);
                    }
                    const double dSeconds = Seconds(Clock::now() - start);
                    if (nRep >= 0)
                    {
                        times[static_cast<int>(variant)].push_back(dSeconds);
                    }
                }
            }
            const double dCopy     = Median(times[0]);
            const double dConvert  = Median(times[1]);
            const double dProgress = Median(times[2]);
            const std::uint64_t nLines =
                fs::file_size(job.strInput) /
                tovra::tools::RecordLengthOf(job.nFileType,
                                             job.bToQx3 ? tovra::Format::Qx2 : tovra::Format::Qx3);
            std::printf("%-14s %9.1f %9.3f %9.3f %10.3f %10.3f %9.3f %9.3f\n", job.pszLabel,
                        dMegabytes, dCopy, dConvert, dConvert / dCopy, dProgress, dProgress / dCopy,
                        SecondsOfYields(nLines));
        }

        // Peak memory of one conversion in a fresh process: a small file and the large one.
        const Job& large = jobs[0];
        const Job small{"uma small", kUma, true,
                        Generate(work, kUma, tovra::Format::Qx2, nBytes / 100, "small_")};
        std::printf("\npeak resident size of a conversion process: %.1f MB file %ld KiB, "
                    "%.1f MB file %ld KiB\n",
                    static_cast<double>(fs::file_size(small.strInput)) / 1e6,
                    PeakKiBOfConversion(small, strOut),
                    static_cast<double>(fs::file_size(large.strInput)) / 1e6,
                    PeakKiBOfConversion(large, strOut));

        DestroyMessageWindow(hWnd);
        fs::remove_all(work);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_library_convert: %s\n", e.what());
        return 1;
    }
}
