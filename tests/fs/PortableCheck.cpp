// The file layer's contract on whichever system the program is built for, without GoogleTest, so
// the same checks run natively and, cross-built, under Wine. Prints one line per check and exits 1
// when any fails.
#include "tovra/fs/FileSystem.h"
#include "tovra/fs/ThreadCache.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{

namespace fs  = tovra::fs;
namespace sfs = std::filesystem;

// A plain int is enough: Check is called on the main thread alone, and the worker threads report
// through atomics instead.
int g_nFailures = 0;

// A failed check is counted and the run goes on, so one run shows every failure it reaches. The
// detail is printed for passed checks too when it is not empty.
void Check(bool bOk, const std::string& what, const std::string& detail = {})
{
    std::printf("%s %s%s%s\n", bOk ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    if (!bOk)
        ++g_nFailures;
}

// Returns bare names without the folder, in whatever order the system lists them. The iterator
// throws if the folder cannot be read.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : sfs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

bool HasTempNames(const std::string& folder)
{
    for (const std::string& name : NamesIn(folder))
    {
        // rfind with position 0 can match at the start alone, so a name that merely contains the
        // prefix further on does not count.
        if (name.rfind(fs::kTempFilePrefix, 0) == 0)
            return true;
    }
    return false;
}

// Leaves a.txt and c.lzh in `dir` on purpose: CheckFolders later uses a.txt as the file that
// stands where a folder is expected.
void CheckFiles(const std::string& dir)
{
    const std::string a = dir + "/a.txt";
    // The CR LF shows up text mode on Windows, where writing "\r\n" would store "\r\r\n".
    fs::Status status   = fs::WriteFileAtomically(a, "first\r\n");
    Check(status.ok(), "WriteFileAtomically creates a file", status.reason());
    fs::Result<std::string> content = fs::ReadWholeFile(a);
    Check(content.ok() && *content == "first\r\n", "the bytes come back unchanged (CR LF kept)");
    // The options are left at their default here, which replaces an existing file; the NoReplace
    // case below has to ask for the opposite.
    status  = fs::WriteFileAtomically(a, "second");
    content = fs::ReadWholeFile(a);
    Check(status.ok() && content.ok() && *content == "second", "WriteFileAtomically replaces it",
          status.reason());
    Check(!HasTempNames(dir), "no temporary file is left");

    fs::AtomicFileOptions noReplace;
    noReplace.replace = fs::ReplacePolicy::NoReplace;
    status            = fs::WriteFileAtomically(a, "third", noReplace);
    Check(status.kind() == fs::ErrorKind::Exists, "NoReplace refuses an existing file",
          status.reason());
    content = fs::ReadWholeFile(a);
    Check(content.ok() && *content == "second", "and leaves it as it was");
    {
        // The file lives in this inner block and is never committed, so its destructor at the
        // closing brace has to remove the temporary file without creating b.txt.
        fs::Result<fs::CAtomicFile> file = fs::CAtomicFile::Create(dir + "/b.txt");
        Check(file.ok() && file->File().WriteAll("half").ok(), "a temporary file is written");
        Check(HasTempNames(dir), "under a recognisable name");
    }
    Check(!HasTempNames(dir) && !sfs::exists(dir + "/b.txt"), "an uncommitted file disappears");

    fs::Result<fs::CAtomicFile> file = fs::CAtomicFile::Create(dir + "/c.lzh");
    // If Create failed, its error is carried over into the stream's result, so that `file` is not
    // dereferenced without a value.
    fs::Result<fs::StdioFile> stream =
        file.ok() ? file->File().ToStdio("w+b") : fs::Result<fs::StdioFile>(file.error());
    // release() gives up ownership before fclose, or the stream would be closed a second time by
    // its owner. The result of fclose counts, because buffered bytes may reach the file, and fail
    // to, only then.
    bool bWritten = stream.ok() && std::fputs("-lh5-\n", stream->get()) >= 0 &&
                    std::fclose(stream->release()) == 0;
    // The stream has to be closed before Commit, so that the file put in place holds all its
    // bytes. When nothing was written, && skips Commit altogether.
    Check(bWritten && file->Commit().ok(), "a stdio stream on the temporary file commits");
    content = fs::ReadWholeFile(dir + "/c.lzh");
    Check(content.ok() && *content == "-lh5-\n", "in binary mode (no CR added)");

    Check(fs::IsSameFile(a, a), "IsSameFile: a name and itself");
    // The two names differ as text, so a comparison of strings would fail this; the files
    // themselves have to be compared.
    Check(fs::IsSameFile(a, dir + "/./a.txt"), "IsSameFile: two spellings of one file");
    Check(!fs::IsSameFile(a, dir + "/c.lzh"), "IsSameFile: two files");
    Check(!fs::IsSameFile(a, dir + "/missing"), "IsSameFile: a missing file");
    fs::Result<fs::OpenedFile> openA = fs::OpenRegularForReading(a);
    fs::Result<fs::OpenedFile> openC = fs::OpenRegularForReading(dir + "/c.lzh");
    // Covers both forms, an open handle against a path and a handle against a handle.
    Check(openA.ok() && openC.ok() && fs::IsSameFile(openA->file, a) &&
              !fs::IsSameFile(openA->file, openC->file),
          "IsSameFile by handle");
    Check(openA.ok() && openA->info.id.index != 0, "files have a file index");
    char buffer[4] = {};
    // a.txt holds "second" by now: three bytes from offset 2 skip "se" and give "con". The string
    // is built from the count returned, as the buffer is not a terminated string by contract.
    fs::Result<std::size_t> nRead =
        openA.ok() ? openA->file.ReadAt(buffer, 3, 2) : fs::Result<std::size_t>(openA.error());
    Check(nRead.ok() && std::string(buffer, *nRead) == "con", "ReadAt");
    fs::Result<fs::CFile> timed = fs::CreateExclusive(dir + "/timed");
    // The time is read back by path after the close, so what is compared is what stayed on the
    // file. PathInfo is dereferenced last, once the steps before it are known to have worked.
    Check(timed.ok() && timed->SetModifiedTime(946684800).ok() && timed->CloseChecked().ok() &&
              fs::PathInfo(dir + "/timed")->modifiedTime == 946684800,
          "SetModifiedTime");

    fs::Result<fs::OpenedFile> folder = fs::OpenRegularForReading(dir);
    Check(folder.kind() == fs::ErrorKind::NotRegularFile, "a folder is not opened as a file",
          folder.ok() ? "" : folder.reason());
    fs::Result<fs::OpenedFile> missing = fs::OpenRegularForReading(dir + "/missing");
    Check(missing.kind() == fs::ErrorKind::NotFound, "a missing file is NotFound",
          missing.ok() ? "" : missing.reason());
#ifdef _WIN32
    // A reserved device name opens the device, in any folder: refused before a byte is read.
    fs::Result<fs::OpenedFile> device = fs::OpenRegularForReading(dir + "/NUL");
    Check(device.kind() == fs::ErrorKind::NotRegularFile, "a device name is not a file",
          device.ok() ? "" : device.reason());
#endif
    // a.txt is still there from the checks above, which makes the name taken.
    fs::Result<fs::CFile> exclusive = fs::CreateExclusive(a);
    Check(exclusive.kind() == fs::ErrorKind::Exists, "CreateExclusive refuses an existing name");

    // The name is spelled as bytes, so it does not depend on the encoding the compiler assumes for
    // this source.
    const std::string utf8 = dir + "/\xE8\xA1\xA8.txt"; // 表
    status                 = fs::WriteFileAtomically(utf8, "x");
    Check(status.ok() && fs::PathInfo(utf8).ok(), "a UTF-8 name", status.reason());
}

// Needs the a.txt that CheckFiles left in `dir`. It also counts what the clean-up removes, so
// nothing else stale may lie there beforehand.
void CheckFolders(const std::string& dir)
{
    // Declared outside the block, so that the path is still known after the folder object has gone
    // and its removal can be checked.
    std::string path;
    {
        fs::Result<fs::CPrivateFolder> folder = fs::CPrivateFolder::Create(dir);
        Check(folder.ok(), "CPrivateFolder::Create", folder.ok() ? "" : folder.reason());
        if (!folder.ok())
            return;
        path = folder->Path();
        // Two levels are missing here, x and x/y, and one call has to make both.
        Check(fs::MakeFolders(folder->PathOf("x/y")).ok(), "MakeFolders inside it");
        Check(fs::WriteFileAtomically(folder->PathOf("x/y/z.qx3"), "data").ok(),
              "a file deep in it");
        // The owner of this folder is the running process itself, so the clean-up must report
        // success and yet remove nothing.
        fs::Result<fs::StaleCleanup> cleanup = fs::RemoveStalePrivateFolders(dir);
        Check(cleanup.ok() && cleanup->removed.empty() && sfs::exists(path),
              "stale clean-up keeps a folder in use");
    }
    Check(!path.empty() && !sfs::exists(path), "the private folder goes with its tree");

    // A pid no system hands out (Linux stays below 2^22; Windows ids are multiples of 4).
    const std::string stale = dir + "/.tovra-99999999-abcdef";
    // Made with the standard library rather than CPrivateFolder, so no living object owns it and
    // nothing but the clean-up will remove it.
    sfs::create_directories(stale + "/sub");
    Check(fs::WriteFileAtomically(stale + "/sub/f", "x").ok(), "a stale folder is set up");
    Check(fs::WriteFileAtomically(dir + "/.tovra-tmp-99999999-Ab12Cd", "x").ok(),
          "a stale temporary file is set up");
    fs::Result<fs::StaleCleanup> cleanup = fs::RemoveStalePrivateFolders(dir);
    // The count is per top-level name: the folder with its sub-folder and file is one, the
    // temporary file is the other, which makes 2.
    Check(cleanup.ok() && cleanup->removed.size() == 2 && !sfs::exists(stale) &&
              !sfs::exists(dir + "/.tovra-tmp-99999999-Ab12Cd"),
          "stale clean-up removes what a dead owner left",
          cleanup.ok() ? std::to_string(cleanup->removed.size()) + " removed" : cleanup.reason());

    sfs::create_directories(dir + "/tree/a/b");
    // The result is dropped on purpose; this only gives RemoveTree something to delete at the
    // bottom of the tree.
    static_cast<void>(fs::WriteFileAtomically(dir + "/tree/a/b/c", "x"));
    fs::Status status = fs::RemoveTree(dir + "/tree");
    Check(status.ok() && !sfs::exists(dir + "/tree"), "RemoveTree", status.reason());
    // Removing a name that is not there counts as success, so callers can clean up without looking
    // first.
    Check(fs::RemoveTree(dir + "/tree").ok(), "RemoveTree of a missing name");

    // Longer than MAX_PATH (260) on Windows.
    std::string deep = dir + "/long";
    // Each round adds a slash and 40 letters, so the eight add 328 bytes. That passes 260 whatever
    // the length of `dir`, while each single name stays well below the usual limit of 255.
    for (int i = 0; i < 8; ++i)
        deep += "/" + std::string(40, static_cast<char>('a' + i));
    status = fs::MakeFolders(deep);
    Check(status.ok(), "MakeFolders of a path of " + std::to_string(deep.size()) + " bytes",
          status.reason());
    status                          = fs::WriteFileAtomically(deep + "/f.qx3", "deep");
    fs::Result<std::string> content = fs::ReadWholeFile(deep + "/f.qx3");
    Check(status.ok() && content.ok() && *content == "deep", "a file at its end", status.reason());
    // Removal is checked as well as creation, because deleting has to reach the same long paths.
    status = fs::RemoveTree(dir + "/long");
    Check(status.ok() && !fs::PathInfo(dir + "/long").ok(), "RemoveTree of the long path",
          status.reason());

    fs::Result<std::uint64_t> space = fs::FreeSpace(dir);
    Check(space.ok() && *space > 0, "FreeSpace",
          space.ok() ? std::to_string(*space) : space.reason());
    Check(fs::CheckFolderWritable(dir).ok(), "CheckFolderWritable of a folder");
    Check(fs::CheckFolderWritable(dir + "/a.txt").kind() == fs::ErrorKind::NotAFolder,
          "CheckFolderWritable of a file");
    Check(fs::CheckFolderWritable(dir + "/missing").kind() == fs::ErrorKind::NotFound,
          "CheckFolderWritable of a missing folder");
    // CheckFolderWritable has run three times by now, and none of its attempts may have left a
    // temporary name in the folder.
    Check(!HasTempNames(dir), "the probe leaves nothing");
    // The obstacle is in the middle of the path: a.txt is a file, so no folder can be made below
    // it.
    Check(fs::MakeFolders(dir + "/a.txt/sub").kind() == fs::ErrorKind::NotAFolder,
          "MakeFolders stops at a file");

    fs::Result<std::string> self = fs::ExecutablePath();
    Check(self.ok() && fs::PathInfo(*self).ok(), "ExecutablePath",
          self.ok() ? *self : self.reason());
}

void CheckLocks(const std::string& dir)
{
    const std::string path = fs::CFileLock::LockPathFor(dir + "/qcv2_a.lzh");
    {
        // Held until the end of this block; the two attempts below must both fail against it.
        fs::Result<fs::CFileLock> first = fs::CFileLock::TryAcquire(path);
        Check(first.ok(), "TryAcquire", first.ok() ? "" : first.reason());
        fs::Result<fs::CFileLock> second = fs::CFileLock::TryAcquire(path);
        Check(second.kind() == fs::ErrorKind::Busy, "a second holder is refused",
              second.ok() ? "" : second.reason());
        // The lock is held by this same thread, so nothing can free it during the wait and the 30
        // ms have to run out.
        fs::Result<fs::CFileLock> waited =
            fs::CFileLock::Acquire(path, std::chrono::milliseconds(30));
        Check(waited.kind() == fs::ErrorKind::TimedOut, "waiting gives up");
    }
    Check(!sfs::exists(path), "the lock file goes on release");
    // Shows that the release freed the lock itself and did not just delete its file.
    fs::Result<fs::CFileLock> again = fs::CFileLock::TryAcquire(path);
    Check(again.ok(), "the lock can be taken again");
}

// A second process of this program, started with arguments; killed (not asked) to end.
class CHolder
{
  public:
    // Does not throw when the start fails: the handle stays null or the pid stays at -1, and
    // Started tells the caller.
    explicit CHolder(const std::vector<std::string>& args)
    {
        fs::Result<std::string> self = fs::ExecutablePath();
        if (!self)
            return;
#ifdef _WIN32
        // Windows takes the arguments as one string, so each is put in quotes to keep a path with
        // spaces in one piece. CreateProcessW may write to this buffer, hence a string that can be
        // modified.
        std::wstring command = L"\"" + Wide(*self) + L"\"";
        for (const std::string& arg : args)
            command += L" \"" + Wide(arg) + L"\"";
        STARTUPINFOW startup{};
        // Windows uses this size to tell which form of the structure it was given, so it must be
        // set before the call.
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // FALSE keeps the child from inheriting this process's handles; the files it opens are its
        // own.
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info))
        {
            ::CloseHandle(info.hThread);
            // The process handle is kept for ending the child and waiting for it. The thread
            // handle is not needed and is closed at once.
            m_process = info.hProcess;
        }
#else
        // The child goes straight on to exec, so it starts as a fresh program and does not carry
        // on with a copy of this one's objects.
        m_pid = ::fork();
        if (m_pid == 0)
        {
            std::vector<std::string> argv = {*self};
            // `argv` must be complete before pointers into its strings are taken, since growing
            // the vector could move them.
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> pointers;
            for (std::string& arg : argv)
                pointers.push_back(arg.data());
            // execv needs the null at the end of the list, and returns only if it fails. _exit
            // then leaves without flushing the copied stdio buffers, which could print the
            // parent's lines twice.
            pointers.push_back(nullptr);
            ::execv(self->c_str(), pointers.data());
            ::_exit(127);
        }
#endif
    }
    // Two copies would both try to end and wait for the same process.
    CHolder(const CHolder&)            = delete;
    CHolder& operator=(const CHolder&) = delete;
    ~CHolder()
    {
        Kill();
    }

    [[nodiscard]] bool Started() const
    {
#ifdef _WIN32
        return m_process != nullptr;
#else
        // Says that the fork worked. Whether the program in the child got going is learnt from the
        // file it writes.
        return m_pid > 0;
#endif
    }
    // Ends the process the hard way (its handles and locks go with it) and waits for it.
    void Kill()
    {
#ifdef _WIN32
        // TerminateProcess returns before the process has ended, so the wait is what guarantees
        // that its handles are closed when Kill returns.
        if (m_process != nullptr)
        {
            ::TerminateProcess(m_process, 9);
            ::WaitForSingleObject(m_process, INFINITE);
            ::CloseHandle(m_process);
            // Cleared so that the destructor does nothing after an explicit Kill.
            m_process = nullptr;
        }
#else
        // The guard matters beyond skipping work: kill with a pid of -1 would signal every process
        // this user may signal.
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            // Until waitpid collects it, a dead child keeps its pid as a zombie and could still
            // pass for a running process.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
#endif
    }

  private:
#ifdef _WIN32
    static std::wstring Wide(const std::string& text)
    {
        // u8path reads the bytes as UTF-8, where a plain narrow string would be read in the
        // system's code page on Windows.
        return sfs::u8path(text).wstring();
    }
    HANDLE m_process = nullptr;
#else
    pid_t m_pid = -1;
#endif
};

// In the second process: takes the lock, makes a private folder and a temporary file in `dir`,
// writes their paths to `ready` and waits to be killed.
int Hold(const std::string& dir, const std::string& ready)
{
    // These three are locals, so they last until the process is killed. SIGKILL and
    // TerminateProcess run no destructors, which is how the folder and the temporary file come to
    // be left behind.
    fs::Result<fs::CFileLock> lock       = fs::CFileLock::TryAcquire(dir + "/held.lzh.lock");
    fs::Result<fs::CPrivateFolder> stage = fs::CPrivateFolder::Create(dir);
    fs::Result<fs::CAtomicFile> file     = fs::CAtomicFile::Create(dir + "/held.lzh");
    if (!lock || !stage || !file)
        return 1;
    // `ready` is written last, and atomically: a reader finds either no file or both paths, and by
    // then the lock, the folder and its member all exist.
    if (!fs::WriteFileAtomically(stage->PathOf("member.qx3"), "converted").ok() ||
        !fs::WriteFileAtomically(ready, stage->Path() + "\n" + file->TempPath()).ok())
        return 1;
    // Far longer than the parent needs, yet limited, so that a child whose parent died does not
    // stay for ever.
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return 0;
}

void CheckAnotherProcess(const std::string& dir)
{
    const std::string ready = dir + "/ready.txt";
    // With the program's name these make the four arguments that main looks for before it turns to
    // Hold.
    CHolder holder({"--hold", dir, ready});
    Check(holder.Started(), "a second process starts");
    fs::Result<std::string> paths = fs::ReadWholeFile(ready);
    // Up to 600 waits of 50 ms, about 30 s. A missing file is the normal state while the child
    // starts, so an error just means another round.
    for (int i = 0; i < 600 && !paths.ok(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        paths = fs::ReadWholeFile(ready);
    }
    Check(paths.ok(), "it takes its lock, folder and temporary file");
    // Without the paths nothing below can be checked. Returning still ends the child, through the
    // holder's destructor.
    if (!paths.ok())
        return;
    // The file holds the folder's path, a line feed, then the temporary file's path with nothing
    // after it, so the rest of the text is the second path as it stands.
    const std::string stage = paths->substr(0, paths->find('\n'));
    const std::string temp  = paths->substr(paths->find('\n') + 1);

    fs::Result<fs::CFileLock> busy = fs::CFileLock::TryAcquire(dir + "/held.lzh.lock");
    Check(busy.kind() == fs::ErrorKind::Busy, "its lock refuses this process",
          busy.ok() ? "" : busy.reason());
    // First half of the comparison: the same call that removes both items further down must leave
    // them alone while their owner runs.
    fs::Result<fs::StaleCleanup> cleanup = fs::RemoveStalePrivateFolders(dir);
    Check(cleanup.ok() && cleanup->removed.empty() && sfs::exists(sfs::u8path(stage)) &&
              sfs::exists(sfs::u8path(temp)),
          "stale clean-up leaves a live process's folder and file");

    // Kill returns only when the process has gone, so the lock and the clean-up below see a dead
    // owner.
    holder.Kill();
    // Acquire rather than TryAcquire allows for a short delay before the system frees the dead
    // process's lock.
    fs::Result<fs::CFileLock> taken =
        fs::CFileLock::Acquire(dir + "/held.lzh.lock", std::chrono::seconds(10));
    Check(taken.ok(), "the lock of a killed process is free", taken.ok() ? "" : taken.reason());
    cleanup = fs::RemoveStalePrivateFolders(dir);
    // The folder counts once together with its member.qx3, and the temporary file is the second.
    Check(cleanup.ok() && cleanup->removed.size() == 2 && !sfs::exists(sfs::u8path(stage)) &&
              !sfs::exists(sfs::u8path(temp)),
          "stale clean-up removes what the killed process left",
          cleanup.ok() ? std::to_string(cleanup->removed.size()) + " removed" : cleanup.reason());
}

// An object of a thread's cache, which notes how it is deleted: with its bytes as they were, or
// after something else has written over them (its memory was freed before it was deleted).
std::atomic<int> g_nIntact{0};
// Atomic because canaries are deleted on whichever thread is ending, several at a time.
std::atomic<int> g_nOverwritten{0};

struct CCanary
{
    // As large as the blocks that CheckThreadCache allocates, so that freed canary memory is
    // likely to be handed out again.
    unsigned char bytes[256];
    CCanary() { std::memset(bytes, 0x5A, sizeof bytes); }
    ~CCanary()
    {
        for (const unsigned char b : bytes)
        {
            // The first wrong byte settles it, so each object adds one to exactly one of the two
            // counters.
            if (b != 0x5A)
            {
                ++g_nOverwritten;
                return;
            }
        }
        ++g_nIntact;
    }
};

fs::CThreadCache<CCanary>& Canaries()
{
    // Made on first use, which C++ guarantees to happen once even when several threads arrive
    // together. All threads share this cache, and Get must still answer for the calling thread.
    static fs::CThreadCache<CCanary> cache;
    return cache;
}

// In a thread: keeps a canary, and one more in its place; true when the cache gave this thread
// nothing before and its own object after.
bool KeepCanaries()
{
    // A new thread must start with nothing; seeing another thread's object here would mean that
    // they share it.
    if (Canaries().Get() != nullptr)
        return false;
    CCanary* pFirst   = Canaries().Keep(std::make_unique<CCanary>());
    // Worked out before the second Keep, which deletes the first canary and leaves pFirst
    // dangling.
    const bool bFirst = pFirst != nullptr && Canaries().Get() == pFirst;
    // Replaces the first canary, which is deleted here and counted. The second stays until the
    // thread ends.
    CCanary* pSecond  = Canaries().Keep(std::make_unique<CCanary>());
    return bFirst && pSecond != nullptr && Canaries().Get() == pSecond;
}

#ifdef _WIN32
// Has the signature CreateThread asks for. The result goes through a pointer to the caller's
// local, which stays valid because the caller waits for the thread.
DWORD WINAPI KeepCanariesOnSystemThread(void* pOk)
{
    *static_cast<bool*>(pOk) = KeepCanaries();
    return 0;
}
#endif

void CheckThreadCache()
{
    constexpr int kThreads = 8;
    // Counts the threads whose own test passed; they leave the printing to the main thread.
    std::atomic<int> nOwn{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&] {
            if (KeepCanaries())
                ++nOwn;
            // Churn the heap as the other threads of a job do while this one ends.
            std::vector<std::unique_ptr<char[]>> blocks;
            // make_unique fills these arrays with zeros, so a canary whose memory was freed too
            // early and handed out again no longer holds 0x5A and is counted as overwritten.
            for (int k = 0; k < 64; ++k)
                blocks.push_back(std::make_unique<char[]>(256));
        });
    }
    // A thread's thread-local objects are destroyed before join returns, so both counters are
    // final after this loop.
    for (std::thread& thread : threads)
        thread.join();
    Check(nOwn == kThreads, "CThreadCache: each thread has its own object");
    // Two canaries per thread: the first when the second took its place, the second when the
    // thread ended.
    Check(g_nIntact == 2 * kThreads && g_nOverwritten == 0,
          "CThreadCache: a thread's object is deleted when it ends, intact",
          std::to_string(g_nIntact) + " intact, " + std::to_string(g_nOverwritten) +
              " overwritten");
#ifdef _WIN32
    // A thread that the system starts directly, as a program calling libTovra.dll does.
    bool bOk         = false;
    // Taken after the eight threads have ended, normally at 16, so the two canaries of the extra
    // thread should bring it to 18.
    const int nCount = g_nIntact;
    HANDLE hThread   = ::CreateThread(nullptr, 0, &KeepCanariesOnSystemThread, &bOk, 0, nullptr);
    Check(hThread != nullptr, "CreateThread");
    if (hThread != nullptr)
    {
        ::WaitForSingleObject(hThread, INFINITE);
        ::CloseHandle(hThread);
        // Also checks bOk, since the thread has no other way to say that the cache behaved while
        // it ran.
        Check(bOk && g_nIntact == nCount + 2 && g_nOverwritten == 0,
              "CThreadCache: the same on a thread the system started");
    }
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Tested before anything else, so that the second process works in the folder it was given and
    // does not set up one of its own.
    if (argc == 4 && std::string(argv[1]) == "--hold")
        return Hold(argv[2], argv[3]);

    // Everything happens inside one private folder, so leftovers of other programs in the system's
    // temporary folder cannot affect the counts.
    fs::Result<fs::CPrivateFolder> root =
        fs::CPrivateFolder::Create(sfs::temp_directory_path().string(), "tovra-fs-check-");
    if (!root)
    {
        std::printf("FAIL no temporary folder: %s\n", root.reason().c_str());
        return 1;
    }
    // The order matters: CheckFolders relies on a.txt from CheckFiles. All of them share the one
    // folder.
    CheckFiles(root->Path());
    CheckFolders(root->Path());
    CheckLocks(root->Path());
    CheckAnotherProcess(root->Path());
    CheckThreadCache();
    // Removed by hand rather than left to the destructor, so that a failure can be reported. The
    // locks and open files of the checks were locals and are closed by now, which Windows needs
    // before it deletes them.
    const fs::Status removed = root->Remove();
    Check(removed.ok(), "the checks leave nothing", removed.reason());
    std::printf("%d failed\n", g_nFailures);
    return g_nFailures == 0 ? 0 : 1;
}
