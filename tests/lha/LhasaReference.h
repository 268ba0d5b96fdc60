// The reference our -lh5-/-lh6-/-lh7- streams are checked against: liblhasa's own decoder, run over
// bytes in memory. Header-only, so the test programs and the fuzz targets share it.
#pragma once

#include <lha_decoder.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tovra::lha::test
{

namespace detail
{
struct LhasaMemoryStream
{
    const std::vector<std::uint8_t>* pBytes = nullptr;
    std::size_t nPos                        = 0;
};

inline std::size_t ReadLhasaMemory(void* buffer, std::size_t size, void* data)
{
    auto* stream            = static_cast<LhasaMemoryStream*>(data);
    const std::size_t count = std::min(size, stream->pBytes->size() - stream->nPos);
    std::memcpy(buffer, stream->pBytes->data() + stream->nPos, count);
    stream->nPos += count;
    return count;
}
} // namespace detail

// What liblhasa's decoder for methodId ("-lh5-" and so on) makes of stream, for a member of
// originalSize bytes: everything it gives until it gives nothing more (a damaged stream may give
// fewer bytes). Nothing when liblhasa has no such decoder or cannot start it.
inline std::optional<std::vector<std::uint8_t>> LhasaDecode(const std::string& methodId,
                                                            const std::vector<std::uint8_t>& stream,
                                                            std::size_t originalSize)
{
    std::string name      = methodId;
    LHADecoderType* pType = lha_decoder_for_name(name.data());
    detail::LhasaMemoryStream input{&stream, 0};
    LHADecoder* pDecoder =
        pType == nullptr ? nullptr
                         : lha_decoder_new(pType, detail::ReadLhasaMemory, &input, originalSize);
    if (pDecoder == nullptr)
    {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (std::size_t got; (got = lha_decoder_read(pDecoder, chunk.data(), chunk.size())) != 0;)
    {
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    lha_decoder_free(pDecoder);
    return out;
}

} // namespace tovra::lha::test
