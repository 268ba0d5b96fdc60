// Reading LHA archives: a walk over the member headers and the decoding of one member's data.
// liblhasa parses the headers from a stream of ours that counts every byte, so that a damaged or
// truncated archive is told apart from a clean end (StreamWalk.cpp); each name, the folder and the
// 64-bit sizes come from the header's raw bytes (RawHeader.cpp, MemberNames.cpp). -lh5-, -lh6- and
// -lh7- data are decoded by our own decoder, the other methods by liblhasa's, and every member's
// CRC-16 is checked here (DecodeMember.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tovra/lha/IArchiver.h"
#include "tovra/lha/Status.h"

namespace tovra::lha
{

// Random-access bytes of one archive: a file or a block of memory.
class IByteSource
{
  public:
    virtual ~IByteSource() = default;
    // Reads up to `size` bytes at `offset`; the count read (0 at or past the end), or -1 on an
    // input error.
    virtual long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
    [[nodiscard]] virtual std::uint64_t Size() const                               = 0;
};

// The file at `path`, opened read-only; null and a reason when it cannot be opened.
std::unique_ptr<IByteSource> OpenFileSource(const std::string& path, std::string& reason);
// A copy of `size` bytes.
std::unique_ptr<IByteSource> MakeMemorySource(const void* data, std::size_t size);

enum class MemberKind
{
    File,
    Directory,
    Symlink
};

// One member as the walk found it.
struct MemberEntry
{
    MemberInfo info;
    MemberKind kind = MemberKind::File;
    std::string rawName;       // the name field as stored (level 0/1 may hold a folder part)
    std::string folder;        // the stored folder part, '/'-separated; informational only
    std::string symlinkTarget; // for MemberKind::Symlink
    std::uint8_t osId          = 0;
    std::uint64_t offset       = 0; // where the member's header starts in the archive
    std::uint64_t headerLength = 0; // header bytes, extended headers included
    // header + data: the bytes to copy when the member is kept unchanged
    [[nodiscard]] std::uint64_t TotalLength() const { return headerLength + info.compressedSize; }
};

// The result of walking an archive: every member up to the first fault, and the fault.
struct ArchiveIndex
{
    std::vector<MemberEntry> members;
    std::string error; // empty when the walk reached a clean end (end mark or end of file)
    std::uint64_t end         = 0; // where the last member ends (or where the fault was found)
    std::uint64_t errorOffset = 0; // with an error: where the fault is (a header, or cut data)
};

// Walks the headers of the archive in `source`. The source must outlive nothing here: the walk
// reads what it needs and returns.
ArchiveIndex WalkArchive(IByteSource& source);

// Receives the decoded bytes of one member, in order; returns false to stop with a failure
// (for example a failed write), setting `reason`.
using DataSink =
    std::function<bool(const std::uint8_t* data, std::size_t size, std::string& reason)>;

// Decodes the data of `entry` and checks its CRC-16 against the header. A member of a classic
// Mac OS archiver that is a MacBinary wrapper around a data fork gives the data fork only. Done,
// CrcError (the data did not match; the bytes already handed to `sink` must be thrown away),
// Stopped (shouldStop said so) or Failed with a reason (unknown method, damaged data, the sink
// ended it).
MemberStatus DecodeMember(IByteSource& source, const MemberEntry& entry, const DataSink& sink,
                          std::string& reason, const std::function<bool()>& shouldStop = {},
                          const std::function<void(std::uint64_t done)>& onProgress = {});

// Wildcard match of a member name: "*.*" (and "*") matches every name, also one without a dot;
// otherwise '*' and '?' as usual, letters compared ignoring ASCII case.
bool MatchWildcard(const std::string& pattern, const std::string& name);

// Compares two member names ignoring ASCII case, as LHA archivers on MS-DOS and Windows do.
bool SameMemberName(const std::string& a, const std::string& b);

} // namespace tovra::lha
