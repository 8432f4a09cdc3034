/*
 * Holds the layout of three windows as compile-time tables: names, kinds, captions, rectangles,
 * fonts and a note on behaviour that the other fields do not carry. Callers take a whole table as
 * a span, or one entry by name through a shared linear search that throws when the name is absent.
 * Each table starts with the entry for the window itself. Two further functions read the access
 * key out of a caption's ampersand markup and do not touch the tables. Nothing here changes at run
 * time, so no call has to come before another.
 */
#include "form/form.h"

#include <array>
#include <cctype>
#include <stdexcept>
#include <string>

namespace tavrel::form {

namespace {

using K = ControlKind;

// Empty braces leave every value to FontSpec's own initialisers, so changing those changes each
// control that names kDefault.
constexpr FontSpec kDefault{};
constexpr FontSpec kTitleFont{"Arial", 15.75, true, true, false};
constexpr FontSpec kSansBold{"MS Sans Serif", 8.25, true, false, false};
constexpr FontSpec kLinkFont{"MS Sans Serif", 8.25, true, false, true};

// The array length is deduced from the entries, which is why each one spells out ControlSpec: bare
// braces would give the compiler no element type. The fourth value names the container and is
// empty for a control directly on the window. Containers stand before their children, so code that
// builds in table order meets the parent first. A child's rectangle counts from its container:
// optGridRel at (240, 360) in boxGrid at (120, 1440) lies at (360, 1800) in the window. grdComp
// starts at 4320, below the window's height of 4095.
constexpr std::array kMainWindow{
    ControlSpec{"Dialogue",
                K::Window,
                "",
                "",
                {0, 0, 6735, 4095},
                kDefault,
                "fixed single border, no minimize or maximize box, centred, hidden until start-up shows it"},
    ControlSpec{"Picture1", K::Picture, "", "", {120, 120, 495, 495}, kDefault, "the program icon, no border"},
    ControlSpec{
        "lblTitre", K::Label, "", "", {840, 120, 2385, 345}, kTitleFont, "the product name, transparent background"},
    ControlSpec{"lblVersion", K::Label, "Version", "", {840, 480, 2325, 225}, kSansBold, ""},
    ControlSpec{"picLogo", K::Picture, "", "", {5040, 120, 1560, 810}, kDefault, "the logo, no border"},
    ControlSpec{"Line1_1", K::Line, "", "", {0, 0, 7320, 0}, kDefault, "grey half of the etch under the menu bar"},
    ControlSpec{"Line1_0", K::Line, "", "", {0, 0, 7320, 0}, kDefault, "white half, one pixel below"},
    ControlSpec{"Etiquette1", K::Label, "Open Design :  ", "", {120, 1080, 1095, 255}, kDefault, ""},
    ControlSpec{"DesignName",
                K::TextBox,
                "",
                "",
                {1320, 1080, 5295, 315},
                kDefault,
                "no border, button-face background, read-only"},
    ControlSpec{"boxGrid", K::Frame, "Grid", "", {120, 1440, 1935, 975}, kDefault, ""},
    ControlSpec{
        "optGridRel", K::OptionButton, "&Relative", "boxGrid", {240, 360, 1095, 195}, kDefault, "selected at start"},
    ControlSpec{"optGridAbs", K::OptionButton, "&Absolute", "boxGrid", {240, 600, 1095, 195}, kDefault, ""},
    ControlSpec{"boxUnits", K::Frame, "Units", "", {2400, 1440, 1935, 975}, kDefault, ""},
    ControlSpec{"optUnitsMils",
                K::OptionButton,
                "&English (mils)",
                "boxUnits",
                {240, 360, 1335, 255},
                kDefault,
                "selected at start"},
    ControlSpec{"optUnitsMm", K::OptionButton, "&Metric (mm)", "boxUnits", {240, 600, 1335, 255}, kDefault, ""},
    ControlSpec{"boxOrigin", K::Frame, "Origin", "", {4680, 1440, 1935, 975}, kDefault, ""},
    ControlSpec{
        "optOrgCent", K::OptionButton, "&Centroid", "boxOrigin", {240, 360, 1335, 255}, kDefault, "selected at start"},
    ControlSpec{"optOrgComp", K::OptionButton, "&Pin #1", "boxOrigin", {240, 600, 1335, 255}, kDefault, ""},
    ControlSpec{"Cadre_État",
                K::Frame,
                "Status",
                "",
                {120, 2520, 6495, 855},
                kDefault,
                "arrow pointer at start, hourglass while busy"},
    ControlSpec{"Status_0", K::Label, "", "Cadre_État", {240, 240, 6015, 255}, kDefault, "status line 0"},
    ControlSpec{"Status_1", K::Label, "", "Cadre_État", {240, 480, 6015, 255}, kDefault, "status line 1"},
    ControlSpec{"lblTime", K::Label, "Elapsed Time: 0:00:00", "", {240, 3720, 1935, 255}, kDefault, ""},
    ControlSpec{"cmdStart", K::Button, "&Start", "", {3960, 3600, 1215, 375}, kDefault, "focus at start-up"},
    ControlSpec{
        "cmdQuitter", K::Button, "E&xit", "", {5400, 3600, 1215, 375}, kDefault, "the cancel button: Esc presses it"},
    ControlSpec{"grdComp", K::Grid, "", "", {360, 4320, 7095, 255}, kDefault, "never shown"},
    ControlSpec{"Timer1", K::Timer, "", "", {}, kDefault, "1000 ms, off at start"},
    ControlSpec{"mnuFile", K::Menu, "&File", "", {}, kDefault, ""},
    ControlSpec{"mnuFileItem_0", K::MenuItem, "&Start", "mnuFile", {}, kDefault, ""},
    ControlSpec{"mnuFileExport", K::MenuItem, "&Export...", "mnuFile", {}, kDefault, "opens frmExport"},
    ControlSpec{"mnuFileItem_1", K::MenuItem, "E&xit", "mnuFile", {}, kDefault, ""},
    ControlSpec{"mnuHelp", K::Menu, "&?", "", {}, kDefault, ""},
    ControlSpec{"mnuHelpItem_0", K::MenuItem, "", "mnuHelp", {}, kDefault, "text set at start-up"},
};

// Some names, such as lblVersion and picLogo, also occur in the main window's table, so a name
// identifies a control only together with its form. The line widths are written as right end minus
// left start: 90 + (5654 - 90) and 105 + (5654 - 105) both end at 5654, and moving a start means
// changing it in both places.
constexpr std::array kAbout{
    ControlSpec{"frmAbout",
                K::Window,
                "About MyApp",
                "",
                {0, 0, 5730, 4065},
                kDefault,
                "fixed dialog border, no minimize or maximize box, not in the taskbar, centred"},
    ControlSpec{"picIcon", K::Picture, "", "", {240, 240, 480, 480}, kDefault, "the program icon"},
    ControlSpec{"picLogo", K::Picture, "", "", {4080, 120, 1560, 810}, kDefault, "the logo"},
    ControlSpec{"lblTitle", K::Label, "Application Title", "", {1050, 240, 2685, 480}, kDefault, "black text"},
    ControlSpec{"lblVersion", K::Label, "Version", "", {1050, 780, 2685, 225}, kDefault, ""},
    ControlSpec{"lblDescription", K::Label, "", "", {1050, 1125, 2685, 1290}, kDefault, "black text, several lines"},
    ControlSpec{
        "Label1", K::Label, "Send comments to:", "", {1080, 2520, 1365, 195}, kDefault, "sizes itself to its text"},
    ControlSpec{
        "lblEmail", K::Label, "", "", {2520, 2520, 2400, 255}, kLinkFont, "the support address, blue, hand pointer"},
    ControlSpec{"Line1_1", K::Line, "", "", {90, 2925, 5654 - 90, 0}, kDefault, "grey, drawn inside"},
    ControlSpec{"Line1_0", K::Line, "", "", {105, 2940, 5654 - 105, 0}, kDefault, "white, 2 pixels wide"},
    ControlSpec{"cmdOK", K::Button, "&OK", "", {4245, 3105, 1260, 345}, kDefault, "default and cancel button"},
    ControlSpec{"cmdSysInfo", K::Button, "&System Info...", "", {4260, 3555, 1245, 345}, kDefault, ""},
    ControlSpec{"lblDisclaimer", K::Label, "", "", {255, 3105, 3870, 825}, kDefault, "never filled"},
};

// chkFormat is a single entry standing for a column of boxes. A box is 255 high and the buttons
// begin at 3060, so a row stays clear of them only while its top is at most 2805; with the first
// row at 480, that leaves 2325 for all the steps together.
constexpr std::array kExport{
    ControlSpec{"frmExport",
                K::Window,
                "Export",
                "",
                {0, 0, 7560, 3600},
                kDefault,
                "fixed dialog border, no minimize or maximize box, centred on the main window"},
    ControlSpec{"lblExport",
                K::Label,
                "After the run, also write these files beside the insertion file:",
                "",
                {120, 120, 7320, 255},
                kDefault,
                ""},
    ControlSpec{"chkFormat",
                K::CheckBox,
                "",
                "",
                {240, 480, 7200, 255},
                kDefault,
                "the first format's box; one a format, each kExportRowStep below the last; caption: name and "
                "description; checked: the choice kept from the last time"},
    ControlSpec{"cmdOK", K::Button, "OK", "", {4800, 3060, 1215, 375}, kDefault, "default button: keeps the choice"},
    ControlSpec{"cmdCancel", K::Button, "Cancel", "", {6225, 3060, 1215, 375}, kDefault, "cancel button"},
};

// The result refers into the caller's table and is not a copy, so it lives as long as that table;
// the ones here last for the whole program. The form argument serves only the error message.
const ControlSpec& Find(std::span<const ControlSpec> controls, std::string_view form, std::string_view name)
{
    // The comparison is exact, including case, and the first match wins, so a second entry with
    // the same name in one table could not be reached.
    for (const ControlSpec& control : controls) {
        if (control.name == name) {
            return control;
        }
    }
    // Throwing lets the function return a reference that is always valid, and a misspelt name
    // shows up at the first lookup with both names in the message.
    throw std::out_of_range(std::string(form) + " has no control named " + std::string(name));
}

} // namespace

// The span views the static table without copying it and stays valid for the life of the program.
std::span<const ControlSpec> MainWindowControls() { return kMainWindow; }

std::span<const ControlSpec> AboutControls() { return kAbout; }

std::span<const ControlSpec> ExportControls() { return kExport; }

// Throws std::out_of_range for a name that is not in this form's table, as do the two lookups
// below.
const ControlSpec& ExportControl(std::string_view name) { return Find(kExport, "frmExport", name); }

const ControlSpec& MainWindowControl(std::string_view name) { return Find(kMainWindow, "Dialogue", name); }

const ControlSpec& AboutControl(std::string_view name) { return Find(kAbout, "frmAbout", name); }

// The index counts bytes in the caption as written, ampersands included: "E&xit" gives 2, the
// place of the x. Text shown with the markers removed needs its own, smaller index.
std::string_view::size_type AccessKeyIndex(std::string_view caption)
{
    // Written as i + 1 < size because size() - 1 would wrap round for an empty caption. The bound
    // also keeps caption[i + 1] in range and means a lone ampersand at the end marks nothing.
    for (std::string_view::size_type i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (caption[i + 1] != '&') {
                return i + 1;
            }
            // Skipping the second half of the pair keeps it from being taken as a marker: in
            // "A&&B&C" the scan jumps from 1 to 3 and returns 5, the C.
            ++i; // "&&" is a literal ampersand
        }
    }
    return std::string_view::npos;
}

// Gives 'X' for "E&xit" and '?' for "&?", which has no upper case. A result of 0 means the caption
// has no access key.
char AccessKey(std::string_view caption)
{
    const auto index = AccessKeyIndex(caption);
    if (index == std::string_view::npos) {
        return 0;
    }
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative for a non-ASCII byte, hence the cast to unsigned char first.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[index])));
}

} // namespace tavrel::form
