// Dialog-unit layouts leave push buttons, check boxes and edit fields the height the original
// platform gives them (14 and 10 dialog units). The GTK theme asks for more room (padding and
// minimum sizes around the text), and clips or hides the text of a small button such as "...".
// ApplyCompactStyle gives one control a style of its own with the theme's padding and minimum
// sizes reduced, so that its text fits the template's size. Only the controls of our templates
// get it; the system's dialogs (file chooser, message box) keep the theme as it is.
#pragma once

class wxWindow;

namespace tovra::ui
{

void ApplyCompactStyle(wxWindow& control);

} // namespace tovra::ui
