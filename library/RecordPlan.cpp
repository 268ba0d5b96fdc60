// The record plans, computed once from the field tables.
#include "RecordPlan.h"

#include "ConverterTable.h"

#include <algorithm>

namespace tovra
{
namespace
{

// The longest record of any type and format.
constexpr std::uint32_t kMaxRecordLength = 5166;

// Marks every output byte that a field writes, then collects the gaps between them as the
// unwritten runs. For den1 to QX3 the gaps are 350-417 and 565, giving {350, 68} and {565, 1}.
RecordPlan PlanFromTable(int nFileType, Direction direction)
{
    RecordPlan plan;
    const RecordLength record = GetRecordLength(nFileType);
    const bool bToQx2         = direction == Direction::ToQx2;
    plan.nInLength            = bToQx2 ? record.qx3 : record.qx2;
    plan.nOutLength           = bToQx2 ? record.qx2 : record.qx3;

    const FieldTable table = GetFieldTable(nFileType);
    // The length check keeps the marks below inside covered. A plan returned here has its record
    // lengths set but bComplete, bDirect and bInPlace false.
    if (table.nRows == 0 || plan.nOutLength > kMaxRecordLength)
    {
        return plan;
    }
    bool covered[kMaxRecordLength] = {};
    bool bLineEndMaps              = false;
    bool bSameOffsets              = plan.nInLength == plan.nOutLength;
    for (std::size_t i = 0; i < table.nRows; ++i)
    {
        const FieldMap& field     = table.pRows[i];
        const std::uint32_t nFrom = bToQx2 ? field.qx3Offset : field.qx2Offset;
        const std::uint32_t nTo   = bToQx2 ? field.qx2Offset : field.qx3Offset;
        std::fill(covered + nTo, covered + nTo + field.length, true);
        // The field holding the last input byte, the LF, must put it on the last output byte. For
        // den1 to QX3 that byte is 778, in the row from 777 to 846, so it lands on 847, the end of
        // 848 bytes.
        if (nFrom <= plan.nInLength - 1 && plan.nInLength - 1 < nFrom + field.length)
        {
            bLineEndMaps = nTo + (plan.nInLength - 1 - nFrom) == plan.nOutLength - 1;
        }
        bSameOffsets = bSameOffsets && nFrom == nTo;
    }
    plan.bComplete = true;
    for (std::uint32_t i = 0; i < plan.nOutLength;)
    {
        if (covered[i])
        {
            ++i;
            continue;
        }
        std::uint32_t j = i;
        while (j < plan.nOutLength && !covered[j])
        {
            ++j;
        }
        // A further run would not fit the array. Clearing bComplete also rules out bDirect and
        // bInPlace, since a gap missing from the list would not be filled with spaces.
        if (plan.nUnwritten == kMaxUnwrittenRuns)
        {
            plan.bComplete = false;
            break;
        }
        plan.unwritten[plan.nUnwritten++] = {i, j - i};
        i                                 = j;
    }
    plan.bDirect  = bLineEndMaps && plan.bComplete;
    plan.bInPlace = plan.bDirect && bSameOffsets;
    return plan;
}

// The HasConversion test comes first, so the ket5 branch is only reached for ToQx2 and can fix QX3
// as its input.
RecordPlan PlanOf(int nFileType, Direction direction)
{
    if (!HasConversion(nFileType, direction))
    {
        return RecordPlan{};
    }
    if (nFileType == kFileTypeKet5)
    {
        // ket5 gathers its QX2 record from the QX3 elements and leaves QX2 709-836 unwritten; its
        // line end goes from QX3 4000 to QX2 837.
        RecordPlan plan;
        const RecordLength record = GetRecordLength(nFileType);
        plan.nInLength            = record.qx3;
        plan.nOutLength           = record.qx2;
        plan.unwritten[0]         = {709, 128};
        plan.nUnwritten           = 1;
        plan.bComplete            = true;
        plan.bDirect              = true;
        return plan;
    }
    return PlanFromTable(nFileType, direction);
}

// The second index is 0 for ToQx2 and 1 for ToQx3; GetRecordPlan must pick by the same order.
struct PlanTable
{
    RecordPlan plans[kFileTypeCount][2];

    PlanTable()
    {
        for (int i = 0; i < kFileTypeCount; ++i)
        {
            plans[i][0] = PlanOf(i, Direction::ToQx2);
            plans[i][1] = PlanOf(i, Direction::ToQx3);
        }
    }
};

} // namespace

// The reference stays valid between calls, as both the table and the empty plan are static. The
// index is checked before it reaches the array.
const RecordPlan& GetRecordPlan(int nFileType, Direction direction)
{
    static const PlanTable kTable; // built once; the first use on any thread builds it
    static const RecordPlan kNone;
    if (!IsFileType(nFileType))
    {
        return kNone;
    }
    return kTable.plans[nFileType][direction == Direction::ToQx2 ? 0 : 1];
}

} // namespace tovra
