// The -lh5- encoder against gzip -6 on one ~50 MB file of uma QX2 records (5166 bytes each).
//
//   tovra_lha_encode_bench [--file PATH] [--runs N] [--method lh5|lh6|lh7]
//
// Without --file the records are generated (tovra-gen's generator, seed 1) into a temporary
// folder. Each side runs N times (default 3) and its best wall-clock time counts: ours writes a
// one-member archive through CArchiveWriter, gzip reads the same file and writes to a file. The
// archive is then checked with bsdtar against the source. The goal: size within 1.02x and time
// within 1.0x of gzip -6.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gen/SampleGenerator.h"
#include "tovra/lha/ArchiveWriter.h"

namespace
{

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

constexpr int kUmaType          = 14;
constexpr std::uint64_t kTarget = 50'000'000;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

int Run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const fs::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace

int main(int argc, char** argv)
{
    fs::path source;
    int runs                  = 3;
    tovra::lha::Method method = tovra::lha::Method::Lh5;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--file" && i + 1 < argc)
        {
            source = argv[++i];
        }
        else if (arg == "--runs" && i + 1 < argc)
        {
            runs = std::max(1, std::atoi(argv[++i]));
        }
        else if (arg == "--method" && i + 1 < argc)
        {
            const std::string m = argv[++i];
            method              = m == "lh6"   ? tovra::lha::Method::Lh6
                                  : m == "lh7" ? tovra::lha::Method::Lh7
                                               : tovra::lha::Method::Lh5;
        }
        else
        {
            std::fprintf(stderr, "usage: %s [--file PATH] [--runs N] [--method lh5|lh6|lh7]\n",
                         argv[0]);
            return 2;
        }
    }

    std::string folder = (fs::temp_directory_path() / "tovra-encode-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
    {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = folder;
    if (source.empty())
    {
        source = dir / "vyn_uma.qx2";
        const std::uint64_t records =
            kTarget / tovra::tools::RecordLengthOf(kUmaType, tovra::Format::Qx2);
        std::string error;
        if (!tovra::tools::WriteMemberFile(kUmaType, tovra::Format::Qx2, records, 1,
                                           source.string(), error))
        {
            std::fprintf(stderr, "cannot generate the records: %s\n", error.c_str());
            return 1;
        }
    }
    const auto originalSize = fs::file_size(source);
    const fs::path archive  = dir / "bench.lzh";
    const fs::path gzipped  = dir / "bench.gz";

    double ours = 1e9;
    for (int r = 0; r < runs; ++r)
    {
        const auto start = Clock::now();
        std::FILE* out   = std::fopen(archive.c_str(), "w+b");
        if (out == nullptr)
        {
            std::perror("fopen");
            return 1;
        }
        tovra::lha::CArchiveWriter writer(out, method);
        tovra::lha::Status status = writer.AddFile("vyn_uma.qx2", source);
        if (status)
        {
            status = writer.Finish();
        }
        std::fclose(out);
        if (!status)
        {
            std::fprintf(stderr, "encoding failed: %s\n", status.reason().c_str());
            return 1;
        }
        ours = std::min(ours, Seconds(Clock::now() - start));
    }
    double gzip = 1e9;
    for (int r = 0; r < runs; ++r)
    {
        const auto start = Clock::now();
        if (Run("gzip -6 -c " + Quote(source) + " > " + Quote(gzipped)) != 0)
        {
            std::fprintf(stderr, "gzip failed\n");
            return 1;
        }
        gzip = std::min(gzip, Seconds(Clock::now() - start));
    }
    const bool bSame = Run("bsdtar -xOf " + Quote(archive) + " | cmp -s - " + Quote(source)) == 0;

    const auto ourSize  = fs::file_size(archive);
    const auto gzipSize = fs::file_size(gzipped);
    std::printf("source            %12llu bytes  %s\n",
                static_cast<unsigned long long>(originalSize), source.c_str());
    std::printf("%-17s %12llu bytes  %6.2f %%  %7.3f s\n", tovra::lha::MethodId(method),
                static_cast<unsigned long long>(ourSize),
                100.0 * static_cast<double>(ourSize) / static_cast<double>(originalSize), ours);
    std::printf("gzip -6           %12llu bytes  %6.2f %%  %7.3f s\n",
                static_cast<unsigned long long>(gzipSize),
                100.0 * static_cast<double>(gzipSize) / static_cast<double>(originalSize), gzip);
    std::printf("size ratio        %.4f (goal <= 1.02)\n",
                static_cast<double>(ourSize) / static_cast<double>(gzipSize));
    std::printf("time ratio        %.4f (goal <= 1.00)\n", ours / gzip);
    std::printf("bsdtar round trip %s\n", bSame ? "identical" : "DIFFERENT");
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory       %ld KiB (this process)\n", usage.ru_maxrss);

    std::error_code ignored;
    fs::remove(archive, ignored);
    fs::remove(gzipped, ignored);
    fs::remove(dir / "vyn_uma.qx2", ignored);
    fs::remove(dir, ignored);
    return bSame ? 0 : 1;
}
