// The method table.
#include "Methods.h"

namespace tovra::lha
{
namespace
{

// Holds one row per Method value, found by enum value or by id text; the lookups return references
// or pointers into this static table, so callers own nothing.
constexpr MethodParameters kMethodTable[] = {
    {Method::Lh0, "-lh0-",  0,  0, 0},
    {Method::Lh5, "-lh5-", 13, 14, 4},
    {Method::Lh6, "-lh6-", 15, 16, 5},
    {Method::Lh7, "-lh7-", 16, 17, 5},
};

} // namespace

const MethodParameters& ParametersOf(Method method)
{
    for (const MethodParameters& row : kMethodTable)
    {
        if (row.method == method)
        {
            return row;
        }
    }
    // A value without a row gets the -lh0- row, which keeps the returned reference valid.
    return kMethodTable[0];
}

const MethodParameters* FindLhMethod(const std::string& id)
{
    for (const MethodParameters& row : kMethodTable)
    {
        if (row.method != Method::Lh0 && id == row.id)
        {
            return &row;
        }
    }
    return nullptr;
}

const char* MethodId(Method method)
{
    return ParametersOf(method).id;
}

} // namespace tovra::lha
