// The -lh5-, -lh6- and -lh7- encoder: what the archive writer, the tests and the fuzzer call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "MatchFinder.h"
#include "Methods.h"
#include "OptimalParser.h"
#include "tovra/lha/ArchiveWriter.h"
#include "tovra/lha/Status.h"

namespace tovra::lha
{

// A member's sizes are 32-bit fields in the headers we write.
constexpr std::uint64_t kMaxMemberSize = 0xFFFFFFFFU;

struct EncodeResult
{
    std::uint64_t originalSize   = 0;
    std::uint64_t compressedSize = 0;
    std::uint16_t crc            = 0;     // CRC-16 of the source bytes read
    bool bAbandoned              = false; // stopped early: the output stopped shrinking
};

class CWorkerPool;

// The default parse works on segments of this many bytes, each on its own thread when there
// are threads: the output does not depend on how many.
constexpr std::size_t kSegmentSize = std::size_t{1} << 20;

// How a member is compressed.
struct EncodeOptions
{
    bool bFast              = false;        // the lazy parse instead of the optimal one
    CWorkerPool* pPool      = nullptr;      // threads for the segments; null: the caller's only
    std::size_t segmentSize = kSegmentSize; // tests and the fuzzer use small segments
    ParserTuning parser     = kDefaultParserTuning;
};

// Compresses `source` from its current position to its end into `out` (at its current position).
// Gives up early, with result.bAbandoned, once the output is no smaller than the input it
// encodes (checked after each segment, or each block of the lazy parse), as the member will then
// be stored. Fails on a read or write error or when shouldStop says so.
Status EncodeMember(const MethodParameters& parameters, const EncodeOptions& options,
                    std::FILE* source, const std::filesystem::path& sourcePath, std::FILE* out,
                    std::uint64_t total, const std::function<bool()>& shouldStop,
                    const std::function<void(std::uint64_t, std::uint64_t)>& onProgress,
                    EncodeResult& result);

// How the encoder works: the match finder's effort and the items per block.
struct EncoderTuning
{
    MatchTuning match;
    std::size_t blockItems;
};

constexpr EncoderTuning kDefaultEncoderTuning = {kDefaultTuning, 32 * 1024};

// What a stream consists of.
struct EncodeStats
{
    std::uint64_t items  = 0;
    std::uint64_t blocks = 0;
};

// The compressed bit stream of `size` bytes at `data` by the optimal parse (options.bFast is not
// read), all in memory (tests, fuzzing, tuning). Never abandons. `stats`, when given, receives
// the counts of items and blocks.
std::vector<std::uint8_t> EncodeBuffer(const MethodParameters& parameters, const void* data,
                                       std::size_t size, const EncodeOptions& options = {},
                                       EncodeStats* stats = nullptr);

// The same by the lazy parse. `stats`, when given, receives the counts of items and blocks.
std::vector<std::uint8_t> EncodeBufferFast(const MethodParameters& parameters, const void* data,
                                           std::size_t size,
                                           const EncoderTuning& tuning = kDefaultEncoderTuning,
                                           EncodeStats* stats          = nullptr);

} // namespace tovra::lha
