// ConverterTable and GetRecordConverter: the record converter for a file type and a direction.
#ifndef TOVRA_LIBRARY_CONVERTERTABLE_H
#define TOVRA_LIBRARY_CONVERTERTABLE_H

#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"
#include "tovra/filetypes/FileTypes.h"

namespace tovra
{

struct ConverterEntry
{
    RecordLength record; // the record lengths of the type in both formats, CR LF included
    RecordConverter toQx2;
    RecordConverter toQx3; // null where the type cannot be converted to QX3 (ket5)
};

// One row per file type, in file type index order.
extern const ConverterEntry ConverterTable[kFileTypeCount];

// The converter of the direction for the index, or null (index out of 0-14, or ket5 to QX3).
[[nodiscard]] RecordConverter GetRecordConverter(Direction direction, int nFileType);

// The record lengths of the type; both 0 for an index out of 0-14.
[[nodiscard]] RecordLength GetRecordLength(int nFileType);

// The record length of the type in the format; 0 for an index out of 0-14.
[[nodiscard]] std::uint32_t GetRecordLength(int nFileType, Format format);

// The field table of a table-driven type, for tools that build records; empty for ket5 (whose
// converter is written out) and for an index out of 0-14.
[[nodiscard]] FieldTable GetFieldTable(int nFileType);

} // namespace tovra

#endif // TOVRA_LIBRARY_CONVERTERTABLE_H
