// Writing LHA archives: level-2 headers, -lh5- (or -lh6-, -lh7-) data from our own encoder, -lh0-
// for empty members and where compression does not pay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tovra/lha/Crc16.h"
#include "tovra/lha/Method.h"
#include "tovra/lha/Status.h"

namespace tovra::lha
{

// Writes one archive, member after member, into a seekable stream the caller opened for writing
// (a temporary file; the caller renames it into place once Finish succeeded). Memory use does not
// depend on the size of the members.
class CArchiveWriter
{
  public:
    CArchiveWriter(std::FILE* out, Method method);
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
    Impl* m_pImpl;
};

} // namespace tovra::lha
