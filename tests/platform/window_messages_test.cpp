// The window-message stand-in: live handles, synchronous sends, destroyed handles.
#include "tovra/platform/window_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

// Drives the message-window functions from C++, and once through a round trip written in C. Most
// checks use a procedure that appends what it receives to a Recorder, reached through the data
// pointer of the window. The tests can therefore compare what was sent with what arrived, and see
// that a destroyed handle delivers nothing. Each test makes its own windows and recorder.
extern "C" int TovraPlatformRoundTripFromC(void);

namespace
{

struct Message
{
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

struct Recorder
{
    std::vector<Message> messages;
    LRESULT nAnswer = 1;
};

LRESULT RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The window keeps a bare pointer, so the Recorder must live as long as messages can arrive.
    auto* pRecorder = static_cast<Recorder*>(GetMessageWindowData(hWnd));
    pRecorder->messages.push_back({hWnd, uMsg, wParam, lParam});
    return pRecorder->nAnswer;
}

LRESULT SelfDestroyingProc(HWND hWnd, UINT, WPARAM, LPARAM)
{
    // Gives 7 only if the destroy succeeds during the call; 0 would look the same as a send to a
    // dead handle.
    return DestroyMessageWindow(hWnd) ? 7 : 0;
}

TEST(WindowMessages, SendCallsTheProcedureSynchronouslyAndGivesItsAnswer)
{
    Recorder recorder;
    recorder.nAnswer = 42;
    HWND hWnd        = CreateMessageWindow(RecordingProc, &recorder);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(SendMessageA(hWnd, WM_USER + 100, 3, 99), 42);
    // The message is already recorded when the send returns, which shows that it was not queued.
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].hWnd, hWnd);
    // WM_USER is 1024, so WM_USER + 100 arrives as 1124.
    EXPECT_EQ(recorder.messages[0].uMsg, 1124u);
    EXPECT_EQ(recorder.messages[0].wParam, 3u);
    EXPECT_EQ(recorder.messages[0].lParam, 99);
    EXPECT_EQ(GetMessageWindowData(hWnd), &recorder);
    EXPECT_TRUE(DestroyMessageWindow(hWnd));
}

TEST(WindowMessages, DestroyedHandleGivesZeroAndCallsNothing)
{
    Recorder recorder;
    HWND hWnd = CreateMessageWindow(RecordingProc, &recorder);
    ASSERT_TRUE(IsWindow(hWnd));
    EXPECT_TRUE(DestroyMessageWindow(hWnd));
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(SendMessageA(hWnd, 1, 1, 1), 0);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(GetMessageWindowData(hWnd), nullptr);
    EXPECT_FALSE(DestroyMessageWindow(hWnd)) << "a second destroy finds no live window";
}

TEST(WindowMessages, HandlesAreNeverGivenOutAgain)
{
    Recorder recorder;
    std::set<HWND> seen;
    HWND hFirst = CreateMessageWindow(RecordingProc, &recorder);
    seen.insert(hFirst);
    DestroyMessageWindow(hFirst);
    // Each window is destroyed before the next is made, the very situation in which a freed slot
    // or address would be used again. The set ends up with 1001 different handles.
    for (int i = 0; i < 1000; ++i)
    {
        HWND hWnd = CreateMessageWindow(RecordingProc, &recorder);
        ASSERT_NE(hWnd, nullptr);
        EXPECT_TRUE(seen.insert(hWnd).second) << "handle given out twice";
        DestroyMessageWindow(hWnd);
    }
    EXPECT_EQ(SendMessageA(hFirst, 1, 0, 0), 0) << "the first, destroyed handle stays dead";
}

TEST(WindowMessages, HandlesThatWereNeverMadeAreNotWindows)
{
    EXPECT_EQ(SendMessageA(nullptr, 1, 0, 0), 0);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(DestroyMessageWindow(nullptr));
    // All bits set: a value that is not null and was never handed out.
    HWND hBogus = reinterpret_cast<HWND>(~std::uintptr_t{0});
    EXPECT_EQ(SendMessageA(hBogus, 1, 0, 0), 0);
    EXPECT_FALSE(IsWindow(hBogus));
}

TEST(WindowMessages, CreateRefusesANullProcedure)
{
    EXPECT_EQ(CreateMessageWindow(nullptr, nullptr), nullptr);
}

TEST(WindowMessages, ProcedureMayDestroyItsOwnWindow)
{
    HWND hWnd = CreateMessageWindow(SelfDestroyingProc, nullptr);
    // The answer has to survive the end of the window that gave it.
    EXPECT_EQ(SendMessageA(hWnd, 1, 0, 0), 7);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(SendMessageA(hWnd, 1, 0, 0), 0);
}

TEST(WindowMessages, HeaderWorksFromC)
{
    // The C side returns 1 only if all its checks hold, among them the answer 1 + 20 * 2 = 41.
    EXPECT_EQ(TovraPlatformRoundTripFromC(), 1);
}

} // namespace
