// Layouts of the sei1 and sei2 files.
//
// sei1: bytes 0-73 keep their offsets; behind them QX3 rearranges the rest of the QX2 record and
// inserts two runs of new bytes. In QX3 order: the byte at QX2 747 (QX3 74), QX2 74-380 (QX3
// 75-381), QX2 755-2325 (QX3 382-1952), QX2 748-754 (QX3 1953-1959), 140 new bytes (QX3
// 1960-2099), QX2 381-746 (QX3 2100-2465), QX2 2334-2473 (QX3 2466-2605), 304 new bytes (QX3
// 2606-2909), QX2 2326-2333 (QX3 2910-2917) and QX2 2474-2755 (QX3 2918-3199), ending with the
// CR LF. The rows run in QX3 order, not in QX2 order. QX3 3200 bytes, QX2 2756.
//
// sei2: bytes 0-435 keep their offsets. QX2 has one byte at 436 that QX3 lacks, so the 35-byte
// field at QX2 437 stands at QX3 436; QX3 then inserts 127 bytes at 471, and the CR LF moves from
// QX2 472 to QX3 598. QX3 600 bytes, QX2 474.
//
// The bytes only one format has are neither read from the input nor written to the output, where
// they keep the driver's spaces.
#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"

namespace tovra
{
namespace
{

// clang-format off
constexpr FieldMap kSei1Fields[] = {
    {   0,    0,   20},
    {  20,   20,    2},
    {  22,   22,    1},
    {  23,   23,    1},
    {  24,   24,    1},
    {  25,   25,    1},
    {  26,   26,    3},
    {  29,   29,   30},
    {  59,   59,   14},
    {  73,   73,    1},
    {  74,  747,    1}, // the byte QX2 keeps at 747 stands right behind the first 74
    {  75,   74,    2}, // QX2 74-380 stand one place on
    {  77,   76,   18},
    {  95,   94,    2},
    {  97,   96,    2},
    {  99,   98,    1},
    { 100,   99,    1},
    { 101,  100,    5},
    { 106,  105,    2},
    { 108,  107,    1},
    { 109,  108,    5},
    { 114,  113,    2},
    { 116,  115,    4},
    { 120,  119,    4},
    { 124,  123,    1},
    { 125,  124,   53},
    { 178,  177,   53},
    { 231,  230,    2},
    { 233,  232,   53},
    { 286,  285,    2},
    { 288,  287,   63},
    { 351,  350,    9},
    { 360,  359,    1},
    { 361,  360,    5},
    { 366,  365,    2},
    { 368,  367,    2},
    { 370,  369,    8},
    { 378,  377,    1},
    { 379,  378,    1},
    { 380,  379,    1},
    { 381,  380,    1},
    { 382,  755,   20}, // then QX2 755-2325
    { 402,  775,   54},
    { 456,  829, 1017},
    {1473, 1846,  480},
    {1953,  748,    7}, // QX2 748-754; 140 new bytes follow at 1960
    {2100,  381,   24}, // then QX2 381-746
    {2124,  405,   40},
    {2164,  445,   30},
    {2194,  475,   42},
    {2236,  517,   98},
    {2334,  615,   84},
    {2418,  699,   48},
    {2466, 2334,  114}, // QX2 2334-2473; 304 new bytes follow at 2606
    {2580, 2448,   26},
    {2910, 2326,    8}, // then QX2 2326-2333
    {2918, 2474,  280}, // the rest of the QX2 record
    {3198, 2754,    2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kSei1Fields, kSei1Record.qx3, kSei1Record.qx2));
static_assert(CoveredBytes(kSei1Fields) == kSei1Record.qx2);

// clang-format off
constexpr FieldMap kSei2Fields[] = {
    {  0,   0,  20},
    { 20,  20,   2},
    { 22,  22,   1},
    { 23,  23,   2},
    { 25,  25,   2},
    { 27,  27,   7},
    { 34,  34,  30},
    { 64,  64,   2},
    { 66,  66,   1},
    { 67,  67,   2},
    { 69,  69,  40},
    {109, 109,  20},
    {129, 129,  20},
    {149, 149,   1},
    {150, 150,   3},
    {153, 153,   3},
    {156, 156,   3},
    {159, 159,   3},
    {162, 162,   5},
    {167, 167,  32},
    {199, 199,   8},
    {207, 207,   1},
    {208, 208,   2},
    {210, 210,   5},
    {215, 215,   1},
    {216, 216,   1},
    {217, 217,   5},
    {222, 222,  32},
    {254, 254,   8},
    {262, 262,   2},
    {264, 264,   1},
    {265, 265,   1},
    {266, 266,   1},
    {267, 267,   2},
    {269, 269,   5},
    {274, 274,   2},
    {276, 276,   2},
    {278, 278,   2},
    {280, 280,   1},
    {281, 281,   1},
    {282, 282,   4},
    {286, 286,   2},
    {288, 288,   1},
    {289, 289,   3},
    {292, 292,   3},
    {295, 295,   3},
    {298, 298,   8},
    {306, 306,   1},
    {307, 307, 117},
    {424, 424,   8},
    {432, 432,   4},
    {436, 437,  35}, // QX2 436 in front of it has no counterpart
    {598, 472,   2}, // CR LF, behind 127 new bytes at 471
};
// clang-format on
static_assert(FitsRecord(kSei2Fields, kSei2Record.qx3, kSei2Record.qx2));
static_assert(CoveredBytes(kSei2Fields) == kSei2Record.qx2 - 1, "all of QX2 but byte 436");

} // namespace

void ConvertSei1ToQx2(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kSei1Fields>(pOut, pIn);
}

void ConvertSei1ToQx3(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx3, kSei1Fields>(pOut, pIn);
}

void ConvertSei2ToQx2(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kSei2Fields>(pOut, pIn);
}

void ConvertSei2ToQx3(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx3, kSei2Fields>(pOut, pIn);
}

FieldTable Sei1Fields()
{
    return AsFieldTable(kSei1Fields);
}

FieldTable Sei2Fields()
{
    return AsFieldTable(kSei2Fields);
}

} // namespace tovra
