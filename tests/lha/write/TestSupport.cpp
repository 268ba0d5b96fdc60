#include "TestSupport.h"

#include "gen/RealisticRecords.h"
#include "gen/SampleGenerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "../LhasaReference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tovra::lha::test
{

void SetMtime(const std::filesystem::path& path, std::int64_t seconds)
{
    struct timespec times[2] = {};
    times[0].tv_sec          = static_cast<time_t>(seconds);
    times[1].tv_sec          = static_cast<time_t>(seconds);
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    {
        throw std::runtime_error("cannot set the time of " + path.string());
    }
}

Bytes DecodeWithLhasa(const std::string& method, const Bytes& stream, std::size_t size)
{
    auto decoded = LhasaDecode(method, stream, size);
    if (!decoded)
    {
        throw std::runtime_error("liblhasa has no decoder " + method);
    }
    decoded->resize(std::min(decoded->size(), size));
    return std::move(*decoded);
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
    {
        b = static_cast<std::uint8_t>(random() & 0xFFU);
    }
    return bytes;
}

Bytes ShortMatchText(std::size_t size, std::uint32_t seed)
{
    Bytes out = RandomBytes(size, seed);
    for (auto& b : out)
    {
        b = static_cast<std::uint8_t>('a' + b % 8U);
    }
    return out;
}

Bytes SixBitNoise(std::size_t size, std::uint32_t seed)
{
    Bytes out = RandomBytes(size, seed);
    for (auto& b : out)
    {
        b = static_cast<std::uint8_t>(b & 0x3FU);
    }
    return out;
}

Bytes RecordFile(std::size_t records, std::uint32_t seed, int fileType)
{
    Bytes out;
    std::string record;
    for (std::size_t r = 0; r < records; ++r)
    {
        tools::BuildRecord(fileType, Format::Qx2, r, seed, record);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

Bytes RealisticRecordFile(std::size_t records, std::uint32_t seed, int fileType)
{
    Bytes out;
    std::string record;
    for (std::size_t r = 0; r < records; ++r)
    {
        tools::BuildRealisticRecord(fileType, Format::Qx2, r, seed, record);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

} // namespace tovra::lha::test
