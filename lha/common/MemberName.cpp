// The member-name policy.
#include "tovra/lha/MemberName.h"

#include "tovra/text/Ascii.h"

namespace tovra::lha
{
namespace
{

// Judges whether a byte string can serve as a file name directly inside a folder, reporting the
// first fault it meets. CheckMemberName runs the tests common to both platforms, then either
// searches for '/' or hands the name to CheckWindowsBytes, which walks it as Shift-JIS text before
// testing it as a whole. The empty test has to come first, because the Windows path calls back()
// on the name.
bool IsShiftJisLead(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The range takes in ASCII letters, 0x5C and '|' (0x7C), so a byte counts as a trail byte only by
// its place after a lead byte.
bool IsShiftJisTrail(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name a device on Windows, also with an extension
// ("con.txt") and with spaces before it.
bool IsWindowsDeviceName(const std::string& name)
{
    // Cuts at the first dot, so "nul.tar.gz" gives "nul"; without a dot, find returns npos and
    // substr takes the whole name.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
    {
        stem.pop_back();
    }
    stem = text::ToUpper(stem);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
    {
        return true;
    }
    // The size test guards stem[3] and lets "COM10" pass; "COM0" passes by the digit range.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

NameVerdict Refuse(NameFault fault, std::string reason)
{
    return NameVerdict{fault, std::move(reason)};
}

NameVerdict CheckWindowsBytes(const std::string& name)
{
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(name[i]);
        // A lead byte without a valid trail byte is tested alone and the next byte gets its own
        // turn: in 0x81 0x2F the '/' is still refused.
        if (IsShiftJisLead(byte) && i + 1 < name.size() &&
            IsShiftJisTrail(static_cast<unsigned char>(name[i + 1])))
        {
            ++i; // a double-byte character; its second byte may be 0x5C and is no separator
            continue;
        }
        if (byte == '\\' || byte == '/')
        {
            return Refuse(NameFault::FolderPart, "the name holds a folder part");
        }
        if (byte == ':')
        {
            return Refuse(NameFault::StreamName,
                          "the name holds ':', which names a stream or a drive on Windows");
        }
        if (byte < 0x20 || byte == '<' || byte == '>' || byte == '"' || byte == '|' ||
            byte == '?' || byte == '*')
        {
            return Refuse(NameFault::ForbiddenByte,
                          "the name holds a byte Windows does not allow in a file name");
        }
    }
    if (IsWindowsDeviceName(name))
    {
        return Refuse(NameFault::DeviceName, "the name is a reserved device name on Windows");
    }
    // Both bytes lie below 0x40, so neither can be the second half of a double-byte character.
    if (name.back() == '.' || name.back() == ' ')
    {
        return Refuse(NameFault::TrailingDotOrSpace,
                      "the name ends in a dot or a space, which Windows drops");
    }
    return {};
}

} // namespace

NameVerdict CheckMemberName(const std::string& name, NamePlatform platform)
{
    if (name.empty())
    {
        return Refuse(NameFault::Empty, "the name is empty");
    }
    if (name.size() > kMaxMemberNameLength)
    {
        return Refuse(NameFault::TooLong,
                      "the name is longer than " + std::to_string(kMaxMemberNameLength) + " bytes");
    }
    if (name.find('\0') != std::string::npos)
    {
        return Refuse(NameFault::NulByte, "the name holds a NUL byte");
    }
    if (name == "." || name == "..")
    {
        return Refuse(NameFault::DotName, "the name is '.' or '..', which name folders");
    }
    if (platform == NamePlatform::Windows)
    {
        return CheckWindowsBytes(name);
    }
    if (name.find('/') != std::string::npos)
    {
        return Refuse(NameFault::FolderPart, "the name holds a folder part");
    }
    return {};
}

} // namespace tovra::lha
