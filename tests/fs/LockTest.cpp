// Lock files between processes: refusal, waiting, mutual exclusion, removal on release.
#include "tovra/fs/Lock.h"
#include "tovra/test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

namespace tovra::fs
{
namespace
{

using namespace std::chrono_literals;
using test::CChildProcess;
using test::CTempFolder;

TEST(FileLock, LockPathIsBesideTheTarget)
{
    EXPECT_EQ(CFileLock::LockPathFor("/out/qcv2_a.lzh"), "/out/qcv2_a.lzh.lock");
}

// Both attempts come from one process, so this shows that a lock also shuts out a second handle in
// its own process, not just other processes.
TEST(FileLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    CTempFolder temp("tovra-fs");
    const std::string path  = CFileLock::LockPathFor(temp / "qcv2_a.lzh");
    Result<CFileLock> first = CFileLock::TryAcquire(path);
    ASSERT_TRUE(first.ok()) << first.reason();
    EXPECT_TRUE(first->IsHeld());
    // The lock file names its holder: the pid in decimal and a line feed, so pid 4711 gives
    // "4711\n".
    EXPECT_EQ(test::ReadFile(path), std::to_string(::getpid()) + "\n");

    Result<CFileLock> second = CFileLock::TryAcquire(path);
    // The assertion has to stop the test here, because the next lines read the error that a
    // successful result would not have.
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.kind(), ErrorKind::Busy);
    EXPECT_NE(second.reason().find("pid " + std::to_string(::getpid())), std::string::npos)
        << second.reason();

    // Release is called by hand while the object lives on, so that IsHeld can be asked afterwards.
    first->Release();
    EXPECT_FALSE(first->IsHeld());
    EXPECT_FALSE(test::Exists(path)); // removed on release
    // The temporary result dies at the end of this statement and lets go of the lock, which is
    // what the next check relies on.
    EXPECT_TRUE(CFileLock::TryAcquire(path).ok());
    EXPECT_FALSE(test::Exists(path)); // and again when the temporary lock went
}

TEST(FileLock, AnotherProcessWaitsAndGetsTheLockWhenTheHolderEnds)
{
    CTempFolder temp("tovra-fs");
    const std::string path = temp / "a.lzh.lock";
    // This body runs in the child. The lock is a local of it, so it stays held for as long as the
    // child sits in pause.
    CChildProcess holder([&](int ready) {
        Result<CFileLock> lock = CFileLock::TryAcquire(path);
        if (!lock)
            return 1;
        // Signalled after the lock is taken: once WaitUntilReady returns, the parent can count on
        // finding the file locked.
        test::SignalReady(ready);
        ::pause();
        return 0;
    });
    holder.WaitUntilReady();

    Result<CFileLock> refused = CFileLock::TryAcquire(path);
    EXPECT_EQ(refused.kind(), ErrorKind::Busy);
    EXPECT_NE(refused.reason().find("pid " + std::to_string(holder.Pid())), std::string::npos)
        << refused.reason();
    // The holder is still alive here, so the 50 ms must run out. The error kind tells a wait that
    // expired from a plain refusal (Busy).
    Result<CFileLock> timedOut = CFileLock::Acquire(path, 50ms);
    EXPECT_EQ(timedOut.kind(), ErrorKind::TimedOut) << timedOut.reason();

    // Killed holders leave their lock file behind; the flock is gone with them.
    std::thread killer([&] {
        // The delay lets the main thread get into Acquire first, so that it really waits. The 20 s
        // given there is a ceiling, not the expected time.
        std::this_thread::sleep_for(100ms);
        holder.Kill(SIGKILL);
    });
    Result<CFileLock> waited = CFileLock::Acquire(path, 20s);
    // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
    // joinable std::thread ends the program.
    killer.join();
    ASSERT_TRUE(waited.ok()) << waited.reason();
    // The file left by the killed child held that child's pid; the new holder must have put its
    // own in place of it.
    EXPECT_EQ(test::ReadFile(path), std::to_string(::getpid()) + "\n");
}

// Several processes spin on the lock and each does a read-modify-write of one counter while it
// holds it: any two holders at once (a lock taken on a lock file that its last holder had just
// removed, say) lose updates.
TEST(FileLock, HoldersNeverOverlap)
{
    CTempFolder temp("tovra-fs");
    const std::string lockPath = temp / "counter.lock";
    const std::string counter  = temp / "counter";
    test::WriteFile(counter, "0");
    constexpr int kProcesses = 6;
    constexpr int kRounds    = 150;
    std::vector<std::unique_ptr<CChildProcess>> children;
    for (int i = 0; i < kProcesses; ++i)
    {
        children.push_back(std::make_unique<CChildProcess>([&](int) {
            for (int round = 0; round < kRounds; ++round)
            {
                Result<CFileLock> lock = CFileLock::TryAcquire(lockPath);
                // Busy is the one outcome worth another try. Any other error leaves the loop and
                // makes the child exit with 1, which the parent sees in Wait.
                while (!lock && lock.kind() == ErrorKind::Busy)
                {
                    std::this_thread::yield();
                    lock = CFileLock::TryAcquire(lockPath);
                }
                if (!lock)
                    return 1;
                // If two children both read 41 here, both write 42 and the final sum is one short.
                // The lock is released at the end of each round, when the local goes out of scope.
                const int value = std::stoi(test::ReadFile(counter));
                test::WriteFile(counter, std::to_string(value + 1));
            }
            return 0;
        }));
    }
    // All children must have ended before the counter is read, or the sum would still be growing.
    for (auto& child : children)
        EXPECT_EQ(child->Wait(), 0);
    // 6 processes times 150 rounds make 900.
    EXPECT_EQ(test::ReadFile(counter), std::to_string(kProcesses * kRounds));
    EXPECT_FALSE(test::Exists(lockPath));
}

TEST(FileLock, RefusesALinkOrAFifoAsTheLockFile)
{
    CTempFolder temp("tovra-fs");
    test::WriteFile(temp / "target", "user's");
    // The link's text is relative, so it resolves inside the temporary folder to the file written
    // above. That file must keep its content: the lock may not write its pid through a link.
    ASSERT_EQ(::symlink("target", (temp / "link.lock").c_str()), 0);
    EXPECT_EQ(CFileLock::TryAcquire(temp / "link.lock").kind(), ErrorKind::SymbolicLink);
    EXPECT_EQ(test::ReadFile(temp / "target"), "user's");
    ASSERT_EQ(::mkfifo((temp / "fifo.lock").c_str(), 0600), 0);
    // Opening a FIFO can block until its other end is opened, so an answer at all is part of what
    // is tested.
    EXPECT_EQ(CFileLock::TryAcquire(temp / "fifo.lock").kind(), ErrorKind::NotRegularFile);
    // The parent folder does not exist, and taking a lock does not create it.
    EXPECT_EQ(CFileLock::TryAcquire(temp / "missing/x.lock").kind(), ErrorKind::NotFound);
}

} // namespace
} // namespace tovra::fs
