// Layouts of the syu, ods and kod files.
//
// syu keeps every field at the same offset in both formats, so one routine converts either way.
// ods moves one byte: the byte that QX2 keeps at 121, right in front of the 39-byte field at 122,
// stands in QX3 right behind the first 73 bytes, which pushes QX2 73-120 one place on to QX3
// 74-121. kod has the ods layouts and is converted by the ods routines.
#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"

namespace tovra
{
namespace
{

// clang-format off
constexpr FieldMap kSyuFields[] = {
    {   0,    0,    7},
    {   7,    7,   34},
    {  41,   41,    4},
    {  45,   45,    2},
    {  47,   47,    3},
    {  50,   50,    1},
    {  51,   51,    7},
    {  58,   58,   34},
    {  92,   92,    7},
    {  99,   99,   34},
    { 133,  133,    1},
    { 134,  134,    1},
    { 135,  135,    1},
    { 136,  136,    4},
    { 140,  140,  340},
    { 480,  480,    8},
    { 488,  488, 1520},
    {2008, 2008,    2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kSyuFields, kSyuRecord.qx3, kSyuRecord.qx2));
static_assert(CoveredBytes(kSyuFields) == kSyuRecord.qx2);

// clang-format off
constexpr FieldMap kOdsFields[] = {
    {   0,    0,   20},
    {  20,   20,    2},
    {  22,   22,    1},
    {  23,   23,    1},
    {  24,   24,    1},
    {  25,   25,    3},
    {  28,   28,   30},
    {  58,   58,   14},
    {  72,   72,    1},
    {  73,  121,    1}, // QX2 121 stands behind the first 73 bytes
    {  74,   73,    2}, // QX2 73-120 stand one place on
    {  76,   75,   18},
    {  94,   93,    2},
    {  96,   95,    2},
    {  98,   97,    1},
    {  99,   98,    1},
    { 100,   99,    5},
    { 105,  104,    1},
    { 106,  105,    4},
    { 110,  109,    2},
    { 112,  111,    2},
    { 114,  113,    8},
    { 122,  122,   39}, // from here on the offsets agree
    { 161,  161,   90},
    { 251,  251,  180},
    { 431,  431, 1071},
    {1502, 1502,    2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kOdsFields, kOdsRecord.qx3, kOdsRecord.qx2));
static_assert(CoveredBytes(kOdsFields) == kOdsRecord.qx2);

} // namespace

void ConvertSyu(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kSyuFields>(pOut, pIn);
}

void ConvertOdsToQx2(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kOdsFields>(pOut, pIn);
}

void ConvertOdsToQx3(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx3, kOdsFields>(pOut, pIn);
}

FieldTable SyuFields()
{
    return AsFieldTable(kSyuFields);
}

FieldTable OdsFields()
{
    return AsFieldTable(kOdsFields);
}

} // namespace tovra
