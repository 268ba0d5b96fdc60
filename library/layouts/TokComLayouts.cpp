// Layouts of the tok1, tok2 and com1 files.
//
// tok1 and tok2 keep every field at the same offset in both formats, so one routine converts
// either way. com1: bytes 0-2010 keep their offsets; QX3 inserts 960 bytes at 2011, right behind
// the two 960-byte fields, and the rest, QX2 2011-2049, stands 960 places on at 2971-3009. QX3 3010
// bytes, QX2 2050. The 960 bytes only QX3 has are neither read going to QX2 nor written going to
// QX3, where they keep the driver's spaces.
#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"

namespace tovra
{
namespace
{

// clang-format off
constexpr FieldMap kTok1Fields[] = {
    {   0,    0,   20},
    {  20,   20,    2},
    {  22,   22,    1},
    {  23,   23,    1},
    {  24,   24,    1},
    {  25,   25,    3},
    {  28,   28,   30},
    {  58,   58,   14},
    {  72,   72,    1},
    {  73,   73,    2},
    {  75,   75,   18},
    {  93,   93,    2},
    {  95,   95,    2},
    {  97,   97,    1},
    {  98,   98,    1},
    {  99,   99,    5},
    { 104,  104,    4},
    { 108,  108,    4},
    { 112,  112,    1},
    { 113,  113,   53},
    { 166,  166,   53},
    { 219,  219,    2},
    { 221,  221,   53},
    { 274,  274,    2},
    { 276,  276,   45},
    { 321,  321,    9},
    { 330,  330,    1},
    { 331,  331,    5},
    { 336,  336,    2},
    { 338,  338,    2},
    { 340,  340,    8},
    { 348,  348,    1},
    { 349,  349,    8},
    { 357,  357,    3},
    { 360,  360,  140},
    { 500,  500, 1500},
    {2000, 2000,    2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kTok1Fields, kTok1Record.qx3, kTok1Record.qx2));
static_assert(CoveredBytes(kTok1Fields) == kTok1Record.qx2);

// clang-format off
constexpr FieldMap kTok2Fields[] = {
    {  0,   0,  20},
    { 20,  20,   2},
    { 22,  22,   3},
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
    {255, 255, 351},
    {606, 606,   1},
    {607, 607,  86},
    {693, 693,   8},
    {701, 701,   4},
    {705, 705,   3},
    {708, 708,  33},
    {741, 741,   2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kTok2Fields, kTok2Record.qx3, kTok2Record.qx2));
static_assert(CoveredBytes(kTok2Fields) == kTok2Record.qx2);

// clang-format off
constexpr FieldMap kCom1Fields[] = {
    {   0,    0,  20},
    {  20,   20,   7},
    {  27,   27,  18},
    {  45,   45,  18},
    {  63,   63,   4},
    {  67,   67,   2},
    {  69,   69,   1},
    {  70,   70,   2},
    {  72,   72,   2},
    {  74,   74,   2},
    {  76,   76,   2},
    {  78,   78,   5},
    {  83,   83,   8},
    {  91,   91, 960},
    {1051, 1051, 960},
    {2971, 2011,  29}, // behind 960 new bytes at 2011
    {3000, 2040,   8},
    {3008, 2048,   2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kCom1Fields, kCom1Record.qx3, kCom1Record.qx2));
static_assert(CoveredBytes(kCom1Fields) == kCom1Record.qx2);

} // namespace

void ConvertTok1(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kTok1Fields>(pOut, pIn);
}

void ConvertTok2(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kTok2Fields>(pOut, pIn);
}

void ConvertCom1ToQx2(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kCom1Fields>(pOut, pIn);
}

void ConvertCom1ToQx3(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx3, kCom1Fields>(pOut, pIn);
}

FieldTable Tok1Fields()
{
    return AsFieldTable(kTok1Fields);
}

FieldTable Tok2Fields()
{
    return AsFieldTable(kTok2Fields);
}

FieldTable Com1Fields()
{
    return AsFieldTable(kCom1Fields);
}

} // namespace tovra
