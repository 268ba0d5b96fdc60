// Member files that look like the data users keep: the records of a file are much alike.
//
// Each field of a layout gets one role, chosen once per type and field from its length: a date
// (YYYYMMDD, the same for runs of records, moving forward a day at a time), a code from a small
// set, a name from a small set of Shift-JIS names padded with spaces, an amount (right-aligned
// digits with leading zeros), a running number, a flag, an ASCII word from a small set, or a
// remark field that is mostly blank. A field keeps its value for a run of records whose length
// depends on the field, as codes and dates do in real files, so much of a record repeats the one
// before it at the record's distance. As with the synthetic files, the content depends on the
// seed, the type, the field and the record number only, so QX3 and QX2 files made with one seed
// hold the same data in their shared fields, and no record holds a NUL, CR or LF before its CR LF.
// ket5 records in QX3 keep the synthetic content (the converter reads their elements by rule).
#ifndef TOVRA_TOOLS_GEN_REALISTICRECORDS_H
#define TOVRA_TOOLS_GEN_REALISTICRECORDS_H

#include "tovra/filetypes/FileTypes.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tovra::tools
{

// Builds record number nRecord (from 0) of the type and format into record.
void BuildRealisticRecord(int nFileType, Format format, std::uint64_t nRecord, std::uint64_t nSeed,
                          std::string& record);

// Writes nRecords realistic records to the file at path (created or replaced). False with a
// reason.
[[nodiscard]] bool WriteRealisticMemberFile(int nFileType, Format format, std::uint64_t nRecords,
                                            std::uint64_t nSeed, const std::string& strPath,
                                            std::string& strError);

} // namespace tovra::tools

#endif // TOVRA_TOOLS_GEN_REALISTICRECORDS_H
