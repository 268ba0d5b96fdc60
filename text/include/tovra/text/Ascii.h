// ASCII case rules for names and extensions, independent of the locale.
//
// Only the 26 letters A-Z/a-z change case; every other byte, and in particular every byte of 0x80
// or more (Shift-JIS lead bytes, half-width katakana, UTF-8 sequences), is compared and copied
// exactly as it is. Note for Shift-JIS: a trail byte may lie in 0x40-0x7E and so look like an ASCII
// letter
// ("ア" is 83 41); these functions see only bytes, so comparing whole Shift-JIS names case-blind
// folds such trail bytes too. Use them for ASCII parts (extensions, keys, switches) or for names
// where that is the intended rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::text
{

[[nodiscard]] constexpr bool IsAsciiUpper(char c) noexcept
{
    return c >= 'A' && c <= 'Z';
}

[[nodiscard]] constexpr bool IsAsciiLower(char c) noexcept
{
    return c >= 'a' && c <= 'z';
}

[[nodiscard]] constexpr char ToLower(char c) noexcept
{
    return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr char ToUpper(char c) noexcept
{
    return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

// A copy of `text` with A-Z turned into a-z.
[[nodiscard]] inline std::string ToLower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = ToLower(c);
    return result;
}

// A copy of `text` with a-z turned into A-Z.
[[nodiscard]] inline std::string ToUpper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = ToUpper(c);
    return result;
}

[[nodiscard]] constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    }
    return true;
}

[[nodiscard]] constexpr bool StartsWithIgnoringCase(std::string_view text,
                                                    std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

[[nodiscard]] constexpr bool EndsWithIgnoringCase(std::string_view text,
                                                  std::string_view suffix) noexcept
{
    return text.size() >= suffix.size() &&
           EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace tovra::text
