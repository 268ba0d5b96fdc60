// The level-2 member header that our archives carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tovra/lha/MemberName.h"
#include "tovra/lha/Status.h"

namespace tovra::lha
{

// What a member header says.
struct MemberHeader
{
    std::string method; // "-lh5-" and so on, five characters
    std::uint32_t compressedSize = 0;
    std::uint32_t originalSize   = 0;
    std::uint32_t mtime          = 0; // seconds since 1970-01-01 00:00 UTC
    std::uint16_t dataCrc        = 0;
    std::string name; // bytes as given: a bare name, no folder part
};

// The OS id we write: 'M', the MS-DOS/Windows id.
constexpr std::uint8_t kOsId = 'M';

// Fails when `name` cannot be stored as a member name: what CheckMemberName (MemberName.h) refuses.
Status CheckStorableName(const std::string& name);

// The header bytes for `header`, its own CRC filled in. The name must have passed
// CheckStorableName.
// The length depends on the name only, so a header can be rewritten in place once the sizes and
// the CRC are known.
std::vector<std::uint8_t> BuildLevelTwoHeader(const MemberHeader& header);

} // namespace tovra::lha
