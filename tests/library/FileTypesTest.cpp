// The one file-type table: the type from the tail of a name, the format from the extension, keys,
// and the directions a type converts in, checked against the library's converter table.
#include "tovra/filetypes/FileTypes.h"
#include "ConverterTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using tovra::Direction;
using tovra::Format;

// Checks the file-type lookups in both directions: path to type index, index to key and member
// names and back, extension to format, and type plus direction to whether a conversion exists. The
// path cases run as one parameterized test over a list of FindCase rows, while the table tests
// walk the type indexes in a loop. In the lookups that return an index, -1 means no type was
// found.
struct FindCase
{
    // Also becomes the test's name suffix, so it must be unique in the list and hold only letters,
    // digits or underscores.
    const char* pszName;
    Format format;
    const char* pszPath;
    int nExpected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FindCase; without it a failure would show the struct as raw bytes.
void PrintTo(const FindCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class FindFileTypeByName : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(FindFileTypeByName, GivesTheTypeWhoseNameEndsThePath)
{
    EXPECT_EQ(tovra::FindFileType(GetParam().format, GetParam().pszPath), GetParam().nExpected);
}

// Letter case is ignored for ASCII only: VYN_UMA.QX2 is type 14, but byte 0xC1, which is 'A'
// (0x41) with the high bit set, must not match 'a'.
INSTANTIATE_TEST_SUITE_P(
    Names, FindFileTypeByName,
    ::testing::Values(FindCase{"ExactQx3", Format::Qx3, "vyn_kis.qx3", 0},
                      FindCase{"UpperCaseQx2", Format::Qx2, "VYN_UMA.QX2", 14},
                      FindCase{"InAFolder", Format::Qx3, "/data/in/vyn_kod.qx3", 10},
                      FindCase{"MoreCharactersInFront", Format::Qx2, "old-vyn_ket5.qx2", 2},
                      // ket and ket5 differ before the extension: the tail decides
                      FindCase{"KetIsNotKet5", Format::Qx3, "vyn_ket.qx3", 3},
                      FindCase{"OtherFormatsList", Format::Qx3, "vyn_uma.qx2", -1},
                      FindCase{"ShorterThanEveryName", Format::Qx2, "a.qx2", -1},
                      FindCase{"NameInTheMiddle", Format::Qx3, "vyn_uma.qx3.bak", -1},
                      FindCase{"NonAsciiByteIsNotFolded", Format::Qx3, "vyn_um\xC1.qx3", -1},
                      FindCase{"Empty", Format::Qx2, "", -1},
                      FindCase{"Null", Format::Qx2, nullptr, -1}),
    [](const ::testing::TestParamInfo<FindCase>& p) { return p.param.pszName; });

TEST(FileTypeTable, NamesAreTheKeyBetweenPrefixAndExtension)
{
    for (int i = 0; i < tovra::kFileTypeCount; ++i)
    {
        const std::string key = tovra::FileTypeKey(i);
        EXPECT_EQ(tovra::MemberNameOf(i, Format::Qx3), "vyn_" + key + ".qx3");
        EXPECT_EQ(tovra::MemberNameOf(i, Format::Qx2), "vyn_" + key + ".qx2");
        EXPECT_EQ(tovra::FindFileTypeByKey(key.c_str()), i);
        EXPECT_EQ(tovra::FindFileType(Format::Qx3, tovra::MemberNameOf(i, Format::Qx3)), i) << key;
        EXPECT_EQ(tovra::FindFileType(Format::Qx2, tovra::MemberNameOf(i, Format::Qx2)), i) << key;
    }
    // uma is type 14, so 15 is the first index past the end; a type added there means moving this
    // literal.
    EXPECT_EQ(tovra::FileTypeKey(15), nullptr);
    EXPECT_EQ(tovra::MemberNameOf(-1, Format::Qx3), nullptr);
    // Keys match case-sensitively, unlike the member names in paths.
    EXPECT_EQ(tovra::FindFileTypeByKey("UMA"), -1);
    EXPECT_EQ(tovra::FindFileTypeByKey(nullptr), -1);
}

TEST(FileTypeTable, FormatFromTheExtension)
{
    // Starts as the opposite of the first expected format, so the check passes only if the call
    // really writes its result.
    Format format = Format::Qx2;
    ASSERT_TRUE(tovra::FindFormat("x/VYN_UMA.QX3", format));
    EXPECT_EQ(format, Format::Qx3);
    ASSERT_TRUE(tovra::FindFormat("anything.Qx2", format));
    EXPECT_EQ(format, Format::Qx2);
    EXPECT_FALSE(tovra::FindFormat("vyn_uma.qx4", format));
    // Without a dot, the bare letters are no extension.
    EXPECT_FALSE(tovra::FindFormat("qx3", format));
    EXPECT_FALSE(tovra::FindFormat(nullptr, format));
}

// The rule of the table and the library's converters agree for every type and direction.
TEST(FileTypeTable, HasConversionMatchesTheConverterTable)
{
    // Runs past both ends of the table, so the two sides must also agree on invalid indexes,
    // including -1.
    for (int i = -2; i <= tovra::kFileTypeCount; ++i)
    {
        for (Direction direction : {Direction::ToQx2, Direction::ToQx3})
        {
            EXPECT_EQ(tovra::HasConversion(i, direction),
                      tovra::GetRecordConverter(direction, i) != nullptr)
                << "type " << i << (direction == Direction::ToQx2 ? " to QX2" : " to QX3");
        }
    }
    // Agreement alone would also hold if both sides were wrong alike, so the one-way type ket5 is
    // pinned explicitly.
    EXPECT_FALSE(tovra::HasConversion(tovra::kFileTypeKet5, Direction::ToQx3));
    EXPECT_TRUE(tovra::HasConversion(tovra::kFileTypeKet5, Direction::ToQx2));
}

} // namespace
