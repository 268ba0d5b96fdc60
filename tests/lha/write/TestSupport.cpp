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

CTempDir::CTempDir()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tovra-lha-write-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

CTempDir::~CTempDir()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
    {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

int RunShell(const std::string& command, std::string* output)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        return -1;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) != 0)
    {
        if (output != nullptr)
        {
            output->append(buffer, got);
        }
    }
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
    {
        if (c == '\'')
        {
            quoted += "'\\''";
        }
        else
        {
            quoted += c;
        }
    }
    return quoted + "'";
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
