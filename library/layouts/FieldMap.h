// Field tables of the record layouts and the one routine that copies by them.
//
// A record layout is a list of fields that both formats share. Each row names where the field
// starts in a QX3 record, where it starts in a QX2 record, and how many bytes it holds. The rows
// stand in copy order. Converting to QX2 copies each field from its QX3 offset in the input line to
// its QX2 offset in the output line; converting to QX3 copies the same fields the other way, in the
// same order. Bytes that only one format has belong to no row: the converter neither reads nor
// writes them.
#ifndef TOVRA_LIBRARY_LAYOUTS_FIELDMAP_H
#define TOVRA_LIBRARY_LAYOUTS_FIELDMAP_H

#include "tovra/filetypes/FileTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tovra
{

struct FieldMap
{
    std::uint32_t qx3Offset, qx2Offset, length;
};

// Compile-time check of a field table: every field lies inside its record in both formats, and no
// byte of either format belongs to two fields.
template <std::size_t N>
constexpr bool FitsRecord(const FieldMap (&fields)[N], std::uint32_t nQx3Length,
                          std::uint32_t nQx2Length)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        const FieldMap& a = fields[i];
        if (a.length == 0 || a.qx3Offset + a.length > nQx3Length ||
            a.qx2Offset + a.length > nQx2Length)
        {
            return false;
        }
        for (std::size_t j = i + 1; j < N; ++j)
        {
            const FieldMap& b = fields[j];
            const bool bQx3Apart =
                a.qx3Offset + a.length <= b.qx3Offset || b.qx3Offset + b.length <= a.qx3Offset;
            const bool bQx2Apart =
                a.qx2Offset + a.length <= b.qx2Offset || b.qx2Offset + b.length <= a.qx2Offset;
            if (!bQx3Apart || !bQx2Apart)
            {
                return false;
            }
        }
    }
    return true;
}

// The number of record bytes the fields cover (the same in both formats).
template <std::size_t N> constexpr std::uint32_t CoveredBytes(const FieldMap (&fields)[N])
{
    std::uint32_t nBytes = 0;
    for (std::size_t i = 0; i < N; ++i)
    {
        nBytes += fields[i].length;
    }
    return nBytes;
}

// The copies a field table makes, with the rows that follow each other in both formats joined into
// one run (uma's 88 fields are one run of 5166 bytes). No two rows share a byte, so the joined
// copies give exactly the bytes of the row-by-row copies.
template <std::size_t N> struct CopyPlan
{
    FieldMap runs[N];
    std::size_t nRuns;
};

template <std::size_t N> constexpr CopyPlan<N> JoinAdjacentFields(const FieldMap (&fields)[N])
{
    CopyPlan<N> plan{};
    for (std::size_t i = 0; i < N; ++i)
    {
        FieldMap* pLast = plan.nRuns == 0 ? nullptr : &plan.runs[plan.nRuns - 1];
        if (pLast != nullptr && pLast->qx3Offset + pLast->length == fields[i].qx3Offset &&
            pLast->qx2Offset + pLast->length == fields[i].qx2Offset)
        {
            pLast->length += fields[i].length;
        }
        else
        {
            plan.runs[plan.nRuns++] = fields[i];
        }
    }
    return plan;
}

// The one copying routine every table-driven converter uses: the fields of the table, from their
// offsets in the input format to their offsets in the output format.
template <Direction D, const auto& Fields> inline void CopyFields(char* pOut, const char* pIn)
{
    static constexpr auto kPlan = JoinAdjacentFields(Fields);
    for (std::size_t i = 0; i < kPlan.nRuns; ++i)
    {
        const FieldMap& run = kPlan.runs[i];
        if constexpr (D == Direction::ToQx2)
        {
            std::memcpy(pOut + run.qx2Offset, pIn + run.qx3Offset, run.length);
        }
        else
        {
            std::memcpy(pOut + run.qx3Offset, pIn + run.qx2Offset, run.length);
        }
    }
}

} // namespace tovra

#endif // TOVRA_LIBRARY_LAYOUTS_FIELDMAP_H
