// Encoder round trips: the input is compressed with -lh5-, -lh6- and -lh7- and decoded again by
// liblhasa's decoder and by the tests' strict decoder, which refuses whatever the strictest
// reader refuses; any difference or refusal is a crash.
//
// The first byte chooses how often the rest is repeated (1 to 16 times), so that short inputs
// also reach long matches, several blocks and the window's edge.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lha_decoder.h>

#include "LhEncoder.h"
#include "StrictDecoder.h"

namespace
{

struct Cursor
{
    const std::vector<std::uint8_t>* pStream;
    std::size_t nAt;
};

size_t ReadStream(void* buf, size_t len, void* user)
{
    auto* cursor        = static_cast<Cursor*>(user);
    const std::size_t n = std::min(len, cursor->pStream->size() - cursor->nAt);
    std::memcpy(buf, cursor->pStream->data() + cursor->nAt, n);
    cursor->nAt += n;
    return n;
}

void RoundTrip(tovra::lha::Method method, const std::vector<std::uint8_t>& input)
{
    const tovra::lha::MethodParameters& parameters = tovra::lha::ParametersOf(method);
    const std::vector<std::uint8_t> stream =
        tovra::lha::EncodeBuffer(parameters, input.data(), input.size());
    std::string name = parameters.id;
    Cursor cursor{&stream, 0};
    LHADecoder* decoder =
        lha_decoder_new(lha_decoder_for_name(name.data()), ReadStream, &cursor, input.size());
    if (decoder == nullptr)
    {
        std::abort();
    }
    std::vector<std::uint8_t> output(input.size());
    std::size_t done = 0;
    while (done < output.size())
    {
        const std::size_t got =
            lha_decoder_read(decoder, output.data() + done, output.size() - done);
        if (got == 0)
        {
            break;
        }
        done += got;
    }
    lha_decoder_free(decoder);
    if (done != input.size() || output != input)
    {
        std::abort();
    }
    std::vector<std::uint8_t> strict;
    const std::string reason = tovra::lha::test::StrictDecode(
        stream, input.size(), parameters.dictionaryBits, parameters.positionSymbols,
        parameters.positionCountBits, strict);
    if (!reason.empty() || strict != input)
    {
        std::fprintf(stderr, "%s: %s\n", parameters.id, reason.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const unsigned repeats = 1U + (data[0] & 0x0FU);
    std::vector<std::uint8_t> input;
    input.reserve((size - 1) * repeats);
    for (unsigned r = 0; r < repeats; ++r)
    {
        input.insert(input.end(), data + 1, data + size);
    }
    for (tovra::lha::Method method :
         {tovra::lha::Method::Lh5, tovra::lha::Method::Lh6, tovra::lha::Method::Lh7})
    {
        RoundTrip(method, input);
    }
    return 0;
}
