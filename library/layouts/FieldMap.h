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

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tovra
{

struct FieldMap
{
    std::uint32_t qx3Offset, qx2Offset, length;
};

enum class Direction
{
    ToQx2,
    ToQx3,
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

// The one copying routine every table-driven converter uses.
template <Direction D, std::size_t N>
inline void CopyFields(char* pOut, const char* pIn, const FieldMap (&fields)[N])
{
    for (const FieldMap& field : fields)
    {
        if constexpr (D == Direction::ToQx2)
        {
            std::memcpy(pOut + field.qx2Offset, pIn + field.qx3Offset, field.length);
        }
        else
        {
            std::memcpy(pOut + field.qx3Offset, pIn + field.qx2Offset, field.length);
        }
    }
}

} // namespace tovra

#endif // TOVRA_LIBRARY_LAYOUTS_FIELDMAP_H
