// tovra: the dialog program.
#include "ConverterApp.h"

wxIMPLEMENT_APP(tovra::ui::CConverterApp);
