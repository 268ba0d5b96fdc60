// Icon 128: the XPM images drawn by make_icon.py.
#include "tovra/res/DialogTemplates.h"

namespace tovra::res
{

namespace
{
#include "MainIcon.xpm"
} // namespace

const char* const* MainIconXpm32()
{
    return kMainIcon32;
}
const char* const* MainIconXpm16()
{
    return kMainIcon16;
}

} // namespace tovra::res
