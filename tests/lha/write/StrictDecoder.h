// A decoder of -lh5-/-lh6-/-lh7- streams that is as strict as the strictest reader: it fails on
// everything one of them refuses (incomplete or over-full codes, lengths over 16, the
// single-symbol forms of the T and C tables, table counts too large, zero runs past the count,
// matches before the member's start or beyond the window, a last block longer than needed,
// non-zero pad bits, bytes after the data). Tests and the fuzzer check our streams with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovra::lha::test
{

// Decodes `size` bytes from `stream`; returns "" when the stream is sound, else why not.
std::string StrictDecode(const std::vector<std::uint8_t>& stream, std::size_t size,
                         unsigned dictionaryBits, unsigned positionSymbols,
                         unsigned positionCountBits, std::vector<std::uint8_t>& out);

} // namespace tovra::lha::test
