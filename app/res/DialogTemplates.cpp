// The four dialog templates. Positions and sizes are dialog units, controls in template order.
#include "tovra/res/DialogTemplates.h"

#include <initializer_list>

#include "tovra/res/Strings.h"

namespace tovra::res
{

namespace
{

using K = ControlKind;

// Main dialog 102: 319x223, caption, system menu, modal frame; task bar; accepts dropped files.
constexpr ControlTemplate kMainControls[] = {
    {      kIdStatic,        K::StaticText,         kListLabel,   7,   7,  39,   8,kStyleNone                                                                                   },
    { kIdArchiveList,          K::ListView,            nullptr,   7,  18, 305, 111,
     kStyleReport | kStyleSingleSel | kStyleNoLabelWrap | kStyleNoSortHeader | kStyleBorder |
     kStyleTabStop                                                                                                 },
    { kIdSelectFiles,        K::PushButton, kSelectFilesButton,   7, 132,  58,  14,                   kStyleTabStop},
    {kIdShowContents,        K::PushButton,    kContentsButton, 262, 132,  50,  14,                   kStyleTabStop},
    {   kIdClearList,        K::PushButton,       kClearButton,  66, 132,  58,  14,                   kStyleTabStop},
    {      kIdStatic,        K::StaticText,       kOutputLabel,   7, 151,  32,   8,                      kStyleNone},
    {  kIdOutputPath,              K::Edit,            nullptr,  41, 151, 260,  14,
     kStyleAutoHScroll | kStyleBorder | kStyleTabStop                                                              },
    {kIdBrowseOutput,        K::PushButton,      kBrowseButton, 301, 151,  11,  14,                   kStyleTabStop},
    {    kIdCompress,          K::CheckBox,  kCompressCheckBox,   7, 167,  79,  10, kStyleAutoCheck | kStyleTabStop},
    {          kIdOk, K::DefaultPushButton,     kExecuteButton, 211, 202,  50,  14,                   kStyleTabStop},
    {      kIdCancel,        K::PushButton,       kCloseButton, 262, 202,  50,  14,                   kStyleTabStop},
};

// Version dialog 100: 235x55, caption, system menu, modal frame.
constexpr ControlTemplate kAboutControls[] = {
    {kIdrMainIcon,              K::Icon,           nullptr,  11, 17,  20, 20,    kStyleNone},
    {   kIdStatic,        K::StaticText, kAboutVersionLine,  40, 10, 123,  8,    kStyleNone},
    {   kIdStatic,        K::StaticText,  kAboutSecondLine,  40, 25, 119,  8,    kStyleNone},
    {       kIdOk, K::DefaultPushButton,         kOkButton, 178,  7,  50, 14, kStyleTabStop},
};

// Contents dialog 129: 143x129, caption, system menu, modal frame.
constexpr ControlTemplate kContentsControls[] = {
    {     kIdCancel, K::PushButton, kCloseButton, 86, 108,  50, 14,kStyleTabStop                                                                   },
    {kIdArchiveList,    K::ListBox,      nullptr,  7,  22, 129, 76,
     kStyleUnsorted | kStyleNotify | kStyleVScroll | kStyleBorder | kStyleNoIntegral},
    { kIdOutputPath,       K::Edit,      nullptr,  7,   7, 129, 14,
     kStyleReadOnly | kStyleAutoHScroll | kStyleBorder                              },
};

// Progress dialog 130: 231x96, caption, system menu (its close box asks for the stop) and modal
// frame. The row of the stop button, below the bars, is the one row the dialog has beyond the
// two bars and their texts.
constexpr ControlTemplate kProgressControls[] = {
    {kIdArchiveText,  K::StaticText, kProgressFileText,  7,  7, 217, 21,    kStyleWrap},
    {   kIdFileText,  K::StaticText, kProgressFileText,  7, 41, 217, 17,    kStyleWrap},
    {    kIdFileBar, K::ProgressBar,           nullptr,  7, 29, 217,  7,  kStyleBorder},
    {    kIdLineBar, K::ProgressBar,           nullptr,  7, 61, 217,  7,  kStyleBorder},
    {     kIdCancel,  K::PushButton,       kStopButton, 90, 75,  50, 14, kStyleTabStop},
};

// Takes the array by reference, so N is deduced from its type at compile time; a plain pointer
// would not compile. Adding a row to a control table therefore updates its count by itself, for
// example to 12 from the 11 rows of kMainControls.
template <std::size_t N> constexpr std::size_t CountOf(const ControlTemplate (&)[N])
{
    return N;
}

// The values are matched to the members of DialogTemplate by position: id, caption, width, height,
// font, points, style, controls, count. The two sizes are both int, so swapping them would still
// compile. The control table is only pointed to, which is why it has to be a static array that
// outlives every user of the template.
const DialogTemplate kMain     = {kIddMain,
                                  kMainCaption,
                                  319,
                                  223,
                                  kDialogFontFace,
                                  kDialogFontPoints,
                                  kDlgCaption | kDlgSystemMenu | kDlgModalFrame | kDlgAppWindow |
                                      kDlgAcceptFiles,
                                  kMainControls,
                                  CountOf(kMainControls)};
// The icon control uses the resource number 128 as its control id, so Find(kIdrMainIcon) returns
// it. The two text lines share kIdStatic and cannot be told apart by id.
const DialogTemplate kAbout    = {kIddAbout,
                                  kAboutCaption,
                                  235,
                                  55,
                                  kDialogFontFace,
                                  kDialogFontPoints,
                                  kDlgCaption | kDlgSystemMenu | kDlgModalFrame,
                                  kAboutControls,
                                  CountOf(kAboutControls)};
// Ids 1000 and 1005 also occur in the main dialog, there for a list view and an editable field, so
// an id means something only together with its template. The close button stands first in the
// table, and so in the tab order, although it is placed at the bottom.
const DialogTemplate kContents = {kIddContents,
                                  kContentsCaption,
                                  143,
                                  129,
                                  kDialogFontFace,
                                  kDialogFontPoints,
                                  kDlgCaption | kDlgSystemMenu | kDlgModalFrame,
                                  kContentsControls,
                                  CountOf(kContentsControls)};
// The height has to leave room for the button row: the button starts at 75 and is 14 high, so it
// ends at 89 and leaves a margin of 7 below, the same as at the top. Its id is kIdCancel, and
// there is no control with kIdOk here.
const DialogTemplate kProgress = {kIddProgress,
                                  kProgressCaption,
                                  231,
                                  96,
                                  kDialogFontFace,
                                  kDialogFontPoints,
                                  kDlgCaption | kDlgSystemMenu | kDlgModalFrame,
                                  kProgressControls,
                                  CountOf(kProgressControls)};

} // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this source file. The size 4 is stated in both places and must change in
// both. Widths are pixels, unlike the dialog units of the templates, and add up to 510.
const ListColumn kArchiveListColumns[4] = {
    {kColumnName, 120, false},
    {kColumnPath, 170, false},
    {kColumnSize,  80,  true},
    {kColumnTime, 140, false},
};

// Walks the table through begin() and end() and returns the first match, so a repeated id reaches
// only its first control. In the main dialog Find(-1) gives the label above the list, never the
// one beside the output path. The pointer leads into the static table, so the caller must not free
// it.
const ControlTemplate* DialogTemplate::Find(int nId) const
{
    for (const ControlTemplate& control : *this)
    {
        if (control.id == nId)
            return &control;
    }
    // An id the dialog lacks ends here, such as kIdOk in the progress dialog, so callers have to
    // check for null.
    return nullptr;
}

// This and the next three functions are the way to the templates by name, since the objects
// themselves are local to this source file. They return references to the same objects each time,
// not copies.
const DialogTemplate& MainDialogTemplate()
{
    return kMain;
}
const DialogTemplate& AboutDialogTemplate()
{
    return kAbout;
}
const DialogTemplate& ContentsDialogTemplate()
{
    return kContents;
}
const DialogTemplate& ProgressDialogTemplate()
{
    return kProgress;
}

// Looks a template up by its dialog number. The ids differ, so the order of the list does not
// affect the result: 129 passes 102 and 100, then matches the third entry.
const DialogTemplate* FindDialogTemplate(int nId)
{
    // The list holds addresses, so the returned pointer is the same object that the named
    // functions refer to. A new template has to be added here too, or a lookup by its id yields
    // null.
    for (const DialogTemplate* pTemplate : {&kMain, &kAbout, &kContents, &kProgress})
    {
        if (pTemplate->id == nId)
            return pTemplate;
    }
    // Resource numbers that are not dialogs, such as 101 and 128, also end up here.
    return nullptr;
}

} // namespace tovra::res
