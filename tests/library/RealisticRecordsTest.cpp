// The realistic generator: whole records ended by CR LF with nothing of NUL, CR or LF in front,
// the same data for the same seed, QX3 files that convert to the QX2 files of the same seed, and
// records that repeat much of the one before (what makes them realistic for the archiver).
#include "tovra/test/TestSupport.h"

#include "gen/RealisticRecords.h"
#include "gen/SampleGenerator.h"
#include "tovra/filetypes/FileTypes.h"
#include "tovra/libTovra.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using tovra::Format;
using CTempDir = tovra::test::CTempFolder;
using tovra::test::ReadFile;

class RealisticRecords : public ::testing::TestWithParam<int>
{
};

TEST_P(RealisticRecords, AreWholeRecordsMuchLikeTheOneBefore)
{
    const int nFileType = GetParam();
    for (const Format format : {Format::Qx2, Format::Qx3})
    {
        SCOPED_TRACE(format == Format::Qx3 ? "QX3" : "QX2");
        CTempDir dir;
        std::string strError;
        ASSERT_TRUE(
            tovra::tools::WriteRealisticMemberFile(nFileType, format, 50, 5, dir / "a", strError))
            << strError;
        ASSERT_TRUE(
            tovra::tools::WriteRealisticMemberFile(nFileType, format, 50, 5, dir / "b", strError));
        const std::string data    = ReadFile(dir / "a");
        const std::size_t nLength = tovra::tools::RecordLengthOf(nFileType, format);
        ASSERT_EQ(data.size(), 50 * nLength);
        std::size_t nSame = 0;
        for (std::size_t nRecord = 0; nRecord < 50; ++nRecord)
        {
            const std::string line = data.substr(nRecord * nLength, nLength);
            EXPECT_EQ(line.substr(nLength - 2), "\r\n") << "record " << nRecord;
            EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), nLength - 2)
                << "record " << nRecord;
            if (nRecord != 0)
            {
                for (std::size_t i = 0; i < nLength; ++i)
                {
                    nSame += line[i] == data[(nRecord - 1) * nLength + i] ? 1U : 0U;
                }
            }
        }
        EXPECT_EQ(ReadFile(dir / "b"), data) << "the same seed gives the same file";
        if (!(nFileType == tovra::kFileTypeKet5 && format == Format::Qx3))
        {
            // Most bytes stand where they stood in the record before.
            EXPECT_GT(nSame, 49 * nLength / 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, RealisticRecords, ::testing::Range(0, tovra::kFileTypeCount),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(tovra::FileTypeTable[p.param].pszKey);
                         });

TEST(RealisticRecordFiles, QxThreeFilesConvertToTheQxTwoFilesOfTheSameSeed)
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
        ASSERT_TRUE(tovra::tools::WriteRealisticMemberFile(i, Format::Qx3, 30, 9,
                                                           dir / entry.pszQx3Name, strError));
        ASSERT_TRUE(tovra::tools::WriteRealisticMemberFile(i, Format::Qx2, 30, 9,
                                                           dir / entry.pszQx2Name, strError));
        ASSERT_EQ(ConvertQx3ToQx2(-1, (dir / entry.pszQx3Name).c_str(), (dir / "out").c_str()), 1);
        EXPECT_EQ(ReadFile(dir / "out"), ReadFile(dir / entry.pszQx2Name)) << entry.pszKey;
    }
}

} // namespace
