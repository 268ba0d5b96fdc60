// Synthetic member files of the 15 file types, for samples, tests and benchmarks.
//
// A generated file is a run of full-length records of the type and format, each ended by CR LF.
// Each field of the layout gets content of one kind, chosen once per type and field: digits,
// left-aligned ASCII text, Shift-JIS text, or spaces; texts are padded with runs of spaces. The
// content of a field depends on the seed, the type, the field and the record number only, not on
// the format, so a QX3 file and a QX2 file made with the same seed hold the same data in their
// shared fields. Bytes that only QX3 has get content of their own; the one byte that only QX2 has
// (sei2) is a space, as conversion to QX2 leaves it. No record holds a NUL, CR or LF before its CR
// LF.
//
// ket5 records in QX3 have the 14 elements of 98 bytes the converter reads; in about one group B
// element of three the first 34-byte run starts with a space, so that the second run is the one
// taken. ket5 records in QX2 have the ket outline.
#ifndef TOVRA_TOOLS_GEN_SAMPLEGENERATOR_H
#define TOVRA_TOOLS_GEN_SAMPLEGENERATOR_H

#include "tovra/filetypes/FileTypes.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tovra::tools
{

// splitmix64: a small, fast and well-mixed hash for deterministic content. The generated files
// depend on it bit for bit.
inline std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The record length of a type in a format, CR LF included.
[[nodiscard]] std::uint32_t RecordLengthOf(int nFileType, Format format);

// Builds record number nRecord (from 0) of the type and format into record (resized to the
// record length).
void BuildRecord(int nFileType, Format format, std::uint64_t nRecord, std::uint64_t nSeed,
                 std::string& record);

// Writes nRecords records to pOut. False with a reason when a write fails.
[[nodiscard]] bool WriteMemberFile(int nFileType, Format format, std::uint64_t nRecords,
                                   std::uint64_t nSeed, std::FILE* pOut, std::string& strError);

// Writes nRecords records to the file at path (created or replaced). False with a reason.
[[nodiscard]] bool WriteMemberFile(int nFileType, Format format, std::uint64_t nRecords,
                                   std::uint64_t nSeed, const std::string& strPath,
                                   std::string& strError);

} // namespace tovra::tools

#endif // TOVRA_TOOLS_GEN_SAMPLEGENERATOR_H
