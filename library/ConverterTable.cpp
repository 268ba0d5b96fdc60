// ConverterTable and GetRecordConverter.
#include "ConverterTable.h"

namespace tovra
{

// Maps a file type index to its record lengths, its converter for each direction and its field
// table. The row position is the index, so the lookups below bounds-check and then subscript, and
// a row that moves changes the meaning of that number for each of them. Rows naming one converter
// twice use the same routine in both directions.
const ConverterEntry ConverterTable[kFileTypeCount] = {
    { kKisRecord,       ConvertKis,       ConvertKis}, // kis
    { kKyuRecord,       ConvertKyu,       ConvertKyu}, // kyu
    {kKet5Record, ConvertKet5ToQx2,          nullptr}, // ket5: to QX2 only
    { kKetRecord,       ConvertKet,       ConvertKet}, // ket
    { kSyuRecord,       ConvertSyu,       ConvertSyu}, // syu
    {kDen1Record, ConvertDen1ToQx2, ConvertDen1ToQx3}, // den1
    {kDen2Record, ConvertDen2ToQx2, ConvertDen2ToQx3}, // den2
    {kSei1Record, ConvertSei1ToQx2, ConvertSei1ToQx3}, // sei1
    {kSei2Record, ConvertSei2ToQx2, ConvertSei2ToQx3}, // sei2
    { kOdsRecord,  ConvertOdsToQx2,  ConvertOdsToQx3}, // ods
    { kOdsRecord,  ConvertOdsToQx2,  ConvertOdsToQx3}, // kod: the ods converters
    {kCom1Record, ConvertCom1ToQx2, ConvertCom1ToQx3}, // com1
    {kTok1Record,      ConvertTok1,      ConvertTok1}, // tok1
    {kTok2Record,      ConvertTok2,      ConvertTok2}, // tok2
    { kUmaRecord,       ConvertUma,       ConvertUma}, // uma
};

RecordConverter GetRecordConverter(Direction direction, int nFileType)
{
    if (nFileType < 0 || nFileType >= kFileTypeCount)
    {
        return nullptr;
    }
    const ConverterEntry& entry = ConverterTable[nFileType];
    // Null has two sources: a bad index above, or an empty slot here, as for index 2 towards QX3.
    // ConvertFileWith reports both as NoConverter before it opens a file.
    return direction == Direction::ToQx2 ? entry.toQx2 : entry.toQx3;
}

RecordLength GetRecordLength(int nFileType)
{
    return IsFileType(nFileType) ? ConverterTable[nFileType].record : RecordLength{0, 0};
}

std::uint32_t GetRecordLength(int nFileType, Format format)
{
    // A bad index gives {0, 0} here, so the result is 0 in either format.
    const RecordLength record = GetRecordLength(nFileType);
    return format == Format::Qx3 ? record.qx3 : record.qx2;
}

FieldTable GetFieldTable(int nFileType)
{
    // These case numbers repeat the row order of ConverterTable by hand, so both must change
    // together. Index 2 (ket5) has no case and gets the empty table from default.
    switch (nFileType)
    {
    case 0:
        return KisFields();
    case 1:
        return KyuFields();
    case 3:
        return KetFields();
    case 4:
        return SyuFields();
    case 5:
        return Den1Fields();
    case 6:
        return Den2Fields();
    case 7:
        return Sei1Fields();
    case 8:
        return Sei2Fields();
    case 9:
    case 10: // kod has the ods layouts
        return OdsFields();
    case 11:
        return Com1Fields();
    case 12:
        return Tok1Fields();
    case 13:
        return Tok2Fields();
    case 14:
        return UmaFields();
    default:
        return FieldTable{nullptr, 0};
    }
}

} // namespace tovra
