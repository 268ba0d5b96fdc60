// The compression methods our writer produces.
#pragma once

namespace tovra::lha
{

enum class Method
{
    Lh0,
    Lh5,
    Lh6,
    Lh7
};

// "-lh5-" and so on.
const char* MethodId(Method method);

} // namespace tovra::lha
