// The -lh5-, -lh6- and -lh7- encoder.
//
// LZSS with Huffman coding, in blocks. The match finder turns the source into items (literal
// bytes, and matches of 3 to 256 bytes at a distance within the window); every 24K items, and
// at the end, the block writer sends the items gathered with Huffman codes built for them. The
// three methods differ only in the window (8, 32 or 64 KiB), in the number of position symbols
// (14, 16, 17) and in the width of the position table's count (4 or 5 bits). The stream has no
// end symbol: a reader stops after the original size, so the last block holds exactly the items
// that remain, and the last byte is padded with 0 bits.
#include "LhEncoder.h"

#include <cerrno>
#include <cstring>

#include "BitWriter.h"
#include "BlockWriter.h"
#include "MatchFinder.h"

namespace tovra::lha
{
namespace
{

// Runs the encoder from `read` to `write`. goOn is asked after each block whether to go on (the
// output is still worth it); false ends the run early.
using WriteFn = std::function<bool(const std::uint8_t* data, std::size_t size)>;

bool EncodeStream(const MethodParameters& parameters, const CMatchFinder::ReadFn& read,
                  const WriteFn& write, const std::function<bool(std::uint64_t)>& goOn,
                  const EncoderTuning& tuning = kDefaultEncoderTuning, EncodeStats* stats = nullptr)
{
    EncodeStats counted;
    CBitWriter bits;
    CItemBuffer items(tuning.blockItems);
    CMatchFinder finder(parameters.dictionaryBits, tuning.match);
    std::uint64_t written = 0;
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
        BlockCodeLengths lengths;
        WriteBlock(full, parameters.positionSymbols, parameters.positionCountBits, bits, &lengths);
        finder.SetCosts(lengths);
        full.Clear();
        return drain() && goOn(written);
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

} // namespace

Status EncodeMember(const MethodParameters& parameters, std::FILE* source,
                    const std::filesystem::path& sourcePath, std::FILE* out, std::uint64_t total,
                    const std::function<bool()>& shouldStop,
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
            failure =
                Status::Fail("cannot read " + sourcePath.string() + ": " + std::strerror(errno));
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
            failure =
                Status::Fail(std::string("cannot write the archive: ") + std::strerror(errno));
            return false;
        }
        result.compressedSize += size;
        return true;
    };
    const auto goOn = [&](std::uint64_t written) {
        if (written >= total)
        {
            result.bAbandoned = true;
            return false;
        }
        return true;
    };
    EncodeStream(parameters, read, write, goOn);
    return failure;
}

std::vector<std::uint8_t> EncodeBuffer(const MethodParameters& parameters, const void* data,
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
        parameters, read, write, [](std::uint64_t) { return true; }, tuning, stats);
    return out;
}

} // namespace tovra::lha
