#include "TestSupport.h"

#include "gen/SampleGenerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <lha_decoder.h>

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

namespace
{

struct StreamCursor
{
    const Bytes* pBytes;
    std::size_t nAt;
};

size_t ReadStream(void* buf, size_t len, void* user)
{
    auto* cursor        = static_cast<StreamCursor*>(user);
    const std::size_t n = std::min(len, cursor->pBytes->size() - cursor->nAt);
    std::memcpy(buf, cursor->pBytes->data() + cursor->nAt, n);
    cursor->nAt += n;
    return n;
}

} // namespace

Bytes DecodeWithLhasa(const std::string& method, const Bytes& stream, std::size_t size)
{
    std::string name     = method;
    LHADecoderType* type = lha_decoder_for_name(name.data());
    if (type == nullptr)
    {
        throw std::runtime_error("liblhasa has no decoder " + method);
    }
    StreamCursor cursor{&stream, 0};
    LHADecoder* decoder = lha_decoder_new(type, ReadStream, &cursor, size);
    if (decoder == nullptr)
    {
        throw std::runtime_error("lha_decoder_new failed");
    }
    Bytes out(size);
    std::size_t done = 0;
    while (done < size)
    {
        const std::size_t got = lha_decoder_read(decoder, out.data() + done, size - done);
        if (got == 0)
        {
            break;
        }
        done += got;
    }
    lha_decoder_free(decoder);
    out.resize(done);
    return out;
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

} // namespace tovra::lha::test
