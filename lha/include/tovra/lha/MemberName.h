// Which member names the archiver accepts, for extraction and for packing alike. Every part of the
// program that must decide whether a name is safe asks this one function.
#pragma once

#include <cstddef>
#include <string>

namespace tovra::lha
{

// The file system a name is checked for.
enum class NamePlatform
{
    Posix,   // '/' separates folders; every other byte but NUL may stand in a name
    Windows, // '\' and '/' separate folders; ':', device names and more are refused
};

#ifdef _WIN32
constexpr NamePlatform kNativeNamePlatform = NamePlatform::Windows;
#else
constexpr NamePlatform kNativeNamePlatform = NamePlatform::Posix;
#endif

// Why a name is refused.
enum class NameFault
{
    None,
    Empty,
    TooLong, // more than a level-2 header can hold
    NulByte,
    DotName,            // "." or "..": would name the folder or leave it
    FolderPart,         // holds a separator
    StreamName,         // Windows: ':' (an alternate data stream or a drive)
    DeviceName,         // Windows: CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension
    TrailingDotOrSpace, // Windows drops them, so the file would get another name
    ForbiddenByte,      // Windows: a control byte or one of < > " | ? *
};

// The longest name a level-2 header can hold (the header length is 16 bits).
constexpr std::size_t kMaxMemberNameLength = 65535 - 35;

struct NameVerdict
{
    NameFault fault = NameFault::None;
    std::string reason; // empty when the name is accepted; it never repeats the name itself

    [[nodiscard]] bool ok() const { return fault == NameFault::None; }
    explicit operator bool() const { return ok(); }
};

// Whether `name` (the bytes of a member name, without a folder part) may be a file name directly
// inside the target folder on `platform`, and why not. Names are taken as Shift-JIS (CP932) text
// on Windows: a second byte 0x5C of a double-byte character is no separator there. On Posix a
// backslash is an ordinary byte.
NameVerdict CheckMemberName(const std::string& name, NamePlatform platform = kNativeNamePlatform);

// The name the file of member `name` gets when it is extracted here, as the file layer spells it
// (UTF-8): on Windows the Shift-JIS (CP932) name in UTF-8 (a name that is UTF-8 already, or not
// Shift-JIS at all, stays as it is); elsewhere the member name's bytes as they are.
std::string FileNameOfMember(const std::string& name);

} // namespace tovra::lha
