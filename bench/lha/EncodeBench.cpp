// Our -lh5-/-lh6-/-lh7- encoder against the classic archiver (or gzip -6) on records and on text.
//
//   tovra_lha_encode_bench [--peer PATH] [--runs N] [--bytes N] [--file PATH]... [--threads N]
//                          [--only lh5|lh6|lh7] [--skip-pack]
//
// The peer is LHa for UNIX, built from its source outside the tree; give its program with --peer
// or in TOVRA_LHA_PEER. Without it the ratios are taken against gzip -6 only.
//
// Corpora (each about --bytes, default 30 MB): realistic uma records and synthetic uma records
// (tovra-gen's generators, seed 1), and text: the files under /usr/share/common-licenses and the
// uncompressed text files under /usr/share/doc, one after the other. --file adds a file of
// your own. For every corpus and method, our default and --fast modes each write a one-member
// archive through CArchiveWriter; the peer writes the same member with -ao5/-ao6/-ao7, and
// gzip -6 writes the file compressed. Each runs N times (default 3) and its best wall-clock
// time counts. Every archive of ours is checked with bsdtar against its source. The goals: our
// default size <= 0.98x the peer's for the same method, and our time <= 0.5x its time.
//
// Then: a member that does not compress (random bytes), and a pack of 15 members of realistic
// records of all types (about --bytes in all) on one thread against the default thread count,
// whose archives must be identical.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gen/RealisticRecords.h"
#include "gen/SampleGenerator.h"
#include "tovra/filetypes/FileTypes.h"
#include "tovra/lha/ArchiveWriter.h"

namespace
{

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;
using tovra::lha::Method;

// The type index that the generators and RecordLengthOf take for uma. Both single-member record
// corpora use it; the pack at the end goes through the indices from 0 instead.
constexpr int kUmaType = 14;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Blocks until the shell is done and gives its exit status, or -1 when the shell was ended by a
// signal. A program that is not installed gives the shell's 127, so callers need only compare with
// 0. For a pipeline it is the status of the last command.
int Run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep the shell from expanding anything in the path. An apostrophe cannot stand
// inside them, so it closes the quotes, adds an escaped one and opens them again: it's becomes
// 'it'\''s'.
std::string Quote(const fs::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
    {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The best wall-clock time of `runs` calls; false when one failed.
bool Time(int runs, const std::function<bool()>& step, double& best)
{
    // Starts above any real time, so the first run replaces it. It would stay at 1e9 with no runs,
    // which main rules out by raising --runs to at least 1.
    best = 1e9;
    for (int r = 0; r < runs; ++r)
    {
        const auto start = Clock::now();
        // The whole step is timed, its preparation included, and it runs again from the start each
        // time, so a step must cope with the output of the run before. One failure ends the
        // series, and best is then not meant to be used.
        if (!step())
        {
            return false;
        }
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return true;
}

// Packs the sources in the given order into one archive, each under its bare file name. The mode
// w+b empties an existing file, so the timed runs can write to the same path again and again.
bool WriteArchive(const fs::path& archive, Method method, const tovra::lha::WriterOptions& options,
                  const std::vector<fs::path>& sources)
{
    std::FILE* out = std::fopen(archive.c_str(), "w+b");
    if (out == nullptr)
    {
        std::perror("fopen");
        return false;
    }
    tovra::lha::Status status = tovra::lha::Status::Ok();
    {
        // The inner block ends the writer's life before fclose below, so its destructor still
        // finds an open stream.
        tovra::lha::CArchiveWriter writer(out, method, options);
        for (const fs::path& source : sources)
        {
            // After a failure the remaining sources are skipped and status keeps the first reason,
            // which is the one printed below. Finish is skipped too.
            if (status)
            {
                status = writer.AddFile(source.filename().string(), source);
            }
        }
        if (status)
        {
            status = writer.Finish();
        }
    }
    std::fclose(out);
    if (!status)
    {
        std::fprintf(stderr, "encoding failed: %s\n", status.reason().c_str());
    }
    return static_cast<bool>(status);
}

// Text files under /usr/share/common-licenses and /usr/share/doc (no NUL in their first 4 KiB,
// not compressed), one after the other, up to `bytes`.
bool WriteTextCorpus(const fs::path& path, std::uint64_t bytes)
{
    std::vector<fs::path> files;
    for (const char* root : {"/usr/share/common-licenses", "/usr/share/doc"})
    {
        // A fresh error for each root. If the folder is missing or cannot be opened, the loop body
        // does not run; if a later step fails, this root ends there with the files found so far
        // and the next root is tried.
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
        {
            // Only the .gz ending is judged by name. Files compressed in some other way are left
            // to the NUL test below.
            if (it->is_regular_file(error) && it->path().extension() != ".gz")
            {
                files.push_back(it->path());
            }
        }
    }
    // Directory iteration has no fixed order. Sorting gives the same corpus in each run on an
    // unchanged system, so sizes can be compared between runs.
    std::sort(files.begin(), files.end());
    std::ofstream out(path, std::ios::binary);
    std::uint64_t written = 0;
    std::vector<char> buffer;
    for (const fs::path& file : files)
    {
        if (written >= bytes)
        {
            break;
        }
        std::ifstream in(file, std::ios::binary);
        buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The end of the part to test, at most 4096 bytes in. For an empty file it equals begin(),
        // find returns it at once, and the file passes as text but adds nothing.
        const auto head = buffer.begin() +
                          static_cast<std::ptrdiff_t>(std::min<std::size_t>(buffer.size(), 4096));
        if (std::find(buffer.begin(), head, '\0') != head)
        {
            continue; // not text
        }
        // The last file is cut so that the corpus does not exceed the limit: with 30,000,000
        // wanted and 29,990,000 written, a file of 25,000 bytes gives its first 10,000. The check
        // at the top of the loop keeps the subtraction from going below zero.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes - written));
        out.write(buffer.data(), static_cast<std::streamsize>(n));
        written += n;
    }
    // Also false when no text was found. The caller then leaves the text corpus out and goes on.
    return static_cast<bool>(out) && written != 0;
}

// The size of an output file and the best time needed to write it; filled separately for gzip, the
// peer and our encoder.
struct Figures
{
    std::uint64_t size = 0;
    double seconds     = 0;
};

// Parallel to kMethods: the same index must mean the same method in both. The names are also what
// --only is compared with, and their third character is the digit in the peer's option, so lh6
// gives -aqo6.
const char* kMethodNames[] = {"lh5", "lh6", "lh7"};
const Method kMethods[]    = {Method::Lh5, Method::Lh6, Method::Lh7};

} // namespace

// Returns 2 for wrong arguments, 1 when a step fails or an archive does not match, and 0
// otherwise. A missed size or time goal is printed but does not change the exit code.
int main(int argc, char** argv)
{
    // The environment gives the starting value and --peer, read later, replaces it. An empty path
    // means no peer: its runs, its columns and the goals are left out.
    std::string peer =
        std::getenv("TOVRA_LHA_PEER") != nullptr ? std::getenv("TOVRA_LHA_PEER") : "";
    int runs            = 3;
    std::uint64_t bytes = 30'000'000;
    unsigned threads    = 0;
    std::string only;
    bool bPack = true;
    std::vector<std::pair<std::string, fs::path>> corpora;
    std::vector<fs::path> extraFiles;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option that needs a value matches only if another argument follows. As the last
        // argument it falls through to the usage text.
        if (arg == "--peer" && i + 1 < argc)
        {
            peer = argv[++i];
        }
        else if (arg == "--runs" && i + 1 < argc)
        {
            // atoi gives 0 for text that is not a number, so this also turns such input into one
            // run.
            runs = std::max(1, std::atoi(argv[++i]));
        }
        else if (arg == "--bytes" && i + 1 < argc)
        {
            // A lower bound for the corpus size. Text that is not a number is read as 0 and so
            // becomes 100000.
            bytes = std::max<std::uint64_t>(100000, std::strtoull(argv[++i], nullptr, 10));
        }
        else if (arg == "--threads" && i + 1 < argc)
        {
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
        }
        else if (arg == "--file" && i + 1 < argc)
        {
            extraFiles.emplace_back(argv[++i]);
        }
        else if (arg == "--only" && i + 1 < argc)
        {
            only = argv[++i];
        }
        else if (arg == "--skip-pack")
        {
            bPack = false;
        }
        else
        {
            std::fprintf(stderr,
                         "usage: %s [--peer PATH] [--runs N] [--bytes N] [--file PATH]... "
                         "[--threads N] [--only lh5|lh6|lh7] [--skip-pack]\n",
                         argv[0]);
            return 2;
        }
    }

    // mkdtemp writes the final name over the X characters, so it needs this writable string, and
    // folder holds the real path afterwards.
    std::string folder = (fs::temp_directory_path() / "tovra-encode-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
    {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = folder;
    // Nothing removes the folder by itself, so the returns from here on call this first. The error
    // code keeps a failed removal from throwing.
    const auto cleanup = [&dir] {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    };

    // The corpora.
    const std::uint64_t records =
        bytes / tovra::tools::RecordLengthOf(kUmaType, tovra::Format::Qx2);
    std::string error;
    // The two record corpora share a file name, and with it the member name in the archives, so
    // they need separate folders.
    const fs::path realistic = dir / "real" / "vyn_uma.qx2";
    const fs::path synthetic = dir / "synth" / "vyn_uma.qx2";
    const fs::path text      = dir / "text" / "docs.txt";
    fs::create_directories(realistic.parent_path());
    fs::create_directories(synthetic.parent_path());
    fs::create_directories(text.parent_path());
    if (!tovra::tools::WriteRealisticMemberFile(kUmaType, tovra::Format::Qx2, records, 1,
                                                realistic.string(), error) ||
        !tovra::tools::WriteMemberFile(kUmaType, tovra::Format::Qx2, records, 1, synthetic.string(),
                                       error))
    {
        std::fprintf(stderr, "cannot generate the records: %s\n", error.c_str());
        cleanup();
        return 1;
    }
    corpora.push_back({"realistic records", realistic});
    corpora.push_back({"synthetic records", synthetic});
    if (WriteTextCorpus(text, bytes))
    {
        corpora.push_back({"text", text});
    }
    for (const fs::path& file : extraFiles)
    {
        corpora.push_back({file.filename().string(), file});
    }

    std::printf("peer: %s\n", peer.empty() ? "none (ratios against gzip -6)" : peer.c_str());
    std::printf("%-18s %-4s %-7s %11s %8s %8s | %10s %8s | %11s %8s %8s\n", "corpus", "meth",
                "mode", "bytes", "% src", "s", "vs gzip-6", "", "vs peer", "size", "time");
    bool bAllSame          = true;
    bool bGoalsMet         = true;
    const fs::path archive = dir / "ours.lzh";
    for (const auto& [name, source] : corpora)
    {
        const auto original = static_cast<double>(fs::file_size(source));
        Figures gzip;
        const fs::path gzipped = dir / "out.gz";
        // gzip comes first because the rows of our encoder divide by its size. With -c the source
        // stays in place, and the redirection overwrites the output of the previous run.
        if (!Time(
                runs,
                [&] { return Run("gzip -6 -c " + Quote(source) + " > " + Quote(gzipped)) == 0; },
                gzip.seconds))
        {
            std::fprintf(stderr, "gzip failed\n");
            cleanup();
            return 1;
        }
        gzip.size = fs::file_size(gzipped);
        std::printf("%-18s %-4s %-7s %11llu %7.2f%% %8.3f\n", name.c_str(), "", "gzip -6",
                    static_cast<unsigned long long>(gzip.size),
                    100.0 * static_cast<double>(gzip.size) / original, gzip.seconds);
        for (int m = 0; m < 3; ++m)
        {
            if (!only.empty() && only != kMethodNames[m])
            {
                continue;
            }
            Figures lha;
            if (!peer.empty())
            {
                const fs::path peerArchive = dir / "peer.lzh";
                // Changing to the source's folder first lets the peer be given the bare file name,
                // the same name WriteArchive uses for our member.
                const std::string command  = "cd " + Quote(source.parent_path()) + " && " +
                                            Quote(peer) + " -aqo" +
                                            std::string(1, kMethodNames[m][2]) + " " +
                                            Quote(peerArchive) + " " + Quote(source.filename());
                if (!Time(
                        runs,
                        [&] {
                            // Each run has to create the archive anew instead of working on the
                            // one left by the previous run. Before the first run there is nothing
                            // to remove, so the error is ignored.
                            std::error_code ignored;
                            fs::remove(peerArchive, ignored);
                            return Run(command) == 0;
                        },
                        lha.seconds))
                {
                    std::fprintf(stderr, "the peer failed: %s\n", command.c_str());
                    cleanup();
                    return 1;
                }
                lha.size = fs::file_size(peerArchive);
                std::printf("%-18s %-4s %-7s %11llu %7.2f%% %8.3f\n", name.c_str(), kMethodNames[m],
                            "peer", static_cast<unsigned long long>(lha.size),
                            100.0 * static_cast<double>(lha.size) / original, lha.seconds);
            }
            for (const bool bFast : {false, true})
            {
                tovra::lha::WriterOptions options;
                options.bFast    = bFast;
                options.nThreads = threads;
                Figures ours;
                if (!Time(
                        runs, [&] { return WriteArchive(archive, kMethods[m], options, {source}); },
                        ours.seconds))
                {
                    cleanup();
                    return 1;
                }
                ours.size = fs::file_size(archive);
                // Checked once after the timed runs, on the archive of the last one. The
                // pipeline's status is that of cmp, so output that bsdtar cuts short counts as a
                // difference as well.
                const bool bSame =
                    Run("bsdtar -xOf " + Quote(archive) + " | cmp -s - " + Quote(source)) == 0;
                bAllSame = bAllSame && bSame;
                const double sizeVsGzip =
                    static_cast<double>(ours.size) / static_cast<double>(gzip.size);
                // The line is left open here, because the peer's columns may follow; the newline
                // is printed after them.
                std::printf("%-18s %-4s %-7s %11llu %7.2f%% %8.3f | %9.4fx %8s", name.c_str(),
                            kMethodNames[m], bFast ? "--fast" : "default",
                            static_cast<unsigned long long>(ours.size),
                            100.0 * static_cast<double>(ours.size) / original, ours.seconds,
                            sizeVsGzip, bSame ? "" : "DIFFERENT");
                if (!peer.empty())
                {
                    // Ratios below 1 are in our favour. 9.7 MB against the peer's 10 MB gives
                    // 0.97, and 0.8 s against 2.0 s gives 0.4, which meets both limits; 0.99 for
                    // the size would miss the goal whatever the time.
                    const double sizeRatio =
                        static_cast<double>(ours.size) / static_cast<double>(lha.size);
                    const double timeRatio = ours.seconds / lha.seconds;
                    const bool bMet        = sizeRatio <= 0.98 && timeRatio <= 0.5;
                    // Only the default mode counts towards the goals. One miss in a corpus or
                    // method makes the final verdict MISSED; --fast rows show their ratios without
                    // a verdict.
                    if (!bFast)
                    {
                        bGoalsMet = bGoalsMet && bMet;
                    }
                    std::printf(" | %11s %7.4fx %7.4fx%s", "", sizeRatio, timeRatio,
                                bFast  ? ""
                                : bMet ? "  goal met"
                                       : "  GOAL MISSED");
                }
                std::printf("\n");
            }
        }
    }
    if (!peer.empty())
    {
        std::printf("goals (default mode: size <= 0.98x, time <= 0.50x the peer): %s\n",
                    bGoalsMet ? "met" : "MISSED");
    }

    // A member that does not compress: the encoder should give up early and store it.
    {
        const fs::path noise = dir / "noise.bin";
        {
            // The fixed seed gives the same bytes in each run. The block closes the file before it
            // is packed and frees the words, which take as much memory as the file has bytes.
            std::mt19937_64 random(7);
            std::vector<std::uint64_t> words(static_cast<std::size_t>(bytes / 8));
            for (auto& w : words)
            {
                w = random();
            }
            std::ofstream out(noise, std::ios::binary);
            out.write(reinterpret_cast<const char*>(words.data()),
                      static_cast<std::streamsize>(words.size() * 8));
        }
        double ours = 0;
        double copy = 0;
        tovra::lha::WriterOptions options;
        options.nThreads = threads;
        // The copy with cat gives a yardstick for plain reading and writing of the same bytes.
        if (!Time(
                runs, [&] { return WriteArchive(archive, Method::Lh5, options, {noise}); }, ours) ||
            !Time(
                runs,
                [&] { return Run("cat " + Quote(noise) + " > " + Quote(dir / "copy.bin")) == 0; },
                copy))
        {
            cleanup();
            return 1;
        }
        std::printf("incompressible     %llu bytes: stored in %.3f s (a copy with cat: %.3f s)\n",
                    static_cast<unsigned long long>(fs::file_size(archive)), ours, copy);
    }

    // The pack of 15 members on one thread and on the default number.
    if (bPack)
    {
        const fs::path members = dir / "members";
        fs::create_directories(members);
        std::vector<fs::path> sources;
        for (int type = 0; type < tovra::kFileTypeCount; ++type)
        {
            const fs::path path       = members / tovra::FileTypeTable[type].pszQx2Name;
            // Both divisions round down, so the members come out slightly under their share:
            // 30,000,000 bytes over 15 types is 2,000,000 each, which at, say, 300 bytes a record
            // is 6,666 records.
            const std::uint64_t count = bytes / tovra::kFileTypeCount /
                                        tovra::tools::RecordLengthOf(type, tovra::Format::Qx2);
            if (!tovra::tools::WriteRealisticMemberFile(type, tovra::Format::Qx2, count, 1,
                                                        path.string(), error))
            {
                std::fprintf(stderr, "cannot generate the records: %s\n", error.c_str());
                cleanup();
                return 1;
            }
            sources.push_back(path);
        }
        // The two option sets differ only in the thread count, and both packs read the same files
        // in the same order, so a difference between the archives comes from the threading.
        tovra::lha::WriterOptions one;
        one.nThreads = 1;
        tovra::lha::WriterOptions all;
        all.nThreads          = threads;
        const fs::path single = dir / "one.lzh";
        const fs::path many   = dir / "all.lzh";
        double tOne           = 0;
        double tAll           = 0;
        if (!Time(
                runs, [&] { return WriteArchive(single, Method::Lh5, one, sources); }, tOne) ||
            !Time(
                runs, [&] { return WriteArchive(many, Method::Lh5, all, sources); }, tAll))
        {
            cleanup();
            return 1;
        }
        // Compares the complete archives, headers included, and counts towards the exit code like
        // the bsdtar checks.
        const bool bSame = Run("cmp -s " + Quote(single) + " " + Quote(many)) == 0;
        bAllSame         = bAllSame && bSame;
        std::printf("pack of 15 members (-lh5-, %.1f MB): one thread %.3f s, %s threads %.3f s: "
                    "%.2fx the time, archives %s\n",
                    static_cast<double>(bytes) / 1e6, tOne,
                    threads == 0 ? "all" : std::to_string(threads).c_str(), tAll, tAll / tOne,
                    bSame ? "identical" : "DIFFERENT");
    }

    struct rusage usage
    {
    };
    // RUSAGE_SELF leaves out gzip, the peer and the other child processes. The value is the peak
    // over the whole run, so generating the records and the random words counts too.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory        %ld KiB (this process)\n", usage.ru_maxrss);
    cleanup();
    return bAllSame ? 0 : 1;
}
