// The ASCII case helpers and the display escaping.
#include "tovra/text/Ascii.h"
#include "tovra/text/Display.h"

#include <gtest/gtest.h>

#include <string>

namespace tovra::text
{
namespace
{

// The texts are std::string rather than char pointers so that a row can hold a NUL in the middle.
struct CaseRow
{
    const char* label;
    std::string text;
    std::string lower;
};

// GoogleTest finds this by argument-dependent lookup and prints the label, instead of dumping
// bytes that may not be readable on a terminal.
void PrintTo(const CaseRow& row, std::ostream* os)
{
    *os << row.label;
}

// Bytes of 0x80 and more are Shift-JIS (or UTF-8) and pass unchanged; a locale-dependent tolower
// would turn 0xC1 into 0xE1 under Latin-1.
// clang-format 14 fails on this table.
// clang-format off
const CaseRow kCaseRows[] = {
    {"Ascii", "VYN_KIS.QX2", "vyn_kis.qx2"},
    {"AlreadyLower", "vyn_uma.qx3", "vyn_uma.qx3"},
    {"PunctuationAroundLetters", "@[`{AZaz", "@[`{azaz"},
    {"ShiftJisKanji", "\x95\x5C\x8A\xBF.LZH", "\x95\x5C\x8A\xBF.lzh"},
    {"HalfWidthKatakana", "\xC1\xC4\xDE\xB1", "\xC1\xC4\xDE\xB1"},
    {"Utf8", "\xC3\x84\xE8\xA1\xA8.QX2", "\xC3\x84\xE8\xA1\xA8.qx2"},
    {"EmbeddedNul", std::string("A\0B", 3), std::string("a\0b", 3)},
};
// clang-format on

class AsciiCase : public testing::TestWithParam<CaseRow>
{
};

TEST_P(AsciiCase, LowerAndUpperTouchOnlyAsciiLetters)
{
    const CaseRow& row = GetParam();
    EXPECT_EQ(ToLower(row.text), row.lower);
    // The comparison is checked against the same rows, so it has to agree with ToLower about which
    // bytes are letters.
    EXPECT_TRUE(EqualsIgnoringCase(row.text, row.lower));
    EXPECT_TRUE(EqualsIgnoringCase(ToUpper(row.text), row.lower));
    // Upper-casing must keep every non-letter byte too.
    const std::string upper = ToUpper(row.text);
    // Must stop here on a mismatch, because the loop below indexes both strings by one position.
    ASSERT_EQ(upper.size(), row.text.size());
    for (std::size_t i = 0; i < upper.size(); ++i)
    {
        const char c = row.text[i];
        // Expects 'a' (97) to become 'A' (65) and every byte outside a to z to stay. Bytes of 0x80
        // and more fall outside that range whether char is signed or not.
        EXPECT_EQ(upper[i], (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c) << "byte " << i;
    }
}

// The labels become part of the test names, so they must be unique and use letters and digits
// without spaces.
INSTANTIATE_TEST_SUITE_P(Table, AsciiCase, testing::ValuesIn(kCaseRows),
                         [](const auto& row) { return std::string(row.param.label); });

// One row serves three comparisons. The pointers end at the first NUL, so no row here can contain
// one.
struct CompareRow
{
    const char* label;
    const char* text;
    const char* other;
    // The direction counts: these say whether `text` starts or ends with `other`, not the reverse.
    bool bEquals, bStarts, bEnds;
};

void PrintTo(const CompareRow& row, std::ostream* os)
{
    *os << row.label;
}

// An empty `other` is both a prefix and a suffix, though not equal. One longer than the text must
// be refused without reading past it. '@' (0x40) and '`' (0x60) lie just outside the letters and
// also differ by 0x20, which catches a comparison that simply masks that bit.
const CompareRow kCompareRows[] = {
    {                    "Equal",  "vyn_kis.qx2",  "VYN_KIS.QX2",  true,  true,  true},
    {                   "Prefix",  "vyn_kis.qx2",         "VYN_", false,  true, false},
    {                   "Suffix",  "vyn_kis.qx2",         ".QX2", false, false,  true},
    {                    "Empty",  "vyn_kis.qx2",             "", false,  true,  true},
    {                   "Longer",         ".qx2",  "vyn_kis.qx2", false, false, false},
    {      "DifferentLastLetter",  "vyn_kis.qx2",  "vyn_kis.qx3", false, false, false},
 // 0xC1 and 0xE1 differ only by 0x20, as 'A' and 'a' do; they are different bytes here.
    {    "HighBytesAreNotFolded",     "\xC1.lzh",     "\xE1.LZH", false, false, false},
    {"HighBytePrefixIsNotFolded",     "\xC1.lzh",         "\xE1", false, false, false},
    {"ShiftJisBytesMatchExactly", "\x95\x5C.lzh", "\x95\x5C.LZH",  true,  true,  true},
    {      "AtSignIsNotBacktick",            "@",            "`", false, false, false},
};

class AsciiCompare : public testing::TestWithParam<CompareRow>
{
};

TEST_P(AsciiCompare, ComparesAsciiLettersCaseBlind)
{
    const CompareRow& row = GetParam();
    EXPECT_EQ(EqualsIgnoringCase(row.text, row.other), row.bEquals);
    EXPECT_EQ(StartsWithIgnoringCase(row.text, row.other), row.bStarts);
    EXPECT_EQ(EndsWithIgnoringCase(row.text, row.other), row.bEnds);
}

INSTANTIATE_TEST_SUITE_P(Table, AsciiCompare, testing::ValuesIn(kCompareRows),
                         [](const auto& row) { return std::string(row.param.label); });

// Evaluated by the compiler, so a change that makes these functions unusable in constant
// expressions stops the build.
static_assert(EqualsIgnoringCase("LZH", "lzh") && EndsWithIgnoringCase("a.LZH", ".lzh"),
              "the comparisons work at compile time");

struct EscapeRow
{
    const char* label;
    // A std::string, so that the row with a NUL keeps the bytes after it.
    std::string text;
    std::string shown;
};

void PrintTo(const EscapeRow& row, std::ostream* os)
{
    *os << row.label;
}

// C2 9B decodes to U+009B, a control, and is escaped, while a lone 9B stays because it can be half
// of a Shift-JIS character. C0 9B would give 0x1B if overlong forms were accepted, so it is left
// as bytes. The literal "a\xC2\x9B" is split before "2J" because a hex escape takes in every hex
// digit that follows, and the 2 would become part of it.
const EscapeRow kEscapeRows[] = {
    {             "PlainAscii","vyn_kis.qx2",                  "vyn_kis.qx2"                               },
    {         "BackslashStays",              "C:\\data\\a.lzh",              "C:\\data\\a.lzh"},
    {         "CarriageReturn",                    "a.lzh\rok",                   "a.lzh\\rok"},
    {   "LineFeedForgesNoLine",      "x\n1 of 1 archives done",     "x\\n1 of 1 archives done"},
    {                    "Tab",                         "a\tb",                        "a\\tb"},
    {            "EscSequence",      "\x1b[2J\x1b]0;title\x07",   "\\x1b[2J\\x1b]0;title\\x07"},
    {                    "Nul",             std::string("a\0b",                             3),"a\\x00b"},
    {                "OtherC0",                 "\x01\x08\x1f",              "\\x01\\x08\\x1f"                              },
    {                 "Delete",                        "a\x7f",                       "a\\x7f"},
    {              "Utf8Stays",             "\xE8\xA1\xA8.lzh",             "\xE8\xA1\xA8.lzh"                              },
    {              "Utf8C1Csi",
     "a\xC2\x9B"
     "2J",                   "a\\u009b2J"                                                                                     },
    {              "Utf8C1Nel",                     "\xC2\x85",                      "\\u0085"},
    {  "Utf8NoBreakSpaceStays",                     "\xC2\xA0",                     "\xC2\xA0"                              },
    {"Utf8RightToLeftOverride",         "x\xE2\x80\xAEgpj.exe",              "x\\u202egpj.exe"},
    {            "Utf8Isolate",                 "\xE2\x81\xA6",                      "\\u2066"                              },
    {          "ShiftJisStays", "\x95\x5C\x83\x41\x81\x9B.qx2", "\x95\x5C\x83\x41\x81\x9B.qx2"},
    { "HalfWidthKatakanaStays",                 "\xCA\xDE\xDD",                 "\xCA\xDE\xDD"                              },
    {        "LoneC1ByteStays",                         "\x9B",                         "\x9B"},
    {     "TruncatedUtf8Stays",                     "\xE8\xA1",                     "\xE8\xA1"                              },
    {   "OverlongIsNotDecoded",                     "\xC0\x9B",                     "\xC0\x9B"},
    {     "InvalidLeadThenEsc",                     "\xC2\x1b",                    "\xC2\\x1b"                              },
};

class DisplayEscape : public testing::TestWithParam<EscapeRow>
{
};

TEST_P(DisplayEscape, ShowsControlsAsEscapes)
{
    const EscapeRow& row    = GetParam();
    const std::string shown = EscapeForDisplay(row.text);
    EXPECT_EQ(shown, row.shown);
    // Ties the two functions together: the predicate must be true exactly when escaping leaves the
    // text as it was, so a caller may use it to skip the work.
    EXPECT_EQ(IsSafeForDisplay(row.text), shown == row.text);
    // Escaping what is already escaped changes nothing: a reason that holds an escaped path can be
    // escaped again by whoever prints it.
    EXPECT_EQ(EscapeForDisplay(shown), shown);
    // Checks the output by itself, apart from the expected column. Bytes from 0x80 to 0x9F are not
    // refused here, since Shift-JIS and UTF-8 text contains them.
    for (const char c : shown)
    {
        // Without the cast, a signed char holding 0xE8 would be -24, and would count as a control
        // by being below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int{byte} << " left";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayEscape, testing::ValuesIn(kEscapeRows),
                         [](const auto& row) { return std::string(row.param.label); });

// The limit is in screen columns, not bytes: the three bytes E8 A1 A8 count as two.
struct FitRow
{
    const char* label;
    std::string text;
    // Zero is allowed and yields an empty text.
    std::size_t nColumns;
    std::string fitted;
};

void PrintTo(const FitRow& row, std::ostream* os)
{
    *os << row.label;
}

// 表 (E8 A1 A8) and ソ (E3 82 BD) take two columns each; the combining sound mark (E3 82 99)
// none.
const FitRow kFitRows[] = {
    {                  "ShortTextStays","vyn_kis.qx2", 40,"vyn_kis.qx2"                                                                         },
    {                      "AsciiIsCut",               "vyn_kis.qx2",  3,          "vyn"},
    {           "WideCharactersTakeTwo",
     "\xE8\xA1\xA8\xE3\x82\xBD"
     "ab",  5,
     "\xE8\xA1\xA8\xE3\x82\xBD"
     "a"                                                                                },
    {     "AWideCharacterIsNeverHalved",             "a\xE8\xA1\xA8",  2,            "a"},
    {"ACombiningMarkStaysWithItsLetter", "\xE3\x82\xBD\xE3\x82\x99x",  2,
     "\xE3\x82\xBD\xE3\x82\x99"                                                         },
    {         "NonUtf8BytesTakeOneEach",          "\x83\x5C\x83\x41",  3, "\x83\x5C\x83"},
    {  "TruncatedSequenceIsOneByteEach",                  "\xE8\xA1",  1,         "\xE8"},
    {                       "NoColumns",                       "abc",  0,             ""},
};

class DisplayFit : public testing::TestWithParam<FitRow>
{
};

// With 5 columns, two wide characters use 4 and "a" the fifth, so "b" is dropped. With 2, "a"
// leaves one column, too few for a wide character, so the result is one column short rather than
// cut inside it. A combining mark costs nothing and is kept even when the columns are used up.
// Bytes that are not valid UTF-8 cost one each, so 83 5C 83 41 cut to 3 is simply its first three
// bytes.
TEST_P(DisplayFit, CutsBetweenCharactersByColumns)
{
    const FitRow& row = GetParam();
    EXPECT_EQ(std::string(FitToColumns(row.text, row.nColumns)), row.fitted);
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayFit, testing::ValuesIn(kFitRows),
                         [](const auto& row) { return std::string(row.param.label); });

} // namespace
} // namespace tovra::text
