// libFuzzer target for reading: the input is taken as an archive. It is walked and every member
// decoded in memory, then extracted with Extract into a fresh folder; nothing may appear
// outside that folder, and only regular files may appear in it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tovra/lha/ArchiveReader.h"
#include "tovra/lha/IArchiver.h"

namespace
{

namespace fs = std::filesystem;
using namespace tovra::lha;

constexpr std::uint64_t kOutputLimit = 4u << 20; // decoded bytes per input, to keep runs short

const fs::path& Root()
{
    static const fs::path root = [] {
        char pattern[] = "/tmp/tovra-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
        {
            std::abort();
        }
        return fs::path(pattern);
    }();
    return root;
}

void DecodeInMemory(const std::uint8_t* data, std::size_t size)
{
    auto source              = MakeMemorySource(data, size);
    const ArchiveIndex index = WalkArchive(*source);
    std::uint64_t total      = 0;
    for (const MemberEntry& entry : index.members)
    {
        if (entry.offset + entry.TotalLength() > size && index.error.empty())
        {
            std::abort(); // a member past the end must have been reported
        }
        std::string reason;
        const MemberStatus status = DecodeMember(
            *source, entry,
            [&total](const std::uint8_t*, std::size_t chunk, std::string& why) {
                total += chunk;
                why = "limit";
                return total < kOutputLimit;
            },
            reason);
        if (status != MemberStatus::Done && reason.empty())
        {
            std::abort(); // every failure carries a reason
        }
        if (total >= kOutputLimit)
        {
            break;
        }
    }
}

void ExtractFromFile(const std::uint8_t* data, std::size_t size)
{
    const fs::path archive = Root() / "input.lzh";
    const fs::path dest    = Root() / "dest";
    std::error_code ignored;
    fs::remove_all(dest, ignored);
    fs::create_directory(dest);
    {
        std::FILE* out = std::fopen(archive.c_str(), "wb");
        if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        {
            std::abort();
        }
    }
    std::uint64_t done = 0;
    CommandHooks hooks;
    hooks.onProgress = [&done](const std::string&, std::uint64_t bytes, std::uint64_t) {
        done = bytes;
    };
    hooks.shouldStop = [&done] { return done >= kOutputLimit; };
    auto archiver    = MakeArchiver();
    ExtractRequest request;
    request.archive            = archive.string();
    request.folder             = dest.string();
    const CommandResult result = archiver->Extract(request, &hooks);
    if (result.code == 0 && !result.error.empty())
    {
        std::abort();
    }
    if (result.damage && (result.damage->offset > size || result.damage->reason.empty()))
    {
        std::abort(); // damage lies inside the archive and is explained
    }
    for (const MemberOutcome& outcome : result.members)
    {
        if (outcome.status == MemberStatus::Done && !CheckMemberName(outcome.name))
        {
            std::abort(); // only names the policy accepts are written
        }
    }
    // Nothing outside the folder, nothing but regular files in it.
    for (const auto& item : fs::directory_iterator(Root()))
    {
        const std::string name = item.path().filename().string();
        if (name != "input.lzh" && name != "dest")
        {
            std::abort();
        }
    }
    for (const auto& item : fs::directory_iterator(dest))
    {
        if (!fs::is_regular_file(fs::symlink_status(item.path())))
        {
            std::abort();
        }
    }
    // The listing walk agrees with itself and every handle is closed.
    ArchiveHandle handle = archiver->OpenArchive(archive.string());
    if (handle != nullptr)
    {
        CArchiveCloser closer(*archiver, handle);
        MemberInfo info;
        for (int found = archiver->FindFirst(handle, "*.qx2", info); found == 0;
             found     = archiver->FindNext(handle, info))
        {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DecodeInMemory(data, size);
    ExtractFromFile(data, size);
    return 0;
}
