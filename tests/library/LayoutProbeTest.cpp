// Every offset of every layout, through the exports.
//
// A probe record holds in each byte a symbol that tells where the byte came from: over the two
// probe lines of a file, byte i carries the two base-252 digits of i, one per line, in symbols that
// are never NUL, CR, LF or a space. The expected output is built here from the block tables of
// each type (where each run of bytes of one format stands in the other), written out below as data
// and independent of the library's field tables; a byte of the output that no block fills must be
// the driver's space. One comparison per case therefore proves every offset of the layout, and the
// second line proves that the spaces hold for every line, not only for the first.
#include "tovra/test/TestSupport.h"

#include "tovra/libTovra.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using CTempDir = tovra::test::CTempFolder;
using tovra::test::ReadFile;
using tovra::test::WriteFile;

// A run of bytes in both formats: QX3 bytes qx3First to qx3Last stand at QX2 qx2First onward.
struct Block
{
    std::uint32_t qx3First, qx3Last, qx2First;
};

struct LayoutCase
{
    const char* pszKey;
    int nFileType;
    std::uint32_t nQx3Length, nQx2Length;
    std::vector<Block> blocks;
};

// The layouts as blocks in QX3 order. A type whose fields keep their offsets is one block.
const std::vector<LayoutCase>& Layouts()
{
    // clang-format off
    static const std::vector<LayoutCase> layouts = {
        {"kis",   0, 1729, 1729, {{0, 1728, 0}}},
        {"kyu",   1, 1248, 1248, {{0, 1247, 0}}},
        {"ket",   3,  839,  839, {{0,  838, 0}}},
        {"syu",   4, 2010, 2010, {{0, 2009, 0}}},
        {"den1",  5,  848,  779, {{  0,  72,   0},
                                  { 73,  73, 357},
                                  { 74, 349,  73},
                                  {418, 425, 349},
                                  {426, 564, 358},
                                  {566, 847, 497}}},
        {"den2",  6, 1000,  743, {{  0, 254,   0},
                                  {256, 693, 255},
                                  {727, 741, 693},
                                  {855, 887, 708},
                                  {998, 999, 741}}},
        {"sei1",  7, 3200, 2756, {{   0,   73,    0},
                                  {  74,   74,  747},
                                  {  75,  381,   74},
                                  { 382, 1952,  755},
                                  {1953, 1959,  748},
                                  {2100, 2465,  381},
                                  {2466, 2605, 2334},
                                  {2910, 2917, 2326},
                                  {2918, 3199, 2474}}},
        {"sei2",  8,  600,  474, {{  0, 435,   0},
                                  {436, 470, 437},
                                  {598, 599, 472}}},
        {"ods",   9, 1504, 1504, {{  0,   72,   0},
                                  { 73,   73, 121},
                                  { 74,  121,  73},
                                  {122, 1503, 122}}},
        {"kod",  10, 1504, 1504, {{  0,   72,   0},
                                  { 73,   73, 121},
                                  { 74,  121,  73},
                                  {122, 1503, 122}}},
        {"com1", 11, 3010, 2050, {{   0, 2010,    0},
                                  {2971, 3009, 2011}}},
        {"tok1", 12, 2002, 2002, {{0, 2001, 0}}},
        {"tok2", 13,  743,  743, {{0,  742, 0}}},
        {"uma",  14, 5166, 5166, {{0, 5165, 0}}},
    };
    // clang-format on
    return layouts;
}

// 252 symbols: every byte value but NUL, LF, CR and space.
std::vector<char> Symbols()
{
    std::vector<char> symbols;
    for (int c = 1; c < 256; ++c)
    {
        if (c != '\n' && c != '\r' && c != ' ')
        {
            symbols.push_back(static_cast<char>(static_cast<unsigned char>(c)));
        }
    }
    return symbols;
}

// Probe line nDigit (0 or 1) of a record of nLength bytes, ended by CR LF.
std::string ProbeLine(std::uint32_t nLength, int nDigit)
{
    static const std::vector<char> symbols = Symbols();
    const std::size_t nBase                = symbols.size();
    std::string line(nLength, '?');
    for (std::uint32_t i = 0; i < nLength; ++i)
    {
        const std::size_t nValue = nDigit == 0 ? i % nBase : (i / nBase) % nBase;
        line[i]                  = symbols[nValue];
    }
    line[nLength - 2] = '\r';
    line[nLength - 1] = '\n';
    return line;
}

std::string ProbeFile(std::uint32_t nLength)
{
    return ProbeLine(nLength, 0) + ProbeLine(nLength, 1);
}

// The line the blocks make of an input line; bytes no block fills are spaces.
std::string ExpectedLine(const LayoutCase& layout, bool bToQx2, const std::string& input)
{
    std::string out(bToQx2 ? layout.nQx2Length : layout.nQx3Length, ' ');
    for (const Block& block : layout.blocks)
    {
        const std::uint32_t nCount = block.qx3Last - block.qx3First + 1;
        for (std::uint32_t i = 0; i < nCount; ++i)
        {
            if (bToQx2)
            {
                out[block.qx2First + i] = input[block.qx3First + i];
            }
            else
            {
                out[block.qx3First + i] = input[block.qx2First + i];
            }
        }
    }
    return out;
}

std::string ExpectedFile(const LayoutCase& layout, bool bToQx2)
{
    const std::uint32_t nIn = bToQx2 ? layout.nQx3Length : layout.nQx2Length;
    return ExpectedLine(layout, bToQx2, ProbeLine(nIn, 0)) +
           ExpectedLine(layout, bToQx2, ProbeLine(nIn, 1));
}

struct ProbeCase
{
    std::size_t nLayout;
    bool bToQx2;
};

void PrintTo(const ProbeCase& c, std::ostream* pOut)
{
    *pOut << Layouts()[c.nLayout].pszKey << (c.bToQx2 ? " to QX2" : " to QX3");
}

class LayoutProbe : public ::testing::TestWithParam<ProbeCase>
{
  protected:
    const LayoutCase& Layout() const { return Layouts()[GetParam().nLayout]; }
    CTempDir m_dir;
};

std::string ProbeName(const ::testing::TestParamInfo<ProbeCase>& info)
{
    return std::string(Layouts()[info.param.nLayout].pszKey) +
           (info.param.bToQx2 ? "_ToQx2" : "_ToQx3");
}

std::vector<ProbeCase> AllProbeCases()
{
    std::vector<ProbeCase> cases;
    for (std::size_t i = 0; i < Layouts().size(); ++i)
    {
        cases.push_back({i, true});
        cases.push_back({i, false});
    }
    return cases;
}

// The type is found from the input's member name (index -1).
TEST_P(LayoutProbe, EveryByteLandsWhereTheLayoutSays)
{
    const LayoutCase& layout = Layout();
    const std::string strKey = layout.pszKey;
    const std::string strQx3 = m_dir / ("vyn_" + strKey + ".qx3");
    const std::string strQx2 = m_dir / ("vyn_" + strKey + ".qx2");
    if (GetParam().bToQx2)
    {
        WriteFile(strQx3, ProbeFile(layout.nQx3Length));
        ASSERT_EQ(ConvertQx3ToQx2(-1, strQx3.c_str(), strQx2.c_str()), 1);
        EXPECT_EQ(ReadFile(strQx2), ExpectedFile(layout, true));
    }
    else
    {
        WriteFile(strQx2, ProbeFile(layout.nQx2Length));
        ASSERT_EQ(ConvertQx2ToQx3(-1, strQx3.c_str(), strQx2.c_str()), 1);
        EXPECT_EQ(ReadFile(strQx3), ExpectedFile(layout, false));
    }
}

// Out and back: every byte of the starting format that has a counterpart comes back; the bytes
// only the starting format has come back as spaces.
TEST_P(LayoutProbe, RoundTripKeepsEveryByteWithACounterpart)
{
    const LayoutCase& layout = Layout();
    const bool bStartQx3     = GetParam().bToQx2;
    const std::string strA   = m_dir / "a";
    const std::string strB   = m_dir / "b";
    const std::uint32_t nIn  = bStartQx3 ? layout.nQx3Length : layout.nQx2Length;
    const std::string probe  = ProbeFile(nIn);
    WriteFile(strA, probe);

    std::string expected(probe.size(), ' ');
    for (std::size_t nLine = 0; nLine < 2; ++nLine)
    {
        for (const Block& block : layout.blocks)
        {
            const std::uint32_t nFirst = bStartQx3 ? block.qx3First : block.qx2First;
            for (std::uint32_t i = 0; i <= block.qx3Last - block.qx3First; ++i)
            {
                expected[nLine * nIn + nFirst + i] = probe[nLine * nIn + nFirst + i];
            }
        }
    }

    const int nType = layout.nFileType;
    if (bStartQx3)
    {
        ASSERT_EQ(ConvertQx3ToQx2(nType, strA.c_str(), strB.c_str()), 1);
        ASSERT_EQ(ConvertQx2ToQx3(nType, strA.c_str(), strB.c_str()), 1);
    }
    else
    {
        ASSERT_EQ(ConvertQx2ToQx3(nType, strB.c_str(), strA.c_str()), 1);
        ASSERT_EQ(ConvertQx3ToQx2(nType, strB.c_str(), strA.c_str()), 1);
    }
    EXPECT_EQ(ReadFile(strA), expected);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, LayoutProbe, ::testing::ValuesIn(AllProbeCases()), ProbeName);

// kod goes through the ods converters: the same content gives the same output in both directions.
TEST(KodLayout, ConvertsExactlyAsOds)
{
    CTempDir dir;
    std::string content = ProbeFile(1504);
    content += ProbeLine(1504, 1).substr(0, 700) + "\r\n"; // a short line too
    WriteFile(dir / "in", content);
    for (int bToQx2 = 0; bToQx2 < 2; ++bToQx2)
    {
        const std::string strOds = dir / "ods";
        const std::string strKod = dir / "kod";
        const std::string strIn  = dir / "in";
        if (bToQx2 != 0)
        {
            ASSERT_EQ(ConvertQx3ToQx2(9, strIn.c_str(), strOds.c_str()), 1);
            ASSERT_EQ(ConvertQx3ToQx2(10, strIn.c_str(), strKod.c_str()), 1);
        }
        else
        {
            ASSERT_EQ(ConvertQx2ToQx3(9, strOds.c_str(), strIn.c_str()), 1);
            ASSERT_EQ(ConvertQx2ToQx3(10, strKod.c_str(), strIn.c_str()), 1);
        }
        EXPECT_EQ(ReadFile(strOds), ReadFile(strKod)) << (bToQx2 != 0 ? "to QX2" : "to QX3");
    }
}

// ket5, QX3 to QX2, written out from its steps: two fixed fields, group A (two elements, each a
// space and six runs), group B (twelve elements, each a space, a 7-byte run and one of two 34-byte
// runs), the line end. QX2 709-836 stay the driver's spaces.
struct Ket5Run
{
    std::uint32_t qx3, qx2, length;
};
// clang-format off
const Ket5Run kGroupARuns[] = {{50, 38, 7},   {57, 45, 34},  {97, 79, 34},
                               {137, 113, 4}, {141, 117, 2}, {143, 119, 2}};
// clang-format on

std::string ExpectedKet5Line(const std::string& in)
{
    std::string out(839, ' ');
    auto copy = [&](std::uint32_t nFrom, std::uint32_t nTo, std::uint32_t nLength) {
        out.replace(nTo, nLength, in, nFrom, nLength);
    };
    copy(0, 0, 7);
    copy(7, 7, 30);
    for (std::uint32_t k = 0; k < 2; ++k)
    {
        out[37 + 84 * k] = ' ';
        for (const Ket5Run& run : kGroupARuns)
        {
            copy(run.qx3 + 98 * k, run.qx2 + 84 * k, run.length);
        }
    }
    for (std::uint32_t j = 0; j < 12; ++j)
    {
        out[205 + 42 * j] = ' ';
        copy(246 + 98 * j, 206 + 42 * j, 7);
        const std::uint32_t nRun = in[253 + 98 * j] == ' ' ? 293 + 98 * j : 253 + 98 * j;
        copy(nRun, 213 + 42 * j, 34);
    }
    copy(4000, 837, 2);
    return out;
}

struct Ket5Case
{
    const char* pszName;
    // Which group B elements get a space at the first byte of their first run.
    std::vector<std::uint32_t> blankFirstRuns;
    // Whether the QX3 bytes that are never read hold spaces instead of the probe.
    bool bBlankUnread;
};

void PrintTo(const Ket5Case& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class Ket5Probe : public ::testing::TestWithParam<Ket5Case>
{
};

TEST_P(Ket5Probe, GathersTheElementsAndTestsOneByte)
{
    CTempDir dir;
    std::string content;
    std::string expected;
    for (int nDigit = 0; nDigit < 2; ++nDigit)
    {
        std::string line = ProbeLine(4002, nDigit);
        for (std::uint32_t j : GetParam().blankFirstRuns)
        {
            line[253 + 98 * j] = ' ';
        }
        if (GetParam().bBlankUnread)
        {
            line.replace(37, 13, 13, ' ');
            line.replace(1422, 2578, 2578, ' ');
        }
        content += line;
        expected += ExpectedKet5Line(line);
    }
    // The expectation itself: spaces at the first byte of every element and in 709-836.
    for (std::uint32_t nSpace :
         {37u, 121u, 205u, 247u, 289u, 331u, 373u, 415u, 457u, 499u, 541u, 583u, 625u, 667u})
    {
        ASSERT_EQ(expected[nSpace], ' ');
    }
    ASSERT_EQ(expected.substr(709, 128), std::string(128, ' '));

    const std::string strQx3 = dir / "vyn_ket5.qx3";
    const std::string strQx2 = dir / "vyn_ket5.qx2";
    WriteFile(strQx3, content);
    ASSERT_EQ(ConvertQx3ToQx2(-1, strQx3.c_str(), strQx2.c_str()), 1);
    EXPECT_EQ(ReadFile(strQx2), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Ket5Probe,
    ::testing::Values(Ket5Case{"FirstRuns", {}, false},
                      Ket5Case{"SecondRuns", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},
                      Ket5Case{"MixedRuns", {0, 3, 4, 11}, false},
                      Ket5Case{"UnreadBytesAsSpaces", {1, 5}, true}),
    [](const ::testing::TestParamInfo<Ket5Case>& p) { return p.param.pszName; });
// clang-format on

// The second run is taken as it is, even all spaces; the first run's other bytes are not looked at.
TEST(Ket5Layout, SecondRunIsTakenUnchangedEvenWhenBlank)
{
    CTempDir dir;
    std::string line = ProbeLine(4002, 0);
    line[253]        = ' ';              // element 2 (group B, j = 0): first run starts blank
    line.replace(293, 34, 34, ' ');      // and its second run is all spaces
    line.replace(253 + 98, 1, 1, 'x');   // j = 1: first run starts with a character
    line.replace(254 + 98, 33, 33, ' '); // and is blank behind it
    const std::string strQx3 = dir / "vyn_ket5.qx3";
    const std::string strQx2 = dir / "vyn_ket5.qx2";
    WriteFile(strQx3, line);
    ASSERT_EQ(ConvertQx3ToQx2(-1, strQx3.c_str(), strQx2.c_str()), 1);
    const std::string out = ReadFile(strQx2);
    ASSERT_EQ(out.size(), 839u);
    EXPECT_EQ(out.substr(213, 34), std::string(34, ' '));
    EXPECT_EQ(out.substr(255, 34), "x" + std::string(33, ' '));
}

} // namespace
