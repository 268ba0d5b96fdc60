// ConverterTable and GetRecordConverter: the record converter for a file type and a direction.
#ifndef TOVRA_LIBRARY_CONVERTERTABLE_H
#define TOVRA_LIBRARY_CONVERTERTABLE_H

#include "FileTypes.h"
#include "layouts/FieldMap.h"
#include "layouts/Layouts.h"

namespace tovra
{

struct ConverterEntry
{
    RecordConverter toQx2;
    RecordConverter toQx3; // null where the type cannot be converted to QX3 (ket5)
};

// One row per file type, in file type index order.
extern const ConverterEntry ConverterTable[kFileTypeCount];

// The converter of the direction for the index, or null (index out of 0-14, or ket5 to QX3).
[[nodiscard]] RecordConverter GetRecordConverter(Direction direction, int nFileType);

// The field table of a table-driven type, for tools that build records; empty for ket5 (whose
// converter is written out) and for an index out of 0-14.
[[nodiscard]] FieldTable GetFieldTable(int nFileType);

} // namespace tovra

#endif // TOVRA_LIBRARY_CONVERTERTABLE_H
