// Writing LHA archives: level-2 headers, -lh5- (or -lh6-, -lh7-) data from our own encoder, -lh0-
// for empty members and where compression does not pay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tovra/lha/Crc16.h"
#include "tovra/lha/Method.h"
#include "tovra/lha/Status.h"

namespace tovra::lha
{

// How the writer compresses.
struct WriterOptions
{
    // The lazy parse: about twice as fast, a few per cent larger. The default parses each block
    // for the fewest bits.
    bool bFast = false;
    // Threads that compress parts of a member side by side (the default parse only); 0: one per
    // CPU this process may run on. The archive is the same byte for byte whatever the number.
    unsigned nThreads = 0;
};

// Writes one archive, member after member, into a seekable stream the caller opened for writing
// (a temporary file; the caller renames it into place once Finish succeeded). Memory use does not
// depend on the size of the members (a few MiB per thread).
class CArchiveWriter
{
  public:
    CArchiveWriter(std::FILE* out, Method method, const WriterOptions& options = {});
    ~CArchiveWriter();
    CArchiveWriter(const CArchiveWriter&)            = delete;
    CArchiveWriter& operator=(const CArchiveWriter&) = delete;

    // Compresses the file `source` as member `memberName` (a bare name, no folder), with the file's
    // modification time. shouldStop, when given, is asked now and then; true ends the member with a
    // failure. onProgress, when given, hears the bytes read of the source so far.
    Status AddFile(
        const std::string& memberName, const std::filesystem::path& source,
        const std::function<bool()>& shouldStop                                        = {},
        const std::function<void(std::uint64_t done, std::uint64_t total)>& onProgress = {});

    // Copies an existing member (its header and data, `length` bytes from `offset` of `from`)
    // unchanged, as when an archive is rewritten with some members replaced.
    Status CopyRawMember(std::FILE* from, std::uint64_t offset, std::uint64_t length);

    // Writes the end mark and flushes. No member may be added afterwards.
    Status Finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace tovra::lha
