// Layouts of the den1 and den2 files.
//
// den1: the byte that QX2 keeps at 357 stands in QX3 right behind the first 73 bytes, so QX2 73-348
// stand one place on at 74-349. QX3 then inserts 68 bytes at 350; the 8-byte field at QX2 349
// follows at 418 and the 139-byte field at QX2 358 at 426. QX3 inserts one more byte at 565, and
// the rest, QX2 497-778, stands 69 places on at 566-847. QX3 848 bytes, QX2 779.
//
// den2: QX2 0-254 keep their offsets. QX3 inserts 1 byte at 255 (QX2 255-692 follow at 256-693),
// 33 bytes at 694 (QX2 693-707 follow at 727-741), 113 bytes at 742 (the 33-byte field at QX2 708
// follows at 855) and 110 bytes at 888, and the CR LF moves from QX2 741 to QX3 998. QX3 1000
// bytes, QX2 743.
//
// The bytes only QX3 has are neither read going to QX2 nor written going to QX3, where they keep
// the driver's spaces.
#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"

namespace tovra
{
namespace
{

// clang-format off
constexpr FieldMap kDen1Fields[] = {
    {  0,   0,  20},
    { 20,  20,   2},
    { 22,  22,   1},
    { 23,  23,   1},
    { 24,  24,   1},
    { 25,  25,   3},
    { 28,  28,  30},
    { 58,  58,  14},
    { 72,  72,   1},
    { 73, 357,   1}, // QX2 357 stands behind the first 73 bytes
    { 74,  73,   2}, // QX2 73-348 stand one place on
    { 76,  75,  18},
    { 94,  93,   2},
    { 96,  95,   2},
    { 98,  97,   1},
    { 99,  98,   1},
    {100,  99,   5},
    {105, 104,   4},
    {109, 108,   4},
    {113, 112,   1},
    {114, 113,  53},
    {167, 166,  53},
    {220, 219,   2},
    {222, 221,  53},
    {275, 274,   2},
    {277, 276,  45},
    {322, 321,   9},
    {331, 330,   1},
    {332, 331,   5},
    {337, 336,   2},
    {339, 338,   2},
    {341, 340,   8},
    {349, 348,   1}, // 68 new bytes follow at 350
    {418, 349,   8}, // QX2 357, in front of the next one, moved to 73
    {426, 358, 139},
    {566, 497, 280}, // behind 1 new byte at 565
    {846, 777,   2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kDen1Fields, kDen1Record.qx3, kDen1Record.qx2));
static_assert(CoveredBytes(kDen1Fields) == kDen1Record.qx2);

// clang-format off
constexpr FieldMap kDen2Fields[] = {
    {  0,   0,  20},
    { 20,  20,   2},
    { 22,  22,   1},
    { 23,  23,   2},
    { 25,  25,   7},
    { 32,  32,  30},
    { 62,  62,   2},
    { 64,  64,   1},
    { 65,  65,   2},
    { 67,  67,  40},
    {107, 107,  20},
    {127, 127,  20},
    {147, 147,   1},
    {148, 148,   3},
    {151, 151,   5},
    {156, 156,  32},
    {188, 188,   8},
    {196, 196,   1},
    {197, 197,   2},
    {199, 199,   5},
    {204, 204,   1},
    {205, 205,   1},
    {206, 206,   5},
    {211, 211,  32},
    {243, 243,   8},
    {251, 251,   2},
    {253, 253,   1},
    {254, 254,   1},
    {256, 255, 351}, // behind 1 new byte at 255
    {607, 606,   1},
    {608, 607,  86},
    {727, 693,   8}, // behind 33 new bytes at 694
    {735, 701,   4},
    {739, 705,   3},
    {855, 708,  33}, // behind 113 new bytes at 742
    {998, 741,   2}, // CR LF, behind 110 new bytes at 888
};
// clang-format on
static_assert(FitsRecord(kDen2Fields, kDen2Record.qx3, kDen2Record.qx2));
static_assert(CoveredBytes(kDen2Fields) == kDen2Record.qx2);

} // namespace

void ConvertDen1ToQx2(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kDen1Fields>(pOut, pIn);
}

void ConvertDen1ToQx3(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx3, kDen1Fields>(pOut, pIn);
}

void ConvertDen2ToQx2(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kDen2Fields>(pOut, pIn);
}

void ConvertDen2ToQx3(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx3, kDen2Fields>(pOut, pIn);
}

FieldTable Den1Fields()
{
    return AsFieldTable(kDen1Fields);
}

FieldTable Den2Fields()
{
    return AsFieldTable(kDen2Fields);
}

} // namespace tovra
