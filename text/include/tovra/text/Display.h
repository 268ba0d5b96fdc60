// Names made safe to print on a terminal or to show in a dialog.
//
// A file or member name is data from outside: it may carry a carriage return that overwrites the
// line it is printed on, a line feed that forges a new summary line, or an ESC sequence that moves
// the cursor, changes colours or hides text. EscapeForDisplay() turns every such byte into a
// visible escape and leaves everything else as it is:
//
//   C0 controls 0x00-0x1F  ->  "\t", "\n", "\r" for TAB, LF, CR; "\xNN" (two lower-case hex digits)
//                              for the others, so ESC is "\x1b" and the rest of its sequence stays
//                              as plain, harmless text
//   DEL 0x7F               ->  "\x7f"
//   UTF-8 C1 controls      ->  "\u0080" ... "\u009f": U+0080-U+009F (C2 80 - C2 9F) are the 8-bit
//                              twins of ESC sequences (U+009B is CSI) and some terminals obey them
//   UTF-8 direction marks  ->  "\u200e", "\u202e", ...: U+061C, U+200E, U+200F, U+202A-U+202E and
//                              U+2066-U+2069 reorder what is shown after them and can disguise a
//                              name, so they are shown as escapes too
//   anything else          ->  unchanged: printable ASCII (the backslash too), valid UTF-8, and
//                              bytes of 0x80 or more that are not valid UTF-8 (Shift-JIS names keep
//                              their bytes; a lone 0x80-0x9F there is a Shift-JIS lead byte, and a
//                              UTF-8 terminal shows it as a replacement character, never as a
//                              control)
//
// The result is for people to read, not a reversible encoding: a name that already contains the
// text "\x1b" looks the same as one that contains the byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovra::text
{

namespace detail
{

inline void AppendHexEscape(std::string& out, char prefix, std::uint32_t value, int nDigits)
{
    constexpr char kHex[] = "0123456789abcdef";
    out += '\\';
    out += prefix;
    for (int shift = (nDigits - 1) * 4; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xFU];
}

// Length of the valid UTF-8 sequence at the start of `text` (0 if there is none) and its code
// point.
inline std::size_t DecodeUtf8(std::string_view text, std::uint32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length;
    std::uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length    = 2;
        minimum   = 0x80;
        codePoint = lead & 0x1FU;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length    = 3;
        minimum   = 0x800;
        codePoint = lead & 0x0FU;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length    = 4;
        minimum   = 0x10000;
        codePoint = lead & 0x07U;
    }
    else
    {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0U) != 0x80U)
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3FU);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

[[nodiscard]] constexpr bool IsHiddenCodePoint(std::uint32_t cp) noexcept
{
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x61C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace detail

// `text` with every control byte and every hiding code point replaced by a visible escape (see the
// table above). Never fails; the result is at least as long as `text`.
[[nodiscard]] inline std::string EscapeForDisplay(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
        {
            if (byte == '\t')
                out += "\\t";
            else if (byte == '\n')
                out += "\\n";
            else if (byte == '\r')
                out += "\\r";
            else
                detail::AppendHexEscape(out, 'x', byte, 2);
            ++i;
            continue;
        }
        if (byte < 0x80)
        {
            out += text[i];
            ++i;
            continue;
        }
        std::uint32_t codePoint     = 0;
        const std::size_t nSequence = detail::DecodeUtf8(text.substr(i), codePoint);
        if (nSequence == 0)
        {
            out += text[i]; // not UTF-8 (Shift-JIS, say): kept as it is
            ++i;
        }
        else
        {
            if (detail::IsHiddenCodePoint(codePoint))
                detail::AppendHexEscape(out, 'u', codePoint, 4);
            else
                out.append(text.substr(i, nSequence));
            i += nSequence;
        }
    }
    return out;
}

// True when EscapeForDisplay(text) would return `text` unchanged.
[[nodiscard]] inline bool IsSafeForDisplay(std::string_view text)
{
    return EscapeForDisplay(text).size() == text.size();
}

namespace detail
{

// The columns a terminal gives a code point: 2 for the wide and full-width ones of East Asian
// scripts, 0 for combining marks, 1 for the rest.
[[nodiscard]] constexpr unsigned ColumnsOf(std::uint32_t cp) noexcept
{
    if ((cp >= 0x300 && cp <= 0x36F) || cp == 0x200B || (cp >= 0x3099 && cp <= 0x309A) ||
        (cp >= 0xFE00 && cp <= 0xFE0F))
        return 0;
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
        (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
        (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
        (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
        (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
        (cp >= 0x20000 && cp <= 0x3FFFD))
        return 2;
    return 1;
}

} // namespace detail

// The longest start of `text` that takes at most nColumns columns on a terminal, cut between
// characters, never inside a UTF-8 sequence. A byte that is not UTF-8 counts as one column (a
// terminal shows it as one replacement character).
[[nodiscard]] inline std::string_view FitToColumns(std::string_view text, std::size_t nColumns)
{
    std::size_t nUsed = 0;
    std::size_t i     = 0;
    while (i < text.size())
    {
        std::uint32_t codePoint = 0;
        std::size_t nSequence   = 1;
        unsigned nWidth         = 1;
        if (static_cast<unsigned char>(text[i]) >= 0x80)
        {
            nSequence = detail::DecodeUtf8(text.substr(i), codePoint);
            if (nSequence == 0)
                nSequence = 1;
            else
                nWidth = detail::ColumnsOf(codePoint);
        }
        if (nUsed + nWidth > nColumns)
            break;
        nUsed += nWidth;
        i += nSequence;
    }
    return text.substr(0, i);
}

} // namespace tovra::text
