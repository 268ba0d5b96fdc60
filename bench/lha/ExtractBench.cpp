// Our extraction against `7zz x` on an archive of ~100 MB of QX2 records: one member of each of
// the 15 file types (~6.7 MB each), or with --single one member of ~50 MB of uma records.
//
//   tovra_lha_extract_bench [--archive PATH] [--single] [--runs N]
//
// Without --archive the records are generated (tovra-gen's generator, seed 1) and packed with our
// writer (-lh5-) into a temporary folder. Each side extracts the archive N times (default 3) into
// an empty folder; its best wall-clock time counts. Both results are compared byte for byte.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gen/SampleGenerator.h"
#include "tovra/filetypes/FileTypes.h"
#include "tovra/lha/ArchiveWriter.h"
#include "tovra/lha/IArchiver.h"

namespace
{

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

// The type index of uma, the one type packed with --single.
constexpr int kUmaType          = 14;
// The uncompressed sizes aimed at: this one for the single member, kTotal for the types together.
constexpr std::uint64_t kSingle = 50'000'000;
constexpr std::uint64_t kTotal  = 100'000'000;

// Gives the exit status of the shell, or -1 when a signal ended it. A missing program shows as the
// shell's 127 and so counts as a failure.
int Run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Generates, packs and deletes one member at a time, so the plain records of only one type lie on
// disk at once. The path is set before anything can fail; the caller must use it only after true.
bool MakeArchive(const fs::path& folder, bool bSingle, fs::path& archive)
{
    archive        = folder / "sample.lzh";
    std::FILE* out = std::fopen(archive.c_str(), "w+b");
    if (out == nullptr)
    {
        return false;
    }
    tovra::lha::CArchiveWriter writer(out, tovra::lha::Method::Lh5);
    tovra::lha::Status status = tovra::lha::Status::Ok();
    // Both ends are included: 14 to 14 with --single, otherwise from 0 to the last type.
    const int nFirst          = bSingle ? kUmaType : 0;
    const int nLast           = bSingle ? kUmaType : tovra::kFileTypeCount - 1;
    // A failed AddFile ends the loop through status, which then also skips Finish and leads to the
    // message below.
    for (int type = nFirst; status && type <= nLast; ++type)
    {
        const std::string name   = std::string("vyn_") + tovra::FileTypeKey(type) + ".qx2";
        const fs::path records   = folder / name;
        // 100,000,000 over 15 types is 6,666,666 bytes for each member, rounded down again to
        // whole records below.
        const std::uint64_t size = bSingle ? kSingle : kTotal / tovra::kFileTypeCount;
        std::string error;
        if (!tovra::tools::WriteMemberFile(
                type, tovra::Format::Qx2,
                size / tovra::tools::RecordLengthOf(type, tovra::Format::Qx2), 1, records.string(),
                error))
        {
            std::fprintf(stderr, "cannot generate the records: %s\n", error.c_str());
            std::fclose(out);
            return false;
        }
        status = writer.AddFile(name, records);
        // Relies on AddFile being done with the file when it returns.
        fs::remove(records);
    }
    if (status)
    {
        status = writer.Finish();
    }
    // fclose writes out what is still buffered, so a full disk may show only here. That is why its
    // result counts as much as the status.
    const bool bClosed = std::fclose(out) == 0;
    if (!status || !bClosed)
    {
        std::fprintf(stderr, "cannot write the archive: %s\n", status.reason().c_str());
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for wrong arguments, 1 when a step fails or the two outputs differ, and 0 otherwise.
// The speed does not affect it.
int main(int argc, char** argv)
{
    fs::path archive;
    int runs     = 3;
    bool bSingle = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--archive" && i + 1 < argc)
        {
            archive = argv[++i];
        }
        else if (arg == "--single")
        {
            bSingle = true;
        }
        else if (arg == "--runs" && i + 1 < argc)
        {
            runs = std::max(1, std::atoi(argv[++i]));
        }
        else
        {
            std::fprintf(stderr, "usage: %s [--archive PATH] [--single] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/tovra-extract-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
    {
        return 1;
    }
    const fs::path work = pattern;
    // With --archive nothing is generated, so --single then has no effect.
    if (archive.empty() && !MakeArchive(work, bSingle, archive))
    {
        fs::remove_all(work);
        return 1;
    }
    const fs::path ours   = work / "ours";
    const fs::path theirs = work / "7zz";
    auto archiver         = tovra::lha::MakeArchiver();

    double bestOurs = 1e9, bestTheirs = 1e9;
    for (int run = 0; run < runs; ++run)
    {
        // The folder is emptied before the clock starts, so the removal of the previous output is
        // not timed.
        fs::remove_all(ours);
        fs::create_directory(ours);
        Clock::time_point start = Clock::now();
        tovra::lha::ExtractRequest request;
        request.archive                        = archive.string();
        request.folder                         = ours.string();
        const tovra::lha::CommandResult result = archiver->Extract(request);
        bestOurs = std::min(bestOurs, std::chrono::duration<double>(Clock::now() - start).count());
        if (result.code != 0)
        {
            std::fprintf(stderr, "our extraction failed: %s\n", result.output.c_str());
            fs::remove_all(work);
            return 1;
        }

        fs::remove_all(theirs);
        fs::create_directory(theirs);
        start          = Clock::now();
        // The switches answer questions with yes and silence the normal output and the progress.
        // -o takes its folder without a space. This time includes starting the shell and 7zz,
        // while our extraction runs inside this process.
        const int code = Run("7zz x -y -bso0 -bsp0 -o" + Quote(theirs) + " " + Quote(archive));
        bestTheirs =
            std::min(bestTheirs, std::chrono::duration<double>(Clock::now() - start).count());
        if (code != 0)
        {
            std::fprintf(stderr, "7zz x failed (%d)\n", code);
            fs::remove_all(work);
            return 1;
        }
    }
    // Compares the folders left by the last run of each side. A file found on only one side counts
    // as a difference, just as different contents do.
    const bool bSame           = Run("diff -r -q " + Quote(ours) + " " + Quote(theirs)) == 0;
    const auto archiveSize     = fs::file_size(archive);
    // Summed from our output and used for both speeds, so these count uncompressed bytes:
    // 100,000,000 bytes in 0.5 s are 200.0 MB/s.
    std::uint64_t originalSize = 0;
    std::size_t nMembers       = 0;
    for (const auto& item : fs::directory_iterator(ours))
    {
        originalSize += fs::file_size(item.path());
        ++nMembers;
    }
    std::printf("archive %s: %llu bytes, %zu member(s) of %llu bytes\n", archive.c_str(),
                static_cast<unsigned long long>(archiveSize), nMembers,
                static_cast<unsigned long long>(originalSize));
    std::printf("ours   e : %.3f s (%.1f MB/s)\n", bestOurs,
                static_cast<double>(originalSize) / bestOurs / 1e6);
    std::printf("7zz    x : %.3f s (%.1f MB/s)\n", bestTheirs,
                static_cast<double>(originalSize) / bestTheirs / 1e6);
    // Below 1 our extraction was faster: 0.4 s against 0.5 s gives 0.80.
    std::printf("ratio ours/7zz: %.2f; outputs %s\n", bestOurs / bestTheirs,
                bSame ? "identical" : "DIFFER");
    // Takes a generated archive with it, so its size has to be read before this point.
    fs::remove_all(work);
    return bSame ? 0 : 1;
}
