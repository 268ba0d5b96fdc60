// Layout of the uma file.
//
// uma keeps every one of its 88 fields at the same offset in both formats; its records have 5166
// bytes in QX3 and QX2 and every byte belongs to a field, so one routine converts either way. The
// table holds runs of like fields: four pairs of 7 + 34 bytes 41 bytes apart (at
// 97, 138, 179 and 220), six 10-byte fields (559-618), five 1-byte fields (619-623) and thirty-six
// 8-byte fields (656-943).
#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"

namespace tovra
{
namespace
{

// clang-format off
constexpr FieldMap kUmaFields[] = {
    {   0,    0,    7},
    {   7,    7,   30},
    {  37,   37,   40},
    {  77,   77,    8},
    {  85,   85,    2},
    {  87,   87,    2},
    {  89,   89,    3},
    {  92,   92,    2},
    {  94,   94,    1},
    {  95,   95,    2},
    {  97,   97,    7}, // four pairs of 7 + 34 bytes
    { 104,  104,   34},
    { 138,  138,    7},
    { 145,  145,   34},
    { 179,  179,    7},
    { 186,  186,   34},
    { 220,  220,    7},
    { 227,  227,   34},
    { 261,  261,   82},
    { 343,  343,   40},
    { 383,  383,   20},
    { 403,  403,   20},
    { 423,  423,   40},
    { 463,  463,   20},
    { 483,  483,    5},
    { 488,  488,    5},
    { 493,  493,   32},
    { 525,  525,    8},
    { 533,  533,    2},
    { 535,  535,    1},
    { 536,  536,    8},
    { 544,  544,    1},
    { 545,  545,    8},
    { 553,  553,    6},
    { 559,  559,   10}, // six 10-byte fields
    { 569,  569,   10},
    { 579,  579,   10},
    { 589,  589,   10},
    { 599,  599,   10},
    { 609,  609,   10},
    { 619,  619,    1}, // five 1-byte fields
    { 620,  620,    1},
    { 621,  621,    1},
    { 622,  622,    1},
    { 623,  623,    1},
    { 624,  624,    8},
    { 632,  632,   12},
    { 644,  644,   12},
    { 656,  656,    8}, // thirty-six 8-byte fields
    { 664,  664,    8},
    { 672,  672,    8},
    { 680,  680,    8},
    { 688,  688,    8},
    { 696,  696,    8},
    { 704,  704,    8},
    { 712,  712,    8},
    { 720,  720,    8},
    { 728,  728,    8},
    { 736,  736,    8},
    { 744,  744,    8},
    { 752,  752,    8},
    { 760,  760,    8},
    { 768,  768,    8},
    { 776,  776,    8},
    { 784,  784,    8},
    { 792,  792,    8},
    { 800,  800,    8},
    { 808,  808,    8},
    { 816,  816,    8},
    { 824,  824,    8},
    { 832,  832,    8},
    { 840,  840,    8},
    { 848,  848,    8},
    { 856,  856,    8},
    { 864,  864,    8},
    { 872,  872,    8},
    { 880,  880,    8},
    { 888,  888,    8},
    { 896,  896,    8},
    { 904,  904,    8},
    { 912,  912,    8},
    { 920,  920,    8},
    { 928,  928,    8},
    { 936,  936,    8},
    { 944,  944,  120},
    {1064, 1064, 2950},
    {4014, 4014, 1150},
    {5164, 5164,    2}, // CR LF
};
// clang-format on
static_assert(FitsRecord(kUmaFields, kUmaRecord.qx3, kUmaRecord.qx2));
static_assert(CoveredBytes(kUmaFields) == kUmaRecord.qx2);

} // namespace

void ConvertUma(char* pOut, const char* pIn)
{
    CopyFields<Direction::ToQx2, kUmaFields>(pOut, pIn);
}

FieldTable UmaFields()
{
    return AsFieldTable(kUmaFields);
}

} // namespace tovra
