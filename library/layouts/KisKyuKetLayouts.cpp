// Layouts of the kis, kyu, ket and ket5 files.
//
// kis, kyu and ket keep every field at the same offset in both formats; their records have the same
// length in QX3 and QX2 and every byte belongs to a field, so one routine converts either way.
//
// ket5 is the odd one. Its QX3 record (4002 bytes) holds, behind two fixed fields, 14 elements of
// 98 bytes starting at 50; its QX2 record has the 839-byte outline of ket. The converter to QX2
// gathers QX3 elements 0 and 1 into two 84-byte elements at 37 (group A) and QX3 elements 2 to 13
// into twelve 42-byte elements at 205 (group B), each behind a leading space. A group B element
// takes the first of its two 34-byte runs unless that run starts with a space, in which case it
// takes the second one as it is. QX2 bytes 709-836 are not written; QX3 bytes 37-49 and 1422-3999
// are never read. There is no converter from QX2 to QX3 for ket5.
#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"

namespace tovra
{
namespace
{

// clang-format off
constexpr FieldMap kKisFields[] = {
    {   0,    0,    5},
    {   5,    5,   32},
    {  37,   37,    8},
    {  45,   45,   48},
    {  93,   93,    8},
    { 101,  101,    4},
    { 105,  105,    1},
    { 106,  106,    2},
    { 108,  108,    1},
    { 109,  109,    1},
    { 110,  110,    5},
    { 115,  115,   32},
    { 147,  147,    8},
    { 155,  155,    2},
    { 157,  157,    1},
    { 158,  158,    1},
    { 159,  159,    8},
    { 167,  167,   40},
    { 207,  207,   20},
    { 227,  227,   20},
    { 247,  247, 1480}, // the long text block
    {1727, 1727,    2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kKisFields, kKisRecord.qx3, kKisRecord.qx2));
static_assert(CoveredBytes(kKisFields) == kKisRecord.qx2);

// clang-format off
constexpr FieldMap kKyuFields[] = {
    {   0,    0,    5},
    {   5,    5,   32},
    {  37,   37,    8},
    {  45,   45,   48},
    {  93,   93,    8},
    { 101,  101,    4},
    { 105,  105,    1},
    { 106,  106,    2},
    { 108,  108,    1},
    { 109,  109,    1},
    { 110,  110,    8},
    { 118,  118,   40},
    { 158,  158,   20},
    { 178,  178,   20},
    { 198,  198, 1048},
    {1246, 1246,    2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kKyuFields, kKyuRecord.qx3, kKyuRecord.qx2));
static_assert(CoveredBytes(kKyuFields) == kKyuRecord.qx2);

// clang-format off
constexpr FieldMap kKetFields[] = {
    {  0,   0,   7},
    {  7,   7,  30},
    { 37,  37, 168}, // ket5: two 84-byte elements here
    {205, 205, 504}, // ket5: twelve 42-byte elements here
    {709, 709,   8},
    {717, 717, 120},
    {837, 837,   2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kKetFields, kKetRecord.qx3, kKetRecord.qx2));
static_assert(CoveredBytes(kKetFields) == kKetRecord.qx2);

// ket5: the fixed fields in front of the elements and the line end.
// clang-format off
constexpr FieldMap kKet5Head[] = {
    {0, 0,  7},
    {7, 7, 30},
};
// clang-format on
// clang-format off
constexpr FieldMap kKet5LineEnd[] = {
    {4000, 837, 2},
};
// clang-format on

// ket5 elements: QX3 element k starts at 50 + 98k. Group A (QX3 elements 0 and 1) goes to QX2
// 37 + 84k, group B (QX3 elements 2 to 13) to QX2 205 + 42j.
constexpr std::uint32_t kKet5Qx3ElementStart = 50;
constexpr std::uint32_t kKet5Qx3Stride       = 98;
constexpr std::uint32_t kKet5GroupACount     = 2;
constexpr std::uint32_t kKet5GroupAStart     = 37;
constexpr std::uint32_t kKet5GroupAStride    = 84;
constexpr std::uint32_t kKet5GroupBCount     = 12;
constexpr std::uint32_t kKet5GroupBStart     = 205;
constexpr std::uint32_t kKet5GroupBStride    = 42;

// Within a group A element, behind its leading space (QX3 offsets within the 98-byte element,
// QX2 offsets within the 84-byte element): 7 + 34 + 34 + 4 + 2 + 2 bytes.
// clang-format off
constexpr FieldMap kKet5GroupAFields[] = {
    { 0,  1,  7},
    { 7,  8, 34},
    {47, 42, 34},
    {87, 76,  4},
    {91, 80,  2},
    {93, 82,  2},
};
// clang-format on
static_assert(FitsRecord(kKet5GroupAFields, kKet5Qx3Stride, kKet5GroupAStride));

// Within a group B element, behind its leading space: the 7-byte field, then one of two 34-byte
// runs, the first unless its first byte is a space.
// clang-format off
constexpr FieldMap kKet5GroupBKey[] = {
    {0, 1, 7}
};
// clang-format on
constexpr std::uint32_t kKet5GroupBFirstRun  = 7;
constexpr std::uint32_t kKet5GroupBSecondRun = 47;
constexpr std::uint32_t kKet5GroupBRunOut    = 8;
constexpr std::uint32_t kKet5GroupBRunLength = 34;

static_assert(kKet5Qx3ElementStart + kKet5Qx3Stride * (kKet5GroupACount + kKet5GroupBCount) == 1422,
              "the 14 QX3 elements end at 1421");
static_assert(kKet5GroupAStart + kKet5GroupAStride * kKet5GroupACount == kKet5GroupBStart);
static_assert(kKet5GroupBStart + kKet5GroupBStride * kKet5GroupBCount == 709,
              "QX2 709-836 are left to the fill");
static_assert(kKet5GroupBSecondRun + kKet5GroupBRunLength <= kKet5Qx3Stride);
static_assert(kKet5GroupBRunOut + kKet5GroupBRunLength == kKet5GroupBStride);

constexpr char kSpace = ' ';

} // namespace

void ConvertKis(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kKisFields>(pOut, pIn);
}

void ConvertKyu(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kKyuFields>(pOut, pIn);
}

void ConvertKet(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kKetFields>(pOut, pIn);
}

void ConvertKet5ToQx2(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kKet5Head>(pOut, pIn);

    for (std::uint32_t k = 0; k < kKet5GroupACount; ++k)
    {
        const char* pElement = pIn + kKet5Qx3ElementStart + kKet5Qx3Stride * k;
        char* pTarget        = pOut + kKet5GroupAStart + kKet5GroupAStride * k;
        pTarget[0]           = kSpace;
        CopyFields<Direction::ToQx2, kKet5GroupAFields>(pTarget, pElement);
    }

    for (std::uint32_t j = 0; j < kKet5GroupBCount; ++j)
    {
        const char* pElement = pIn + kKet5Qx3ElementStart + kKet5Qx3Stride * (kKet5GroupACount + j);
        char* pTarget        = pOut + kKet5GroupBStart + kKet5GroupBStride * j;
        pTarget[0]           = kSpace;
        CopyFields<Direction::ToQx2, kKet5GroupBKey>(pTarget, pElement);
        // Only the first byte of the first run is looked at; the second run is taken as it is.
        const std::uint32_t nRun =
            pElement[kKet5GroupBFirstRun] == kSpace ? kKet5GroupBSecondRun : kKet5GroupBFirstRun;
        std::memcpy(pTarget + kKet5GroupBRunOut, pElement + nRun, kKet5GroupBRunLength);
    }

    CopyFields<Direction::ToQx2, kKet5LineEnd>(pOut, pIn);
}

FieldTable KisFields()
{
    return AsFieldTable(kKisFields);
}

FieldTable KyuFields()
{
    return AsFieldTable(kKyuFields);
}

FieldTable KetFields()
{
    return AsFieldTable(kKetFields);
}

} // namespace tovra
