// The dialog templates of the program: each dialog as a table of its controls in template order
// (which is also the tab order), with positions and sizes in dialog units. The tables know no
// window system; app/ui builds the controls from them.
#pragma once

#include <cstddef>

namespace tovra::res
{

// Template and resource identifiers.
constexpr int kIddAbout    = 100; // version dialog
constexpr int kIdsAboutBox = 101; // the version item of the window menu
constexpr int kIddMain     = 102; // main dialog
constexpr int kIdrMainIcon = 128; // program icon
constexpr int kIddContents = 129; // archive contents dialog
constexpr int kIddProgress = 130; // progress dialog
constexpr int kIdmAboutBox = 16;  // command of the version item (0x0010)

// Control identifiers.
constexpr int kIdStatic       = -1;
constexpr int kIdOk           = 1;
constexpr int kIdCancel       = 2;
constexpr int kIdArchiveList  = 1000; // main: list view; contents: list box
constexpr int kIdSelectFiles  = 1001;
constexpr int kIdClearList    = 1002;
constexpr int kIdShowContents = 1003;
constexpr int kIdBrowseOutput = 1004;
constexpr int kIdOutputPath   = 1005; // main: output folder; contents: archive name
constexpr int kIdCompress     = 1006;
constexpr int kIdArchiveText  = 1007;
constexpr int kIdFileText     = 1008;
constexpr int kIdFileBar      = 1009;
constexpr int kIdLineBar      = 1010;

enum class ControlKind
{
    StaticText,
    Icon,
    PushButton,
    DefaultPushButton,
    Edit,
    CheckBox,
    ListView,
    ListBox,
    ProgressBar,
};

// Control styles, as the template states them.
enum ControlStyle : unsigned
{
    kStyleNone         = 0,
    kStyleTabStop      = 1u << 0,
    kStyleBorder       = 1u << 1,
    kStyleReadOnly     = 1u << 2,  // edit
    kStyleAutoHScroll  = 1u << 3,  // edit
    kStyleWrap         = 1u << 4,  // static text: left-aligned, wrapping
    kStyleReport       = 1u << 5,  // list view
    kStyleSingleSel    = 1u << 6,  // list view
    kStyleNoLabelWrap  = 1u << 7,  // list view
    kStyleNoSortHeader = 1u << 8,  // list view: headers cannot be clicked
    kStyleVScroll      = 1u << 9,  // list box
    kStyleNotify       = 1u << 10, // list box
    kStyleNoIntegral   = 1u << 11, // list box: no integral height
    kStyleUnsorted     = 1u << 12, // list box
    kStyleAutoCheck    = 1u << 13, // check box
};

struct ControlTemplate
{
    int id;
    ControlKind kind;
    const char* text; // UTF-8; null for none
    int x, y, cx, cy; // dialog units
    unsigned style;
};

// Window styles of a dialog.
enum DialogStyle : unsigned
{
    kDlgCaption     = 1u << 0,
    kDlgSystemMenu  = 1u << 1, // and with it the close box
    kDlgModalFrame  = 1u << 2,
    kDlgAppWindow   = 1u << 3, // shows in the task bar
    kDlgAcceptFiles = 1u << 4,
};

struct DialogTemplate
{
    int id;
    const char* caption;
    int cx, cy; // client size in dialog units
    const char* fontFace;
    int fontPoints;
    unsigned style;
    const ControlTemplate* controls;
    std::size_t controlCount;

    [[nodiscard]] const ControlTemplate* begin() const { return controls; }
    [[nodiscard]] const ControlTemplate* end() const { return controls + controlCount; }
    // The control with this id, or null.
    [[nodiscard]] const ControlTemplate* Find(int nId) const;
};

const DialogTemplate& MainDialogTemplate();     // 102
const DialogTemplate& AboutDialogTemplate();    // 100
const DialogTemplate& ContentsDialogTemplate(); // 129
const DialogTemplate& ProgressDialogTemplate(); // 130

// The template with this id, or null.
const DialogTemplate* FindDialogTemplate(int nId);

// Icon 128 as XPM images, 32x32 and 16x16 pixels, 16 colours each.
const char* const* MainIconXpm32();
const char* const* MainIconXpm16();

// Column headings, widths (pixels) and alignments of the archive list.
struct ListColumn
{
    const char* heading;
    int width;
    bool rightAligned;
};
extern const ListColumn kArchiveListColumns[4];

} // namespace tovra::res
