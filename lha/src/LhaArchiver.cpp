// The archiver: the typed calls (their work is in Extraction.cpp and Packing.cpp), the list,
// and the open / find first / find next / close walk over an archive's members.
#include <map>
#include <memory>

#include "ArchiverParts.h"
#include "tovra/lha/ArchiveReader.h"

// Wraps extraction, packing and listing so that a standard exception becomes an error in the
// result, and keeps a table of open archives for the find calls. Opening walks the archive once
// and stores its index, then the find calls step a cursor through that index without reading the
// file again. An archive that breaks off after some readable members is still listed or opened;
// the damage is reported beside them or at the end of the walk. A handle is a key into the table
// and has to be looked up before each use.
struct tovra::lha::ArchiveHandleTag
{
    ArchiveIndex index;
    // Applies when FindNext is called without a FindFirst: the walk then starts at member 0 with
    // this pattern.
    std::string pattern = "*.*";
    std::size_t nNext   = 0;
    std::string lastError;
};

namespace tovra::lha
{
namespace
{

class CLhaArchiver final : public IArchiver
{
  public:
    CommandResult Extract(const ExtractRequest& request, const CommandHooks* hooks) override
    {
        CommandResult result;
        try
        {
            // If this throws, the assignment never happens, so result still has its defaults and
            // FinishResult turns code 0 into 2.
            result = ExtractMembers(request, hooks);
        }
        catch (const std::exception& e)
        {
            result.error = std::string("unexpected failure: ") + e.what();
        }
        FinishResult(result);
        return result;
    }

    CommandResult Pack(const PackRequest& request, const CommandHooks* hooks) override
    {
        CommandResult result;
        try
        {
            result = PackFiles(request, hooks);
        }
        catch (const std::exception& e)
        {
            result.error = std::string("unexpected failure: ") + e.what();
        }
        FinishResult(result);
        return result;
    }

    ListResult List(const std::string& archive) override
    {
        ListResult result;
        try
        {
            std::unique_ptr<IByteSource> source = OpenFileSource(archive, result.error);
            if (!source)
            {
                return result;
            }
            const ArchiveIndex index = WalkArchive(*source);
            // Fails as a whole only when nothing was readable. An empty archive without an error
            // gives an empty list and no error.
            if (index.members.empty() && !index.error.empty())
            {
                result.error = "cannot read " + archive + ": " + index.error;
                return result;
            }
            for (const MemberEntry& entry : index.members)
            {
                result.members.push_back(entry.info);
            }
            if (!index.error.empty())
            {
                result.damage = ArchiveDamage{index.errorOffset, index.error};
            }
        }
        catch (const std::exception& e)
        {
            // The exception may come halfway through the copying, so a partial list is dropped.
            result.members.clear();
            result.error = std::string("unexpected failure: ") + e.what();
        }
        return result;
    }

    ArchiveHandle OpenArchive(const std::string& path) override
    {
        try
        {
            std::string reason;
            std::unique_ptr<IByteSource> source = OpenFileSource(path, reason);
            if (!source)
            {
                return nullptr;
            }
            auto handle   = std::make_unique<ArchiveHandleTag>();
            // The source is closed on return; later calls work from the index alone.
            handle->index = WalkArchive(*source);
            if (handle->index.members.empty() && !handle->index.error.empty())
            {
                return nullptr;
            }
            // Taken before the move, which leaves the unique_ptr null. The map owns the object and
            // is keyed by its address.
            const ArchiveHandle key = handle.get();
            m_mapHandles.emplace(key, std::move(handle));
            return key;
        }
        catch (const std::exception&)
        {
            return nullptr;
        }
    }

    // Frees the index and cursor; an unknown handle erases nothing.
    void CloseArchive(ArchiveHandle handle) override { m_mapHandles.erase(handle); }

    int FindFirst(ArchiveHandle handle, const std::string& pattern, MemberInfo& info) override
    {
        ArchiveHandleTag* open = Find(handle);
        if (open == nullptr)
        {
            return -1;
        }
        open->pattern = pattern;
        open->nNext   = 0;
        return FindNext(handle, info);
    }

    int FindNext(ArchiveHandle handle, MemberInfo& info) override
    {
        ArchiveHandleTag* open = Find(handle);
        if (open == nullptr)
        {
            return -1;
        }
        const std::vector<MemberEntry>& members = open->index.members;
        while (open->nNext < members.size())
        {
            // The cursor moves on before the test, so a match at index 2 leaves nNext at 3 and the
            // next call resumes there.
            const MemberEntry& entry = members[open->nNext++];
            if (MatchWildcard(open->pattern, entry.info.name))
            {
                info = entry.info;
                open->lastError.clear();
                return 0;
            }
        }
        // Return value 1 covers both a clean end and a damaged archive; LastError tells them
        // apart, being empty after a clean walk.
        open->lastError = open->index.error;
        return 1;
    }

    std::string LastError(ArchiveHandle handle) override
    {
        const ArchiveHandleTag* open = Find(handle);
        return open != nullptr ? open->lastError : "not an open archive";
    }

  private:
    ArchiveHandleTag* Find(ArchiveHandle handle)
    {
        // The handle is only compared, not dereferenced, so null or an unknown value yields
        // nullptr.
        const auto it = m_mapHandles.find(handle);
        return it != m_mapHandles.end() ? it->second.get() : nullptr;
    }

    std::map<ArchiveHandle, std::unique_ptr<ArchiveHandleTag>> m_mapHandles;
};

} // namespace

// A result whose command failed as a whole: code 2 unless set, the reason in the output.
void FinishResult(CommandResult& result)
{
    // Without an error the result stays untouched, whatever its code. Each call appends the line
    // again, so call it once per result.
    if (!result.error.empty())
    {
        if (result.code == 0)
        {
            result.code = 2;
        }
        result.output += "error: " + Printable(result.error) + "\n";
    }
}

bool IsFailure(MemberStatus status)
{
    // Lists the successes, so a status added later counts as a failure until it is named here.
    return status != MemberStatus::Done && status != MemberStatus::SkippedNotFile;
}

std::unique_ptr<IArchiver> MakeArchiver()
{
    return std::make_unique<CLhaArchiver>();
}

} // namespace tovra::lha
