// The record converters of the 15 file types and the lengths of their records.
//
// A record converter rebuilds one line of one format as a line of the other: it is called with the
// output line buffer first and the input line buffer second, reads the input at the fixed offsets
// of its layout whatever the length of the line, and writes only the output bytes its layout names.
// The line buffers are the driver's (LineDriver.h) and are large enough for every offset here.
#ifndef TOVRA_LIBRARY_LAYOUTS_LAYOUTS_H
#define TOVRA_LIBRARY_LAYOUTS_LAYOUTS_H

#include "layouts/FieldMap.h"

#include <cstddef>
#include <cstdint>

namespace tovra
{

using RecordConverter = void (*)(char* pOut, const char* pIn);

// Record lengths in bytes, the closing CR LF included.
struct RecordLength
{
    std::uint32_t qx3, qx2;
};

constexpr RecordLength kKisRecord{1729, 1729};
constexpr RecordLength kKyuRecord{1248, 1248};
constexpr RecordLength kKetRecord{839, 839};
constexpr RecordLength kKet5Record{4002, 839};
constexpr RecordLength kSyuRecord{2010, 2010};
constexpr RecordLength kOdsRecord{1504, 1504};
constexpr RecordLength kDen1Record{848, 779};
constexpr RecordLength kDen2Record{1000, 743};
constexpr RecordLength kSei1Record{3200, 2756};
constexpr RecordLength kSei2Record{600, 474};
constexpr RecordLength kTok1Record{2002, 2002};
constexpr RecordLength kTok2Record{743, 743};
constexpr RecordLength kCom1Record{3010, 2050};
constexpr RecordLength kUmaRecord{5166, 5166};

// A field table as data, for the tools that build records of a type (the converters use the
// tables directly).
struct FieldTable
{
    const FieldMap* pRows;
    std::size_t nRows;
};

template <std::size_t N> constexpr FieldTable AsFieldTable(const FieldMap (&fields)[N])
{
    return FieldTable{fields, N};
}

// kis, kyu, ket, ket5 (KisKyuKetLayouts.cpp). kis, kyu and ket keep every field in place, so one
// routine serves both directions.
void ConvertKis(char* pOut, const char* pIn);
void ConvertKyu(char* pOut, const char* pIn);
void ConvertKet(char* pOut, const char* pIn);
void ConvertKet5ToQx2(char* pOut, const char* pIn);
FieldTable KisFields();
FieldTable KyuFields();
FieldTable KetFields();

// syu, ods (and kod, which has the ods layouts) (SyuOdsLayouts.cpp).
void ConvertSyu(char* pOut, const char* pIn);
void ConvertOdsToQx2(char* pOut, const char* pIn);
void ConvertOdsToQx3(char* pOut, const char* pIn);
FieldTable SyuFields();
FieldTable OdsFields();

// den1, den2 (DenLayouts.cpp).
void ConvertDen1ToQx2(char* pOut, const char* pIn);
void ConvertDen1ToQx3(char* pOut, const char* pIn);
void ConvertDen2ToQx2(char* pOut, const char* pIn);
void ConvertDen2ToQx3(char* pOut, const char* pIn);
FieldTable Den1Fields();
FieldTable Den2Fields();

// sei1, sei2 (SeiLayouts.cpp).
void ConvertSei1ToQx2(char* pOut, const char* pIn);
void ConvertSei1ToQx3(char* pOut, const char* pIn);
void ConvertSei2ToQx2(char* pOut, const char* pIn);
void ConvertSei2ToQx3(char* pOut, const char* pIn);
FieldTable Sei1Fields();
FieldTable Sei2Fields();

// tok1, tok2, com1 (TokComLayouts.cpp).
void ConvertTok1(char* pOut, const char* pIn);
void ConvertTok2(char* pOut, const char* pIn);
void ConvertCom1ToQx2(char* pOut, const char* pIn);
void ConvertCom1ToQx3(char* pOut, const char* pIn);
FieldTable Tok1Fields();
FieldTable Tok2Fields();
FieldTable Com1Fields();

// uma (UmaLayout.cpp).
void ConvertUma(char* pOut, const char* pIn);
FieldTable UmaFields();

} // namespace tovra

#endif // TOVRA_LIBRARY_LAYOUTS_LAYOUTS_H
