// Packing.
//
// The whole new archive is written to a temporary file beside the old one (CAtomicFile): the
// members that stay are copied byte for byte, the named files are compressed. It is flushed to
// disk and renamed over the old archive; only after that are the sources of a move deleted, so a
// failure at any step leaves the old archive and every source as they were.
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "ArchiverParts.h"
#include "tovra/fs/FileSystem.h"
#include "tovra/lha/ArchiveReader.h"
#include "tovra/lha/ArchiveWriter.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace tovra::lha
{
namespace
{

#if defined(_WIN32)
// A path as the file layer takes it (UTF-8, or the system code page when it is not UTF-8) in the
// system's own form.
std::wstring WidePath(const std::string& path)
{
    const int size = static_cast<int>(path.size());
    UINT codePage  = CP_UTF8;
    int nWide =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (nWide <= 0)
    {
        codePage = CP_ACP;
        nWide    = ::MultiByteToWideChar(codePage, 0, path.data(), size, nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(nWide > 0 ? nWide : 0), L'\0');
    if (nWide <= 0 ||
        ::MultiByteToWideChar(codePage, 0, path.data(), size, wide.data(), nWide) <= 0)
    {
        return {};
    }
    return wide;
}

std::filesystem::path SourcePath(const std::string& path)
{
    return std::filesystem::path(WidePath(path));
}

// The member name of the file `path`: its last part as Shift-JIS (CP932) text, the code page of
// member names. False when that part has a character code page 932 lacks.
bool MemberNameOf(const std::string& path, std::string& name)
{
    std::wstring wide     = WidePath(path);
    const std::size_t cut = wide.find_last_of(L"/\\:");
    if (cut != std::wstring::npos)
    {
        wide.erase(0, cut + 1);
    }
    name.clear();
    if (wide.empty())
    {
        return true;
    }
    const int nLast = static_cast<int>(wide.size());
    BOOL bLacking   = FALSE;
    const int nName = ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), nLast, nullptr,
                                            0, nullptr, &bLacking);
    if (nName <= 0 || bLacking)
    {
        return false;
    }
    name.resize(static_cast<std::size_t>(nName));
    return ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), nLast, name.data(), nName,
                                 nullptr, &bLacking) > 0 &&
           !bLacking;
}
#else
std::filesystem::path SourcePath(const std::string& path)
{
    return std::filesystem::path(path);
}

bool MemberNameOf(const std::string& path, std::string& name)
{
    name = std::filesystem::path(path).filename().string();
    return true;
}
#endif

struct Source
{
    std::string path;
    std::string memberName;
    bool bPacked = false;
};

// An error of the file layer as a Status, with its error number as errno gives it: the file
// layer's own number on POSIX; on Windows (where it is GetLastError's) the errno of its kind.
Status FromFileLayer(const fs::Error& error)
{
#if defined(_WIN32)
    int nErrno = 0;
    switch (error.kind)
    {
    case fs::ErrorKind::NotFound:
        nErrno = ENOENT;
        break;
    case fs::ErrorKind::Exists:
        nErrno = EEXIST;
        break;
    case fs::ErrorKind::NoSpace:
        nErrno = ENOSPC;
        break;
    case fs::ErrorKind::AccessDenied:
        nErrno = EACCES;
        break;
    case fs::ErrorKind::NotAFolder:
        nErrno = ENOTDIR;
        break;
    default:
        break;
    }
    return Status::Fail(error.reason, nErrno);
#else
    return Status::Fail(error.reason, error.code);
#endif
}

// The command failed as a whole for `status`.
void FailWith(CommandResult& result, const Status& status, int code)
{
    result.error       = status.reason();
    result.errorNumber = status.errorNumber();
    result.code        = code;
}

Status CheckSources(const std::vector<std::string>& paths, const std::string& archive,
                    std::vector<Source>& sources)
{
    for (const std::string& path : paths)
    {
        const fs::Result<fs::FileInfo> info = fs::PathInfo(path);
        if (!info)
        {
            return FromFileLayer(info.error());
        }
        if (info->kind != fs::FileKind::Regular)
        {
            return Status::Fail(Printable(path) + " is not a regular file");
        }
        if (fs::IsSameFile(path, archive))
        {
            return Status::Fail(Printable(path) + " is the archive itself");
        }
        Source source;
        source.path = path;
        if (!MemberNameOf(path, source.memberName))
        {
            return Status::Fail("no usable member name in '" + Printable(path) +
                                "': it has a character that Shift-JIS (code page 932) lacks");
        }
        if (const NameVerdict verdict = CheckMemberName(source.memberName); !verdict)
        {
            return Status::Fail("no usable member name in '" + Printable(path) +
                                "': " + verdict.reason);
        }
        for (const Source& earlier : sources)
        {
            if (SameMemberName(earlier.memberName, source.memberName))
            {
                return Status::Fail("two files give the member name " +
                                    Printable(source.memberName));
            }
        }
        sources.push_back(source);
    }
    return Status::Ok();
}

} // namespace

CommandResult PackFiles(const PackRequest& request, const CommandHooks* hooks)
{
    CommandResult result;
    if (request.archive.empty())
    {
        result.error = "no archive named";
        result.code  = 2;
        return result;
    }
    const std::string& archive = request.archive;
    std::vector<Source> sources;
    if (Status status = CheckSources(request.files, archive, sources); !status)
    {
        FailWith(result, status, 2);
        return result;
    }
    if (sources.empty())
    {
        result.output = "nothing to add; " + archive + " left as it was\n";
        return result;
    }

    // The old archive, when there is one: its members stay unless a file of the same name
    // replaces them, in their place. It is opened without blocking and must be a regular file.
    // A symbolic link of the archive's name is neither followed nor replaced.
    if (fs::Result<fs::FileInfo> link = fs::LinkInfo(archive);
        link && link->kind == fs::FileKind::SymbolicLink)
    {
        result.error = archive + " is a symbolic link; it is not opened or replaced";
        result.code  = 1;
        return result;
    }
    fs::StdioFile oldFile;
    ArchiveIndex oldIndex;
    if (fs::Result<fs::OpenedFile> old = fs::OpenRegularForReading(archive); old)
    {
        fs::Result<fs::StdioFile> stream = old->file.ToStdio("rb");
        if (!stream)
        {
            FailWith(result, FromFileLayer(stream.error()), 2);
            return result;
        }
        oldFile = std::move(*stream);
        std::string reason;
        std::unique_ptr<IByteSource> source = OpenFileSource(archive, reason);
        if (!source)
        {
            result.error = reason;
            result.code  = 2;
            return result;
        }
        oldIndex = WalkArchive(*source);
        if (!oldIndex.error.empty())
        {
            result.error = "cannot update " + archive + ": " + oldIndex.error +
                           "; the archive was left unchanged";
            result.code = 2;
            return result;
        }
    }
    else if (old.kind() != fs::ErrorKind::NotFound)
    {
        FailWith(result, FromFileLayer(old.error()), 2);
        return result;
    }

    // The new archive is written beside the old one, synced, and renamed over it (keeping its
    // permissions); a symbolic link or special file of the archive's name is refused.
    fs::Result<fs::CAtomicFile> temp = fs::CAtomicFile::Create(archive);
    if (!temp)
    {
        FailWith(result, FromFileLayer(temp.error()), 1);
        return result;
    }
    fs::Result<fs::StdioFile> tempStream = temp->File().ToStdio("w+b");
    if (!tempStream)
    {
        FailWith(result, FromFileLayer(tempStream.error()), 1);
        return result;
    }
    fs::StdioFile out = std::move(*tempStream);
    WriterOptions options;
    options.bFast    = request.fast;
    options.nThreads = request.threads;
    CArchiveWriter writer(out.get(), request.method, options);
    std::function<bool()> shouldStop;
    if (hooks != nullptr && hooks->shouldStop)
    {
        shouldStop = hooks->shouldStop;
    }
    bool bStopped        = false;
    std::size_t nKept    = 0;
    const auto addSource = [&](Source& source) -> Status {
        if (StopRequested(hooks))
        {
            bStopped = true;
            return Status::Fail("stopped");
        }
        std::function<void(std::uint64_t, std::uint64_t)> onProgress;
        if (hooks != nullptr && hooks->onProgress)
        {
            onProgress = [&](std::uint64_t done, std::uint64_t total) {
                hooks->onProgress(source.memberName, done, total);
            };
        }
        Status status =
            writer.AddFile(source.memberName, SourcePath(source.path), shouldStop, onProgress);
        if (!status)
        {
            bStopped = StopRequested(hooks);
            return Status::Fail(Printable(source.memberName) + ": " + status.reason(),
                                status.errorNumber());
        }
        source.bPacked = true;
        return Status::Ok();
    };
    Status status = Status::Ok();
    for (const MemberEntry& entry : oldIndex.members)
    {
        // A file of the same name replaces the member in its place; further members of that
        // name (an archive may hold "A.TXT" and "a.txt") are replaced too, so they are dropped.
        Source* replacement = nullptr;
        for (Source& source : sources)
        {
            if (SameMemberName(source.memberName, entry.info.name))
            {
                replacement = &source;
            }
        }
        if (replacement != nullptr && replacement->bPacked)
        {
            continue;
        }
        status = replacement != nullptr
                     ? addSource(*replacement)
                     : writer.CopyRawMember(oldFile.get(), entry.offset, entry.TotalLength());
        nKept += replacement == nullptr ? 1 : 0;
        if (!status)
        {
            break;
        }
    }
    for (Source& source : sources)
    {
        if (status && !source.bPacked)
        {
            status = addSource(source);
        }
    }
    if (status)
    {
        status = writer.Finish();
    }
    if (status && std::fclose(out.release()) != 0)
    {
        status = Status::SystemFailure("cannot write the new archive");
    }
    // Windows cannot rename over a file that is still open: the old archive is closed first.
    const bool bHadOld = oldFile != nullptr;
    oldFile.reset();
    if (status)
    {
        if (const fs::Status committed = temp->Commit(); !committed)
        {
            status = FromFileLayer(committed.error());
        }
    }
    if (!status)
    {
        const std::string left = bHadOld ? " was left unchanged" : " was not created";
        result.stopped         = bStopped;
        result.error =
            bStopped ? "stopped; " + archive + left : status.reason() + "; " + archive + left;
        result.errorNumber = bStopped ? 0 : status.errorNumber();
        for (const Source& source : sources)
        {
            result.members.push_back({source.memberName,
                                      bStopped ? MemberStatus::Stopped : MemberStatus::Failed,
                                      "not packed: " + status.reason()});
        }
        result.code = 1;
        return result;
    }

    bool bFailed = false;
    for (const Source& source : sources)
    {
        MemberOutcome outcome{source.memberName, MemberStatus::Done, {}};
        if (request.moveFiles)
        {
            if (const fs::Status removed = fs::RemoveFile(source.path); !removed)
            {
                outcome.status = MemberStatus::Failed;
                outcome.reason = "packed, but the file could not be removed: " + removed.reason();
                bFailed        = true;
            }
        }
        result.output += (request.moveFiles ? "moved " : "added ") + Printable(source.memberName) +
                         (outcome.reason.empty() ? std::string() : " (" + outcome.reason + ")") +
                         "\n";
        result.members.push_back(outcome);
    }
    result.output += std::to_string(nKept) + " member(s) kept, " + std::to_string(sources.size()) +
                     " file(s) packed with " + MethodId(request.method) + " into " + archive + "\n";
    result.code = bFailed ? 1 : 0;
    return result;
}

} // namespace tovra::lha
