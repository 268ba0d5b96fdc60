// Extraction and packing when the system refuses some or all of the threads they ask for: they go
// on with the threads they got (at least the caller's own), extract the same files, pack the same
// bytes and still call the hooks on the calling thread only.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "tovra/fs/Thread.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::lha::test
{
namespace
{

namespace fs = std::filesystem;

struct ThreadLimit
{
    const char* name;
    int nStarts; // threads the system gives before it refuses every further one
};

class ThreadStartRefused : public testing::TestWithParam<ThreadLimit>
{
  protected:
    void TearDown() override { tovra::fs::LimitThreadStarts(-1); }

    // Compressible content of several encoder segments.
    static Bytes Content(std::size_t size, std::uint32_t seed)
    {
        Bytes content = RandomBytes(size, seed);
        for (std::size_t k = 0; k < content.size(); k += 3)
        {
            content[k] = 'k';
        }
        return content;
    }

    CTempDir m_dir;
    std::unique_ptr<IArchiver> m_pArchiver = MakeArchiver();
    const std::thread::id m_caller         = std::this_thread::get_id();
};

TEST_P(ThreadStartRefused, ExtractionGivesEveryMember)
{
    // Extraction asks for a thread per MiB to decode: 8 MiB ask for more than any limit here.
    std::vector<MemberSpec> members;
    for (std::uint32_t i = 0; i < 12; ++i)
    {
        members.push_back(
            {"vyn_" + std::to_string(i) + ".qx3", Content(700000 + i * 4099, 40 + i)});
    }
    const std::string archive = m_dir / "a.lzh";
    MakeArchive(archive, members, Method::Lh5);

    for (const bool bHooks : {false, true})
    {
        SCOPED_TRACE(bHooks ? "with hooks" : "without hooks");
        const fs::path dest = m_dir.Path() / (bHooks ? "hooks" : "plain");
        fs::create_directory(dest);
        bool bOtherThread  = false;
        std::size_t nCalls = 0;
        CommandHooks hooks;
        hooks.onProgress = [&](const std::string&, std::uint64_t, std::uint64_t) {
            bOtherThread = bOtherThread || std::this_thread::get_id() != m_caller;
            ++nCalls;
        };
        hooks.shouldStop = [&] {
            bOtherThread = bOtherThread || std::this_thread::get_id() != m_caller;
            return false;
        };
        ExtractRequest request;
        request.archive = archive;
        request.folder  = dest.string();
        tovra::fs::LimitThreadStarts(GetParam().nStarts);
        const CommandResult result = m_pArchiver->Extract(request, bHooks ? &hooks : nullptr);
        EXPECT_GT(tovra::fs::RefusedThreadStarts(), 0u) << "no thread was refused";
        tovra::fs::LimitThreadStarts(-1);
        ASSERT_EQ(result.code, 0) << result.output;
        ASSERT_EQ(result.members.size(), members.size());
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            EXPECT_EQ(result.members[i].status, MemberStatus::Done) << members[i].name;
            EXPECT_EQ(ReadFile(dest / members[i].name), members[i].content) << members[i].name;
        }
        EXPECT_FALSE(bOtherThread) << "a hook ran on another thread";
        EXPECT_EQ(nCalls > 0, bHooks);
    }
}

TEST_P(ThreadStartRefused, PackGivesTheSameArchive)
{
    PackRequest request;
    request.threads = 8;
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        const std::string name = m_dir / ("vyn_" + std::to_string(i) + ".qx2");
        WriteFile(name, Content((1536 << 10) + i * 777, 60 + i));
        request.files.push_back(name);
    }
    request.archive = m_dir / "all.lzh";
    ASSERT_EQ(m_pArchiver->Pack(request, nullptr).code, 0);

    request.archive = m_dir / "limited.lzh";
    tovra::fs::LimitThreadStarts(GetParam().nStarts);
    const CommandResult result = m_pArchiver->Pack(request, nullptr);
    EXPECT_GT(tovra::fs::RefusedThreadStarts(), 0u) << "no thread was refused";
    tovra::fs::LimitThreadStarts(-1);
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(ReadFile(m_dir / "limited.lzh"), ReadFile(m_dir / "all.lzh"));
}

INSTANTIATE_TEST_SUITE_P(Limits, ThreadStartRefused,
                         testing::Values(ThreadLimit{"NoThread", 0}, ThreadLimit{"OneThread", 1},
                                         ThreadLimit{"TwoThreads", 2}),
                         [](const testing::TestParamInfo<ThreadLimit>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tovra::lha::test
