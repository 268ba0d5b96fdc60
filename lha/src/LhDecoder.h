// The -lh5-, -lh6- and -lh7- decoder: what DecodeMember uses for these three methods (the others
// go through liblhasa), and what the tests and the fuzzer compare with liblhasa's decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Methods.h"
#include "tovra/lha/ArchiveReader.h"

namespace tovra::lha
{

// The decoder's view of a method: the shared table's row (FindLhMethod gives the three).
using LhMethod = MethodParameters;

// Decodes one member's data, piece by piece. The compressed bytes are read from `source` at
// [start, start + compressedSize) in large blocks; the source must outlive the decoder.
class CLhDecoder
{
  public:
    CLhDecoder(const LhMethod& method, IByteSource& source, std::uint64_t start,
               std::uint64_t compressedSize, std::uint64_t originalSize);
    ~CLhDecoder();
    CLhDecoder(const CLhDecoder&)            = delete;
    CLhDecoder& operator=(const CLhDecoder&) = delete;

    // Decodes the next piece (up to 256 KiB) of the original data. True with `size` > 0 and
    // `data` pointing at the bytes (valid until the next call); true with `size` 0 once all
    // originalSize bytes were delivered; false with a reason when the data are damaged (or could
    // not be read). After false, the decoder stays failed.
    bool Next(const std::uint8_t*& data, std::size_t& size, std::string& reason);

  private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// The whole of one stream in memory (tests, fuzzing): "" and `out` the originalSize bytes, or
// the reason it failed (`out` then holds the pieces delivered before the fault).
std::string LhDecodeBuffer(const LhMethod& method, const void* data, std::size_t size,
                           std::size_t originalSize, std::vector<std::uint8_t>& out);

} // namespace tovra::lha
