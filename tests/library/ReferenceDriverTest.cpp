// The line driver against a plain reference: fgets into a 131072-byte buffer, the converter,
// CutAfterNewline, fputs, with the output buffer filled with spaces once. The driver reads and
// writes in blocks of its own and builds full-length records straight in its write block; for any
// mix of lines it must write exactly the bytes of the reference.
#include "tovra/test/TestSupport.h"

#include "ConverterTable.h"
#include "LineDriver.h"
#include "tovra/filetypes/FileTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using tovra::Direction;
using CTempDir = tovra::test::CTempFolder;
using tovra::test::ReadFile;
using tovra::test::WriteFile;

std::string ReferenceConvert(tovra::RecordConverter convert, const std::string& strIn)
{
    constexpr std::size_t kSize = 131072;
    std::unique_ptr<char[]> pIn(new char[kSize]());
    std::unique_ptr<char[]> pOut(new char[kSize + 1]);
    std::memset(pOut.get(), ' ', kSize);
    pOut[kSize]        = '\0';
    std::FILE* pInFile = std::fopen(strIn.c_str(), "rb");
    std::string strOut;
    while (std::fgets(pIn.get(), static_cast<int>(kSize), pInFile) != nullptr)
    {
        convert(pOut.get(), pIn.get());
        tovra::CutAfterNewline(pOut.get(), kSize, '\n');
        strOut += pOut.get(); // fputs: up to the first NUL
    }
    std::fclose(pInFile);
    return strOut;
}

class CLines
{
  public:
    explicit CLines(std::uint64_t nSeed) : m_nState(nSeed) {}

    // A record line of the length: printable bytes, Shift-JIS-like high bytes, spaces, CR LF.
    std::string Record(std::size_t nLength)
    {
        std::string line(nLength, ' ');
        for (std::size_t i = 0; i + 2 < nLength; ++i)
        {
            const std::uint32_t n = Next() % 100;
            line[i]               = n < 10   ? ' '
                                    : n < 20 ? static_cast<char>(0x81 + Next() % 60)
                                             : static_cast<char>('!' + Next() % 90);
        }
        line[nLength - 2] = '\r';
        line[nLength - 1] = '\n';
        return line;
    }
    std::size_t Below(std::size_t n) { return Next() % n; }

  private:
    std::uint32_t Next()
    {
        m_nState = m_nState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(m_nState >> 33);
    }
    std::uint64_t m_nState;
};

struct Mix
{
    const char* pszName;
    // Builds the input from full records of nLength bytes.
    std::string (*build)(CLines& lines, std::size_t nLength);
};

std::string FullRecords(CLines& lines, std::size_t nLength)
{
    std::string s;
    for (int i = 0; i < 300; ++i)
    {
        s += lines.Record(nLength);
    }
    return s;
}

std::string DamagedLines(CLines& lines, std::size_t nLength)
{
    std::string s;
    for (int i = 0; i < 400; ++i)
    {
        std::string line = lines.Record(nLength);
        switch (lines.Below(9))
        {
        case 0: // a NUL inside
            line[lines.Below(nLength - 2)] = '\0';
            break;
        case 1: // an LF inside: two short lines
            line[lines.Below(nLength - 2)] = '\n';
            break;
        case 2: // short
            line = line.substr(0, lines.Below(nLength - 2)) + "\r\n";
            break;
        case 3: // long
            line = line.substr(0, nLength - 2) + lines.Record(lines.Below(300) + 3);
            break;
        case 4: // no CR
            line.erase(nLength - 2, 1);
            break;
        default:
            break;
        }
        s += line;
    }
    return s;
}

std::string HugeLinesAndTail(CLines& lines, std::size_t nLength)
{
    std::string s = FullRecords(lines, nLength).substr(0, 40 * nLength);
    s += std::string(200000, 'H') + "\r\n";
    s += FullRecords(lines, nLength).substr(0, 500 * nLength);
    s += std::string(131071, 'P'); // exactly one piece, then its LF alone
    s += "\n";
    s += lines.Record(nLength);
    s += lines.Record(nLength).substr(0, nLength - 2); // last line without CR LF
    return s;
}

// Damaged lines among full records over several read blocks of the driver (1 MiB each), so
// that lines of every kind meet the ends of the blocks.
std::string DamagedLinesOverBlocks(CLines& lines, std::size_t nLength)
{
    std::string s;
    while (s.size() < (std::size_t{5} << 19))
    {
        s += DamagedLines(lines, nLength);
        s += FullRecords(lines, nLength);
    }
    return s;
}

// Full records with, at each multiple of 1 MiB in the file (where the driver's reads end), a
// short line that runs across it, a short line that ends right at it, and a full record with a
// NUL byte right at it; a short line after a full one takes that record's bytes behind its end.
std::string ShortLinesAcrossBlockEnds(CLines& lines, std::size_t nLength)
{
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::string s;
    for (std::size_t k = 1; k <= 6; ++k)
    {
        const std::size_t nBoundary = k * kBlock;
        while (nBoundary - s.size() >= 2 * nLength)
        {
            s += lines.Record(nLength);
        }
        s += lines.Record(nLength);
        const std::size_t nLeft = nBoundary - s.size(); // 1 to nLength
        std::string line        = lines.Record(nLength);
        switch (k % 3)
        {
        case 1: // starts in front of the boundary, ends behind it
            line = line.substr(0, std::min(nLeft + 5, nLength - 3)) + "\r\n";
            break;
        case 2: // its LF is the last byte in front of the boundary
            line = nLeft >= 2 ? line.substr(0, nLeft - 2) + "\r\n" : std::string("\n");
            break;
        default: // a full record with a NUL at the boundary
            line[std::min(nLeft, nLength - 3)] = '\0';
            break;
        }
        s += line;
        s += lines.Record(nLength);
    }
    return s;
}

const Mix kMixes[] = {
    {              "FullRecords",               FullRecords},
    {             "DamagedLines",              DamagedLines},
    {         "HugeLinesAndTail",          HugeLinesAndTail},
    {   "DamagedLinesOverBlocks",    DamagedLinesOverBlocks},
    {"ShortLinesAcrossBlockEnds", ShortLinesAcrossBlockEnds},
};

struct DriverCase
{
    int nFileType;
    bool bToQx2;
    std::size_t nMix;
};

void PrintTo(const DriverCase& c, std::ostream* pOut)
{
    *pOut << tovra::FileTypeTable[c.nFileType].pszKey << (c.bToQx2 ? " to QX2 " : " to QX3 ")
          << kMixes[c.nMix].pszName;
}

std::vector<DriverCase> AllDriverCases()
{
    std::vector<DriverCase> cases;
    for (int nType = 0; nType < tovra::kFileTypeCount; ++nType)
    {
        for (bool bToQx2 : {true, false})
        {
            if (nType == tovra::kFileTypeKet5 && !bToQx2)
            {
                continue;
            }
            for (std::size_t nMix = 0; nMix < std::size(kMixes); ++nMix)
            {
                cases.push_back({nType, bToQx2, nMix});
            }
        }
    }
    return cases;
}

class ReferenceDriver : public ::testing::TestWithParam<DriverCase>
{
};

TEST_P(ReferenceDriver, WritesTheBytesOfFgetsAndFputs)
{
    const DriverCase& c         = GetParam();
    const Direction direction   = c.bToQx2 ? Direction::ToQx2 : Direction::ToQx3;
    const tovra::RecordLength r = tovra::GetRecordLength(c.nFileType);
    CLines lines(static_cast<std::uint64_t>(c.nFileType) * 10 + c.nMix + (c.bToQx2 ? 100 : 0));
    CTempDir dir;
    WriteFile(dir / "in", kMixes[c.nMix].build(lines, c.bToQx2 ? r.qx3 : r.qx2));

    const auto result = tovra::convert::ConvertFile(c.nFileType, direction, (dir / "in").c_str(),
                                                    (dir / "out").c_str());
    ASSERT_EQ(result.status, tovra::convert::Status::Completed);
    const std::string expected =
        ReferenceConvert(tovra::GetRecordConverter(direction, c.nFileType), dir / "in");
    const std::string actual = ReadFile(dir / "out");
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected)
        << "first difference at byte "
        << std::mismatch(actual.begin(), actual.end(), expected.begin()).first - actual.begin();
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ReferenceDriver, ::testing::ValuesIn(AllDriverCases()),
                         [](const ::testing::TestParamInfo<DriverCase>& p) {
                             return std::string(tovra::FileTypeTable[p.param.nFileType].pszKey) +
                                    (p.param.bToQx2 ? "_ToQx2_" : "_ToQx3_") +
                                    kMixes[p.param.nMix].pszName;
                         });

} // namespace
