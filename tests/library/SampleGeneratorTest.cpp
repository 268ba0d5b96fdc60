// The sample generator: records of the exact length, ended by CR LF, with no NUL, CR or LF in
// front; the same data for the same seed; QX3 files that convert to the QX2 files of the same seed.
#include "tovra/test/TestSupport.h"

#include "ConverterTable.h"
#include "gen/SampleGenerator.h"
#include "tovra/filetypes/FileTypes.h"
#include "tovra/libTovra.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using tovra::Format;
using CTempDir = tovra::test::CTempFolder;
using tovra::test::ReadFile;

// Checks the sample generator through files on disk. The parameterised test runs for each pair of
// file type index and format, and writes three files per pair: two with one seed and a third with
// another. A separate test makes a QX3 and a QX2 file from one seed, converts the first with the
// library and compares the two byte for byte. Each test works in its own temporary folder.
struct GeneratorCase
{
    int nFileType;
    Format format;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages in
// place of a raw byte dump.
void PrintTo(const GeneratorCase& c, std::ostream* pOut)
{
    *pOut << tovra::FileTypeTable[c.nFileType].pszKey
          << (c.format == Format::Qx3 ? " QX3" : " QX2");
}

std::vector<GeneratorCase> AllGeneratorCases()
{
    std::vector<GeneratorCase> cases;
    for (int i = 0; i < tovra::kFileTypeCount; ++i)
    {
        cases.push_back({i, Format::Qx2});
        cases.push_back({i, Format::Qx3});
    }
    return cases;
}

class SampleGenerator : public ::testing::TestWithParam<GeneratorCase>
{
};

TEST_P(SampleGenerator, WritesWholeRecordsOfTheType)
{
    const GeneratorCase& c = GetParam();
    CTempDir dir;
    std::string strError;
    ASSERT_TRUE(tovra::tools::WriteMemberFile(c.nFileType, c.format, 20, 5, dir / "a", strError))
        << strError;
    ASSERT_TRUE(tovra::tools::WriteMemberFile(c.nFileType, c.format, 20, 5, dir / "b", strError));
    ASSERT_TRUE(tovra::tools::WriteMemberFile(c.nFileType, c.format, 20, 6, dir / "c", strError));
    const std::string data    = ReadFile(dir / "a");
    const std::size_t nLength = tovra::GetRecordLength(c.nFileType, c.format);
    // The size must hold before the loop goes on: substr throws when its start lies past the end
    // of a shorter file.
    ASSERT_EQ(data.size(), 20 * nLength);
    bool bHighBytes = false;
    for (std::size_t nRecord = 0; nRecord < 20; ++nRecord)
    {
        const std::string line = data.substr(nRecord * nLength, nLength);
        EXPECT_EQ(line.substr(nLength - 2), "\r\n") << "record " << nRecord;
        // The explicit length 3 keeps the NUL in the search set, where a plain literal would end
        // before it. The first hit has to be the closing CR at nLength - 2, so no earlier byte is
        // CR, LF or NUL.
        EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), nLength - 2)
            << "record " << nRecord;
        // One hit in any of the 20 records is enough; a single record may go without.
        bHighBytes = bHighBytes || line.find_first_of("\x81\x83\x89\x90") != std::string::npos;
    }
    EXPECT_TRUE(bHighBytes) << "no Shift-JIS text";
    EXPECT_EQ(ReadFile(dir / "b"), data) << "the same seed gives the same file";
    EXPECT_NE(ReadFile(dir / "c"), data) << "another seed gives another file";
}

// Test names must be unique, and each key occurs twice, so the format is added as a suffix.
INSTANTIATE_TEST_SUITE_P(AllTypes, SampleGenerator, ::testing::ValuesIn(AllGeneratorCases()),
                         [](const ::testing::TestParamInfo<GeneratorCase>& p) {
                             return std::string(tovra::FileTypeTable[p.param.nFileType].pszKey) +
                                    (p.param.format == Format::Qx3 ? "_Qx3" : "_Qx2");
                         });

TEST(SampleGeneratorFiles, QxThreeFilesConvertToTheQxTwoFilesOfTheSameSeed)
{
    CTempDir dir;
    for (int i = 0; i < tovra::kFileTypeCount; ++i)
    {
        if (i == tovra::kFileTypeKet5)
        {
            continue; // its QX3 elements are gathered, not kept: no such twin
        }
        const tovra::FileTypeEntry& entry = tovra::FileTypeTable[i];
        std::string strError;
        ASSERT_TRUE(
            tovra::tools::WriteMemberFile(i, Format::Qx3, 4, 9, dir / entry.pszQx3Name, strError));
        ASSERT_TRUE(
            tovra::tools::WriteMemberFile(i, Format::Qx2, 4, 9, dir / entry.pszQx2Name, strError));
        // The name "out" serves every type in turn, so the comparison below also needs the
        // converter to replace the file of the type before.
        ASSERT_EQ(ConvertQx3ToQx2(-1, (dir / entry.pszQx3Name).c_str(), (dir / "out").c_str()), 1);
        EXPECT_EQ(ReadFile(dir / "out"), ReadFile(dir / entry.pszQx2Name)) << entry.pszKey;
    }
}

} // namespace
