// The caller's hooks during an extraction that decodes several members at once: they run on the
// calling thread only (a dialog's hooks repaint windows), every member's progress reaches its
// size in archive order, and a stop asked from a hook ends the extraction cleanly with no hook
// call after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::lha::test
{
namespace
{

namespace fs = std::filesystem;

// One call of a hook, as the test saw it.
struct HookCall
{
    std::thread::id thread;
    bool bStopQuestion = false; // shouldStop (else onProgress)
    bool bAnswer       = false; // what shouldStop answered
    std::string member;
    std::uint64_t done  = 0;
    std::uint64_t total = 0;
};

// Hooks that record every call (locked, so a call from a stray thread is recorded too) and,
// when asked to, answer the first shouldStop after some progress with true.
class CRecordingHooks
{
  public:
    explicit CRecordingHooks(bool bStopAfterProgress)
    {
        m_hooks.onProgress = [this](const std::string& member, std::uint64_t done,
                                    std::uint64_t total) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_arrCalls.push_back({std::this_thread::get_id(), false, false, member, done, total});
        };
        m_hooks.shouldStop = [this, bStopAfterProgress] {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const bool bProgressSeen =
                std::any_of(m_arrCalls.begin(), m_arrCalls.end(),
                            [](const HookCall& call) { return !call.bStopQuestion; });
            const bool bStop = bStopAfterProgress && bProgressSeen;
            m_arrCalls.push_back({std::this_thread::get_id(), true, bStop, {}, 0, 0});
            return bStop;
        };
    }

    [[nodiscard]] const CommandHooks* Hooks() const { return &m_hooks; }
    [[nodiscard]] std::vector<HookCall> Calls()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrCalls;
    }

  private:
    CommandHooks m_hooks;
    std::mutex m_mutex;
    std::vector<HookCall> m_arrCalls;
};

struct HookCase
{
    const char* name;
    std::size_t nMembers;
    std::size_t nSize; // of each member but the first of several
    Method method;
    bool bStop; // stop at the first shouldStop after some progress
};

void PrintTo(const HookCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<MemberSpec> MembersOf(const HookCase& c)
{
    std::vector<MemberSpec> members;
    for (std::uint32_t i = 0; i < c.nMembers; ++i)
    {
        // With several members the first is small: its end wakes the reporting thread while the
        // others are still being decoded, so a stop then cuts them short.
        const std::size_t size = c.nMembers > 1 && i == 0 ? 96 * 1024 : c.nSize + i * 4099;
        Bytes content          = RandomBytes(size, 300 + i);
        for (std::size_t k = 0; c.method != Method::Lh0 && k < content.size(); k += 5)
        {
            content[k] = 'q'; // compressible enough to stay -lh5-
        }
        members.push_back({"vyn_" + std::to_string(i) + ".qx3", content});
    }
    return members;
}

class ExtractHooks : public testing::TestWithParam<HookCase>
{
  protected:
    CTempDir m_dir;
    std::unique_ptr<IArchiver> m_pArchiver = MakeArchiver();
};

TEST_P(ExtractHooks, RunOnTheCallingThreadOnly)
{
    const HookCase& c                     = GetParam();
    const std::vector<MemberSpec> members = MembersOf(c);
    const std::string archive             = m_dir / "a.lzh";
    MakeArchive(archive, members, c.method);
    fs::create_directory(m_dir.Path() / "dest");
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        index[members[i].name] = i;
    }

    CRecordingHooks recorder(c.bStop);
    ExtractRequest request;
    request.archive            = archive;
    request.folder             = (m_dir.Path() / "dest").string();
    const CommandResult result = m_pArchiver->Extract(request, recorder.Hooks());
    SCOPED_TRACE(result.output);
    const std::vector<HookCall> calls = recorder.Calls();

    const std::thread::id caller = std::this_thread::get_id();
    std::size_t nProgress        = 0;
    for (const HookCall& call : calls)
    {
        EXPECT_EQ(call.thread, caller) << (call.bStopQuestion ? "shouldStop" : call.member);
        nProgress += call.bStopQuestion ? 0 : 1;
    }
    ASSERT_GT(nProgress, 0u);

    // Progress goes through the members in archive order, each one's count rising to at most
    // its size.
    std::size_t nShown = 0;
    std::vector<std::uint64_t> last(members.size(), 0);
    for (const HookCall& call : calls)
    {
        if (call.bStopQuestion)
        {
            continue;
        }
        ASSERT_EQ(index.count(call.member), 1u) << call.member;
        const std::size_t i = index[call.member];
        EXPECT_GE(i, nShown) << call.member << " reported after a later member";
        nShown = i;
        EXPECT_EQ(call.total, members[i].content.size()) << call.member;
        EXPECT_GT(call.done, last[i]) << call.member;
        EXPECT_LE(call.done, call.total) << call.member;
        last[i] = call.done;
    }

    if (!c.bStop)
    {
        ASSERT_EQ(result.code, 0);
        EXPECT_FALSE(result.stopped);
        ASSERT_EQ(result.members.size(), members.size());
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            EXPECT_EQ(result.members[i].name, members[i].name);
            EXPECT_EQ(result.members[i].status, MemberStatus::Done) << members[i].name;
            EXPECT_EQ(last[i], members[i].content.size()) << members[i].name << " not at 100 %";
            EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / members[i].name), members[i].content)
                << members[i].name;
        }
        if (members.size() == 1)
        {
            EXPECT_GT(nProgress, 2u) << "a single member reports as it is decoded";
        }
        else if (c.method == Method::Lh0)
        {
            // The first member is on show from the start: it advances piece by piece (stored
            // data come in 64 KiB pieces), however fast the other members are decoded.
            EXPECT_GT(std::count_if(calls.begin(), calls.end(),
                                    [&](const HookCall& call) {
                                        return !call.bStopQuestion &&
                                               call.member == members[0].name;
                                    }),
                      1);
        }
        return;
    }

    // The stop: the last hook call is the true answer, and the extraction ended short of the
    // whole archive with only whole files in the folder.
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(calls.back().bStopQuestion && calls.back().bAnswer) << "a hook ran after the stop";
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const HookCall& call) { return call.bAnswer; }),
              1);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.error, "stopped");
    std::vector<std::string> done;
    bool bCutShort = result.members.size() < members.size();
    for (const MemberOutcome& outcome : result.members)
    {
        ASSERT_EQ(index.count(outcome.name), 1u) << outcome.name;
        EXPECT_TRUE(outcome.status == MemberStatus::Done || outcome.status == MemberStatus::Stopped)
            << outcome.name << ": " << outcome.reason;
        bCutShort = bCutShort || outcome.status == MemberStatus::Stopped;
        if (outcome.status == MemberStatus::Done)
        {
            done.push_back(outcome.name);
            EXPECT_EQ(ReadFile(m_dir.Path() / "dest" / outcome.name),
                      members[index[outcome.name]].content)
                << outcome.name;
        }
    }
    EXPECT_TRUE(bCutShort) << "every member was extracted in spite of the stop";
    std::sort(done.begin(), done.end());
    EXPECT_EQ(ListFolder(m_dir.Path() / "dest"), done) << "a partial or temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Extraction, ExtractHooks,
    testing::Values(HookCase{"OneMember", 1, 1 << 20, Method::Lh5, false},
                    HookCase{"ManyMembers", 12, 256 << 10, Method::Lh5, false},
                    HookCase{"ManyStoredMembers", 12, 1 << 20, Method::Lh0, false},
                    HookCase{"OneMemberStopped", 1, 1 << 20, Method::Lh5, true},
                    HookCase{"ManyMembersStopped", 12, 2 << 20, Method::Lh0, true}),
    [](const testing::TestParamInfo<HookCase>& param) { return std::string(param.param.name); });

// Packing compresses a large file on several threads: its hooks too run on the calling thread
// only, and its progress reaches each file's size.
struct PackCase
{
    const char* name;
    std::size_t nFiles;
    std::size_t nSize; // more than one segment of the encoder brings in its threads
};

void PrintTo(const PackCase& c, std::ostream* out)
{
    *out << c.name;
}

class PackHooks : public testing::TestWithParam<PackCase>
{
  protected:
    CTempDir m_dir;
    std::unique_ptr<IArchiver> m_pArchiver = MakeArchiver();
};

TEST_P(PackHooks, RunOnTheCallingThreadOnly)
{
    const PackCase& c = GetParam();
    PackRequest request;
    request.archive = m_dir / "out.lzh";
    std::map<std::string, std::uint64_t> sizes;
    for (std::uint32_t i = 0; i < c.nFiles; ++i)
    {
        Bytes content = RandomBytes(c.nSize + i * 777, 500 + i);
        for (std::size_t k = 0; k < content.size(); k += 3)
        {
            content[k] = 'k';
        }
        const std::string name = "vyn_" + std::to_string(i) + ".qx2";
        WriteFile(m_dir / name, content);
        request.files.push_back(m_dir / name);
        sizes[name] = content.size();
    }
    CRecordingHooks recorder(false);
    const CommandResult result = m_pArchiver->Pack(request, recorder.Hooks());
    ASSERT_EQ(result.code, 0) << result.output;
    const std::vector<HookCall> calls = recorder.Calls();
    std::map<std::string, std::uint64_t> last;
    for (const HookCall& call : calls)
    {
        EXPECT_EQ(call.thread, std::this_thread::get_id())
            << (call.bStopQuestion ? "shouldStop" : call.member);
        if (!call.bStopQuestion)
        {
            EXPECT_EQ(call.total, sizes[call.member]) << call.member;
            last[call.member] = call.done;
        }
    }
    EXPECT_EQ(last, sizes) << "every file's progress reaches its size";
}

INSTANTIATE_TEST_SUITE_P(Packing, PackHooks,
                         testing::Values(PackCase{"OneLargeFile", 1, 3 << 20},
                                         PackCase{"SeveralFiles", 4, 1536 << 10}),
                         [](const testing::TestParamInfo<PackCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tovra::lha::test
