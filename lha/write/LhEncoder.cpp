// The -lh5-, -lh6- and -lh7- encoder.
//
// LZSS with Huffman coding, in blocks. The source becomes items (literal bytes, and matches of 3
// to 256 bytes at a distance within the window), and each block of items is sent with Huffman
// codes built for it. The three methods differ only in the window (8, 32 or 64 KiB), in the
// number of position symbols (14, 16, 17) and in the width of the position table's count (4 or 5
// bits). The stream has no end symbol: a reader stops after the original size, so the last block
// holds exactly the items that remain, and the last byte is padded with 0 bits.
//
// By default the source is cut into segments (of 256 KiB to 1 MiB, by the member's size), and
// each is parsed for the fewest bits (the optimal parser) into whole blocks of its own; a
// segment's matches may reach back into the segment before, as far as the window goes, so only
// the blocks' boundaries depend on the cut.
// Segments are independent of each other's output, so threads parse them side by side while this
// thread reads the next ones; the bit strings are joined in order. At most a few segments more
// than there are threads are held at once, so memory does not depend on the member's size, and
// since the cut does not depend on the threads, neither does the output. After each segment, the
// encoder gives up when the output has stopped being smaller than the input so far.
//
// The fast mode is the lazy parse of the match finder over the whole stream, on one thread.
#include "LhEncoder.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "BitWriter.h"
#include "BlockWriter.h"
#include "MatchFinder.h"
#include "OptimalParser.h"
#include "WorkerPool.h"

namespace tovra::lha
{
namespace
{

using WriteFn = std::function<bool(const std::uint8_t* data, std::size_t size)>;
// Asked with the bytes written and the source bytes they encode whether to go on (the output is
// still worth it); false ends the run early.
using GoOnFn = std::function<bool(std::uint64_t written, std::uint64_t encoded)>;

// The lazy parse from `read` to `write`, asking goOn after each block.
bool EncodeStream(const MethodParameters& parameters, const CMatchFinder::ReadFn& read,
                  const WriteFn& write, const GoOnFn& goOn,
                  const EncoderTuning& tuning = kDefaultEncoderTuning, EncodeStats* stats = nullptr)
{
    EncodeStats counted;
    CBitWriter bits;
    CItemBuffer items(tuning.blockItems);
    CMatchFinder finder(parameters.dictionaryBits, tuning.match);
    std::uint64_t written = 0;
    std::uint64_t encoded = 0;
    const auto drain      = [&]() {
        const std::size_t size = bits.size();
        written += size;
        const bool ok = write(bits.data(), size);
        bits.Take();
        return ok;
    };
    const auto onBlock = [&](CItemBuffer& full) {
        counted.items += full.count();
        counted.blocks++;
        for (std::size_t i = 0; i < full.count(); ++i)
        {
            const unsigned symbol = full.items()[i] & 0xFFFFU;
            encoded += symbol < 256 ? 1 : symbol - (256 - kMinMatch);
        }
        BlockCodeLengths lengths;
        WriteBlock(full, parameters.positionSymbols, parameters.positionCountBits, bits, &lengths);
        finder.SetCosts(lengths);
        full.Clear();
        return drain() && goOn(written, encoded);
    };
    if (!finder.Run(read, items, onBlock))
    {
        return false;
    }
    if (!items.empty())
    {
        counted.items += items.count();
        counted.blocks++;
        WriteBlock(items, parameters.positionSymbols, parameters.positionCountBits, bits);
        items.Clear();
    }
    bits.Flush();
    if (stats != nullptr)
    {
        *stats = counted;
    }
    return drain();
}

// One segment: its history (the bytes before it that matches may reach) and its bytes, and the
// blocks it became.
struct SegmentJob
{
    std::vector<std::uint8_t> data; // history, then the segment
    std::size_t history = 0;
    CBitWriter bits;
    std::uint64_t items  = 0;
    std::uint64_t blocks = 0;
    std::promise<void> done;
    std::future<void> finished;
};

// Parsers not in use, kept for the next segment on any thread: a parser's tables are large
// (up to about 2 MB), and the pack of an archive of small members on fresh threads would
// otherwise allocate, clear and free them for every member. At most one per thread that parsed
// at once is kept, so memory does not grow with the work.
class CParserShelf
{
  public:
    std::unique_ptr<CSegmentParser> Take(const MethodParameters& parameters,
                                         const ParserTuning& tuning)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_arrParsers.begin(); it != m_arrParsers.end(); ++it)
            {
                if ((*it)->Has(parameters.dictionaryBits, parameters.positionSymbols,
                               parameters.positionCountBits, tuning))
                {
                    std::unique_ptr<CSegmentParser> parser = std::move(*it);
                    m_arrParsers.erase(it);
                    return parser;
                }
            }
        }
        return std::make_unique<CSegmentParser>(parameters.dictionaryBits,
                                                parameters.positionSymbols,
                                                parameters.positionCountBits, tuning);
    }

    void Give(std::unique_ptr<CSegmentParser> parser)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_arrParsers.size() >= kKept)
        {
            m_arrParsers.erase(m_arrParsers.begin()); // the oldest, likely of another method
        }
        m_arrParsers.push_back(std::move(parser));
    }

  private:
    static constexpr std::size_t kKept = 64;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CSegmentParser>> m_arrParsers;
};

// Process-wide and never destroyed, so that threads still parsing at exit find it.
CParserShelf& Shelf()
{
    static CParserShelf* const shelf = new CParserShelf;
    return *shelf;
}

// A parser for the method and tuning for as long as it lives.
class CParserLease
{
  public:
    CParserLease(const MethodParameters& parameters, const ParserTuning& tuning)
        : m_pParser(Shelf().Take(parameters, tuning))
    {
    }
    CParserLease(const CParserLease&)            = delete;
    CParserLease& operator=(const CParserLease&) = delete;
    ~CParserLease() { Shelf().Give(std::move(m_pParser)); }

    CSegmentParser& Get() const { return *m_pParser; }

  private:
    std::unique_ptr<CSegmentParser> m_pParser;
};

// The optimal parse from `read` to `write`, segment by segment, asking goOn after each.
bool EncodeSegments(const MethodParameters& parameters, const EncodeOptions& options,
                    const CMatchFinder::ReadFn& read, const WriteFn& write, const GoOnFn& goOn,
                    EncodeStats* stats = nullptr)
{
    const std::size_t window  = std::size_t{1} << parameters.dictionaryBits;
    const std::size_t segment = std::max<std::size_t>(options.segmentSize, 1);
    CWorkerPool* pool         = options.pPool;
    const ParserTuning tuning = options.parser;
    std::atomic<bool> cancelled{false};
    std::deque<std::shared_ptr<SegmentJob>> pending;
    const std::size_t inFlight = pool != nullptr ? pool->size() + 2 : 1;

    CBitWriter out;
    std::uint64_t written  = 0;
    std::uint64_t consumed = 0;
    const auto finishOne   = [&]() {
        const std::shared_ptr<SegmentJob> job = pending.front();
        pending.pop_front();
        job->finished.wait();
        out.Append(job->bits);
        consumed += job->data.size() - job->history;
        if (stats != nullptr)
        {
            stats->items += job->items;
            stats->blocks += job->blocks;
        }
        written += out.size();
        const bool ok = write(out.data(), out.size());
        out.Take();
        return ok && goOn(written, consumed);
    };
    const auto stopAll = [&]() {
        cancelled = true;
        for (const auto& job : pending)
        {
            job->finished.wait();
        }
        return false;
    };

    std::vector<std::uint8_t> history;
    for (;;)
    {
        auto job     = std::make_shared<SegmentJob>();
        job->history = history.size();
        job->data.resize(job->history + segment);
        std::copy(history.begin(), history.end(), job->data.begin());
        std::size_t got = 0;
        while (got < segment)
        {
            const std::size_t n = read(job->data.data() + job->history + got, segment - got);
            if (n == 0)
            {
                break;
            }
            got += n;
        }
        if (got == 0)
        {
            break;
        }
        job->data.resize(job->history + got);
        const std::size_t keep = std::min(window, job->data.size());
        history.assign(job->data.end() - static_cast<std::ptrdiff_t>(keep), job->data.end());
        job->finished  = job->done.get_future();
        const auto run = [job, &parameters, &tuning, &cancelled](unsigned) {
            if (!cancelled)
            {
                const CParserLease lease(parameters, tuning);
                CSegmentParser& parser     = lease.Get();
                const std::uint64_t items  = parser.itemCount();
                const std::uint64_t blocks = parser.blockCount();
                parser.Encode(job->data.data(), job->history, job->data.size() - job->history,
                              job->bits);
                job->items  = parser.itemCount() - items;
                job->blocks = parser.blockCount() - blocks;
            }
            job->done.set_value();
        };
        pending.push_back(job);
        if (pool != nullptr)
        {
            pool->Submit(run);
        }
        else
        {
            run(0);
        }
        while (pending.size() >= inFlight)
        {
            if (!finishOne())
            {
                return stopAll();
            }
        }
        if (got < segment)
        {
            break;
        }
    }
    while (!pending.empty())
    {
        if (!finishOne())
        {
            return stopAll();
        }
    }
    out.Flush();
    return write(out.data(), out.size());
}

} // namespace

Status EncodeMember(const MethodParameters& parameters, const EncodeOptions& options,
                    std::FILE* source, const std::filesystem::path& sourcePath, std::FILE* out,
                    std::uint64_t total, const std::function<bool()>& shouldStop,
                    const std::function<void(std::uint64_t, std::uint64_t)>& onProgress,
                    EncodeResult& result)
{
    result          = EncodeResult{};
    Status failure  = Status::Ok();
    const auto read = [&](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
        if (!failure)
        {
            return 0;
        }
        if (shouldStop && shouldStop())
        {
            failure = Status::Fail("stopped");
            return 0;
        }
        const std::size_t got = std::fread(buffer, 1, capacity, source);
        if (got == 0 && std::ferror(source) != 0)
        {
            failure = Status::SystemFailure("cannot read " + sourcePath.string());
            return 0;
        }
        if (result.originalSize + got > kMaxMemberSize)
        {
            failure =
                Status::Fail(sourcePath.string() + " grew to 4 GiB or more while it was read");
            return 0;
        }
        result.crc = Crc16(buffer, got, result.crc);
        result.originalSize += got;
        if (onProgress && got != 0)
        {
            onProgress(result.originalSize, total);
        }
        return got;
    };
    const auto write = [&](const std::uint8_t* data, std::size_t size) {
        if (size != 0 && std::fwrite(data, 1, size, out) != size)
        {
            failure = Status::SystemFailure("cannot write the archive");
            return false;
        }
        result.compressedSize += size;
        return true;
    };
    const auto goOn = [&](std::uint64_t written, std::uint64_t encoded) {
        // The output stopped shrinking (or will not be smaller than the whole source).
        if (written >= encoded || written >= total)
        {
            result.bAbandoned = true;
            return false;
        }
        return true;
    };
    if (options.bFast)
    {
        EncodeStream(parameters, read, write, goOn);
    }
    else
    {
        EncodeSegments(parameters, options, read, write, goOn);
    }
    return failure;
}

namespace
{

// A reader of a buffer in memory.
CMatchFinder::ReadFn ReadBuffer(const void* data, std::size_t size, std::size_t& at)
{
    return [bytes = static_cast<const std::uint8_t*>(data), size, &at](std::uint8_t* buffer,
                                                                       std::size_t capacity) {
        const std::size_t n = std::min(capacity, size - at);
        if (n != 0)
        {
            std::memcpy(buffer, bytes + at, n);
        }
        at += n;
        return n;
    };
}

} // namespace

std::vector<std::uint8_t> EncodeBuffer(const MethodParameters& parameters, const void* data,
                                       std::size_t size, const EncodeOptions& options,
                                       EncodeStats* stats)
{
    std::vector<std::uint8_t> out;
    std::size_t at   = 0;
    const auto write = [&](const std::uint8_t* chunk, std::size_t n) {
        out.insert(out.end(), chunk, chunk + n);
        return true;
    };
    EncodeSegments(
        parameters, options, ReadBuffer(data, size, at), write,
        [](std::uint64_t, std::uint64_t) { return true; }, stats);
    return out;
}

std::vector<std::uint8_t> EncodeBufferFast(const MethodParameters& parameters, const void* data,
                                           std::size_t size, const EncoderTuning& tuning,
                                           EncodeStats* stats)
{
    std::vector<std::uint8_t> out;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at    = 0;
    const auto read   = [&](std::uint8_t* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, size - at);
        if (n != 0)
        {
            std::memcpy(buffer, bytes + at, n);
        }
        at += n;
        return n;
    };
    const auto write = [&](const std::uint8_t* chunk, std::size_t n) {
        out.insert(out.end(), chunk, chunk + n);
        return true;
    };
    EncodeStream(
        parameters, read, write, [](std::uint64_t, std::uint64_t) { return true; }, tuning, stats);
    return out;
}

} // namespace tovra::lha
