#pragma once
// The two windows as they were drawn: every control's name, kind, caption (an
// "&" marks the access key), place and size in twips, font and notes, stated
// once. The Qt window and the Win32 window both lay themselves out from here,
// so a caption or a position is changed in one place. Nothing here knows a
// toolkit; each renderer turns twips into pixels at its screen's resolution.

#include <span>
#include <string_view>

namespace tavrel::form {

enum class ControlKind {
    Window,
    Picture,
    Label,
    TextBox,
    Frame,
    OptionButton,
    Button,
    Line,
    Timer,
    Grid,
    Menu,
    MenuItem,
    CheckBox,
};

// A font the control asks for. An empty family means the window's own font.
// Renderers use the family where the system has it, else their nearest sans.
struct FontSpec {
    std::string_view family;
    double points = 0.0; // 0: the window's size
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Left, top, width and height in twips (1440 to the inch). A control inside a
// frame is placed relative to that frame. A line runs from (left, top) to
// (left + width, top + height); windows are centred, so left and top are 0.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct ControlSpec {
    std::string_view name; // the control's name, e.g. "cmdStart"
    ControlKind kind;
    std::string_view caption; // the text at design time, with its "&" access key
    std::string_view parent;  // the frame or menu that holds it; empty: the window
    TwipsRect rect;
    FontSpec font;
    std::string_view notes;
};

// The main window (Dialogue) and the About dialog (frmAbout); the window
// itself comes first, its size being the client area.
std::span<const ControlSpec> MainWindowControls();
std::span<const ControlSpec> AboutControls();
// File > Export (frmExport): one check box a format. The form is drawn for
// kExportDrawnRows formats; each further one moves the buttons and the bottom
// edge down by kExportRowStep, and the check box of row i lies i steps below chkFormat.
std::span<const ControlSpec> ExportControls();
inline constexpr int kExportRowStep = 300;
inline constexpr int kExportDrawnRows = 8;

// The control of that name; a name that is not there is a programming error
// (it throws std::out_of_range naming it).
const ControlSpec& MainWindowControl(std::string_view name);
const ControlSpec& AboutControl(std::string_view name);
const ControlSpec& ExportControl(std::string_view name);

// Where the access-key letter stands in caption, npos when it has none
// ("E&xit" gives 2; "&&" is a plain ampersand and marks nothing).
std::string_view::size_type AccessKeyIndex(std::string_view caption);
char AccessKey(std::string_view caption); // upper case; 0 when there is none

// The colours the controls are drawn in, as 0xRRGGBB.
inline constexpr unsigned kEtchGrey = 0x808080;
inline constexpr unsigned kEtchWhite = 0xFFFFFF;
inline constexpr unsigned kLinkBlue = 0x0000FF;
// The link under the pointer: a darker blue that stays readable on the dialog's
// face colour (the system's highlight-text colour is white on most systems).
inline constexpr unsigned kLinkHover = 0x000080;

// The About description may grow to here (twips): the drawn width is too narrow
// for today's fonts, and the room under the logo is free.
inline constexpr int kAboutDescriptionRight = 5610;

// The elapsed-time timer's interval.
inline constexpr int kTimerMilliseconds = 1000;

} // namespace tavrel::form
