// The native main window and About dialog under Wine, driven by their messages
// as a user's clicks and keys would drive them.
#include "app/app_core.h"
#include "base/version_label.h"
#include "base/win32_text.h"
#include "design/design_library.h"
#include "window_win32/about_win32.h"
#include "window_win32/corrections_win32.h"
#include "window_win32/export_win32.h"
#include "window_win32/editor_library_win32.h"
#include "window_win32/main_window_win32.h"
#include "window_win32/show_placement_win32.h"
#include "window_win32/win32_form.h"
#include "support/read_file.h"
#include "support/recording_library.h"
#include "version/version_info.h"
#include "window_win32/win32_test_support.h"

#include <dlgs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

namespace tavrel {
namespace {

using test::CountThreadWindows;
using test::MessageBoxAnswerer;
using test::WindowText;

// One program start: the window, the design library and the core, with the
// end of the program recorded instead of carried out.
struct Program {
    // The core is built from the window and the library, so the window can be given its core only
    // afterwards, through AttachCore. The end handler is set before either step, so that an end
    // during StartUp is recorded as well.
    explicit Program(const std::string& designPath) : window(GetModuleHandleW(nullptr)), library(designPath)
    {
        window.SetEndProgram([this](int status) {
            ++ended;
            exitStatus = status;
            // Read inside the handler, since the library may change state later: the value tells
            // whether the design was already closed when the program was told to end.
            designOpenAtEnd = library.IsOpen();
        });
        AppCoreSettings settings;
        settings.statusInterval = std::chrono::milliseconds(0);
        core = std::make_unique<AppCore>(window, library, std::move(settings));
        window.AttachCore(*core);
    }
    HWND Control(const char* name) const { return window.ControlWindow(name); }
    void Command(const char* name)
    {
        // SendMessageW returns after the window has handled the command, so a test can check the
        // result on its next line. A zero high word and a zero lParam are what a menu choice
        // carries.
        SendMessageW(window.Handle(), WM_COMMAND, static_cast<WPARAM>(Win32MainWindow::CommandId(name)), 0);
    }
    // A key pressed on the focused control, through the message loop as typed.
    void PressKey(UINT key, bool alt = false)
    {
        // GetFocus is null when no window of this thread has the focus; the key then goes to the
        // main window.
        HWND target = GetFocus() != nullptr ? GetFocus() : window.Handle();
        if (alt) {
            // Bit 29 of lParam (0x20000000) marks Alt as held down. The letter serves as key code
            // and character alike, since for A to Z the virtual key code equals the capital
            // letter.
            PostMessageW(target, WM_SYSKEYDOWN, key, 0x20000000);
            PostMessageW(target, WM_SYSCHAR, key, 0x20000000);
        } else {
            PostMessageW(target, WM_KEYDOWN, key, 0);
        }
        // Posted messages wait in the queue until they are pumped. Without this call the key would
        // still be unhandled when the caller makes its checks.
        win32::PumpPendingMessages();
    }

    // Members are destroyed in reverse order, so the core goes before the library and the window
    // it was built on. Keep core declared last of the three.
    Win32MainWindow window;
    DesignLibrary library;
    std::unique_ptr<AppCore> core;
    // A count instead of a flag, so that a test can tell one end from two.
    int ended = 0;
    // Neither EXIT_SUCCESS nor EXIT_FAILURE, so a status that was never delivered cannot pass for
    // a real one.
    int exitStatus = -1;
    // Starts as true, so that an expectation of false holds only if the end handler ran and found
    // the design closed.
    bool designOpenAtEnd = true;
};

// googletest makes a new fixture object for every test, so each starts from its own copy of the
// example design. The run writes its insertion file beside that copy, not into the examples
// folder.
class Win32MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_design = (m_scratch.Path() / "board.kicad_pcb").string();
        std::filesystem::copy_file(test::SourceFile("examples/demo.kicad_pcb"), m_design);
    }
    void TearDown() override
    {
        // The current dialog is reached through a static function, so one left open by a test, as
        // the mail link test does, could be met by the next.
        if (HWND about = Win32AboutDialog::Current()) {
            DestroyWindow(about);
        }
    }
    test::Win32Scratch m_scratch;
    std::string m_design;
};

TEST_F(Win32MainWindowTest, StartUpShowsTheDesignWithTheFocusOnStart)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    EXPECT_TRUE(IsWindowVisible(program.window.Handle()));
    EXPECT_EQ(WindowText(program.Control("DesignName")), std::wstring(m_design.begin(), m_design.end()));
    EXPECT_EQ(GetFocus(), program.Control("cmdStart"));
    EXPECT_EQ(WindowText(program.window.Handle()), L"Tavrel");
    // The label of this build's version, as the Qt window's tests take it.
    EXPECT_EQ(WindowText(program.Control("lblVersion")),
              WideFromCodePage(VersionLabelText(kBuiltInVersionInfo.major, kBuiltInVersionInfo.minor,
                                                kBuiltInVersionInfo.revision)));
    // Fixed size without minimize and maximize boxes; the client area as drawn.
    const LONG style = GetWindowLongW(program.window.Handle(), GWL_STYLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    RECT client;
    GetClientRect(program.window.Handle(), &client);
    const UINT dpi = win32::WindowDpi(program.window.Handle());
    EXPECT_EQ(client.right, win32::Px(6735, dpi));
    EXPECT_EQ(client.bottom, win32::Px(4095, dpi));
}

TEST_F(Win32MainWindowTest, StartEndsInTheDoneState)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    // The click is handled within this call, run included, so the file and the status lines can be
    // checked straight away.
    SendMessageW(program.Control("cmdStart"), BM_CLICK, 0, 0);

    const std::filesystem::path written = m_scratch.Path() / "board.INS";
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_NE(test::ReadFile(written).find("U1"), std::string::npos);
    const std::wstring saved = WindowText(program.Control("Status_0"));
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(saved.rfind(L"File saved as ", 0), 0u);
    EXPECT_EQ(saved.substr(saved.size() - 10), L"\\board.ins"); // the path in lower case
    EXPECT_EQ(WindowText(program.Control("Status_1")), L"Completed successfully! ");
    EXPECT_FALSE(IsWindowEnabled(program.Control("cmdStart")));
    HMENU file = GetSubMenu(GetMenu(program.window.Handle()), 0);
    EXPECT_TRUE(GetMenuState(file, static_cast<UINT>(Win32MainWindow::CommandId("mnuFileItem_0")), MF_BYCOMMAND) &
                MF_GRAYED);
    for (const char* option : {"optGridRel", "optGridAbs", "optUnitsMils", "optUnitsMm", "optOrgCent", "optOrgComp"}) {
        EXPECT_TRUE(IsWindowEnabled(program.Control(option))) << option;
    }
    EXPECT_EQ(program.core->Phase(), AppPhase::Done);
    EXPECT_EQ(program.ended, 0);
    // Start is disabled for good: the focus is on the selected Grid option,
    // where a second Space does no harm, and its focus mark is shown.
    EXPECT_EQ(GetFocus(), program.Control("optGridRel"));
    // The message returns the flags of what is hidden, so a cleared UISF_HIDEFOCUS means that the
    // focus mark is drawn.
    EXPECT_EQ(SendMessageW(program.window.Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);
    program.PressKey(VK_SPACE);
    EXPECT_EQ(program.ended, 0);
    EXPECT_EQ(SendMessageW(program.Control("optGridRel"), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Win32MainWindowTest, TheExitStatusTellsWhetherTheFileWasWritten)
{
    struct Case {
        const char* what;
        bool blocked; // a folder stands where the insertion file goes
        int status;
    };
    for (const Case c : {Case{"written", false, EXIT_SUCCESS}, Case{"write failed", true, EXIT_FAILURE}}) {
        const std::filesystem::path output = m_scratch.Path() / "board.INS";
        // The second pass finds the file written by the first; it has to go before a folder of the
        // same name can be created. A missing path is no error here.
        std::filesystem::remove_all(output);
        if (c.blocked) {
            std::filesystem::create_directory(output);
        }
        // A message box is modal: one raised during the run would keep the click below from
        // returning, so the answerer has to exist beforehand.
        MessageBoxAnswerer answerer(L"Tavrel");
        Program program(m_design);
        ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
        SendMessageW(program.Control("cmdStart"), BM_CLICK, 0, 0);
        program.Command("mnuFileItem_1");
        EXPECT_EQ(program.ended, 1) << c.what;
        EXPECT_EQ(program.exitStatus, c.status) << c.what;
    }
}

// Out of memory inside the run: caught at the window's edge (no exception
// unwinds through the system's frames), told, the program ended with 1.
TEST_F(Win32MainWindowTest, WhatEscapesTheRunIsToldAndEndsTheProgram)
{
    DesignLibrary library(m_design);
    test::RecordingLibrary recording(library);
    recording.ScriptThrow(test::DbxOp::TGetFirstComponent);
    Win32MainWindow window(GetModuleHandleW(nullptr));
    int ended = 0;
    int status = -1;
    window.SetEndProgram([&](int code) {
        ++ended;
        status = code;
    });
    AppCore core(window, recording);
    window.AttachCore(core);
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    MessageBoxAnswerer answerer(L"Tavrel");
    SendMessageW(window.ControlWindow("cmdStart"), BM_CLICK, 0, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(answerer.Texts().size(), 1u);
    EXPECT_NE(answerer.Texts()[0].find(L"Not enough memory"), std::wstring::npos);
}

TEST_F(Win32MainWindowTest, LongPathsAreShortenedInTheMiddleWithTheWholePathAsTooltip)
{
    // Within the 100 bytes that the design information holds (a longer path
    // is served by its name alone), far wider than the box.
    std::filesystem::path deep = m_scratch.Path();
    // The last 1 is the separator that the new folder adds. With a scratch path of 30 characters,
    // the path with the 15-character file name has 46, so room is 100 - 46 - 1 = 53, and 30 + 1 +
    // 53 + 1 + 15 gives 100.
    const std::size_t room = 100 - (deep / "board.kicad_pcb").string().size() - 1;
    ASSERT_GT(room, 40u) << deep.string();
    deep /= std::string(room, 'f');
    std::filesystem::create_directories(deep);
    const std::filesystem::path design = deep / "board.kicad_pcb";
    ASSERT_EQ(design.string().size(), 100u);
    std::filesystem::copy_file(m_design, design);
    const std::wstring whole = design.wstring();

    Program program(design.string());
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    const std::wstring shown = WindowText(program.Control("DesignName"));
    EXPECT_LT(shown.size(), whole.size());
    EXPECT_NE(shown.find(L"..."), std::wstring::npos) << std::string(shown.begin(), shown.end());
    EXPECT_EQ(shown.substr(shown.size() - 16), L"\\board.kicad_pcb"); // the file name stays whole
    EXPECT_EQ(program.window.ToolTipText("DesignName"), whole);

    SendMessageW(program.Control("cmdStart"), BM_CLICK, 0, 0);
    const std::wstring saved = WindowText(program.Control("Status_0"));
    EXPECT_NE(saved.find(L"..."), std::wstring::npos);
    // The tooltip holds the whole status line with its leading words, not just the path.
    EXPECT_EQ(program.window.ToolTipText("Status_0").rfind(L"File saved as ", 0), 0u);
    // A line that fits is shown whole and has no tooltip.
    EXPECT_EQ(WindowText(program.Control("Status_1")), L"Completed successfully! ");
    EXPECT_EQ(program.window.ToolTipText("Status_1"), L"");
}

TEST_F(Win32MainWindowTest, EscAndFileExitEndWithTheDesignClosed)
{
    for (const bool byEscape : {true, false}) {
        Program program(m_design);
        ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
        if (byEscape) {
            program.PressKey(VK_ESCAPE);
        } else {
            program.Command("mnuFileItem_1");
        }
        EXPECT_EQ(program.ended, 1) << (byEscape ? "Esc" : "File > Exit");
        // The value was taken at the moment of the end, so this checks the order: the design is
        // closed first, then the program ends.
        EXPECT_FALSE(program.designOpenAtEnd);
    }
}

TEST_F(Win32MainWindowTest, AccessKeyStartsTheRun)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    // PressKey pumps the queue before it returns, so the run that Alt+S starts is already over at
    // the next line.
    program.PressKey('S', true);
    EXPECT_EQ(program.core->Phase(), AppPhase::Done);
}

TEST_F(Win32MainWindowTest, OneTickShowsOneSecond)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    // The timer message is sent by hand, so the test need not wait for a real second to pass.
    SendMessageW(program.window.Handle(), WM_TIMER, 1, 0);
    EXPECT_EQ(WindowText(program.Control("lblTime")), L"Elapsed Time: 0:00:01");
}

TEST_F(Win32MainWindowTest, BusyPointersAreAnsweredWhereThePointerIs)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    program.window.SetWindowPointer(Pointer::Hourglass);
    // WM_SETCURSOR over Exit gives the arrow and tells the core (which, idle, does nothing).
    SendMessageW(program.window.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(program.Control("cmdQuitter")),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    // While busy, the wait pointer over the status lines and the path box too.
    program.window.SetStatusFramePointer(Pointer::Hourglass);
    for (const char* name : {"Status_0", "Status_1", "DesignName"}) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        const LRESULT handled =
            SendMessageW(program.window.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(program.Control(name)),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(handled, TRUE) << name;
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT)) << name;
    }
}

TEST_F(Win32MainWindowTest, AboutOpensOnceAndClosesWithEnterOrEscGivingTheFocusBack)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    for (const UINT key : {UINT{VK_RETURN}, UINT{VK_ESCAPE}}) {
        program.Command("mnuHelpItem_0");
        program.Command("mnuHelpItem_0");
        ASSERT_EQ(CountThreadWindows(L"TavrelAbout"), 1);
        HWND about = Win32AboutDialog::Current();
        EXPECT_EQ(WindowText(about), L"About Tavrel");
        program.PressKey(key);
        EXPECT_EQ(Win32AboutDialog::Current(), nullptr) << key;
        EXPECT_EQ(CountThreadWindows(L"TavrelAbout"), 0);
        // Back in the main window, the keys reach Start again.
        EXPECT_EQ(GetFocus(), program.Control("cmdStart")) << key;
    }
    EXPECT_EQ(program.ended, 0);
    program.PressKey(VK_RETURN);
    EXPECT_EQ(program.core->Phase(), AppPhase::Done);
}

TEST_F(Win32MainWindowTest, MailLinkOpensTheEncodedAddress)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    std::wstring opened;
    // Replaces the opener, so the click records the address in place of starting a mail program.
    Win32AboutDialog::SetUrlOpener([&opened](HWND, const std::wstring& url) { opened = url; });
    HWND about = Win32AboutDialog::ShowSingle(GetModuleHandleW(nullptr), program.window.Handle());
    HWND link = test::ChildWithText(about, L"@");
    ASSERT_NE(link, nullptr);
    // The same notification a clicked static control sends to its parent: its identifier in the
    // low word, STN_CLICKED in the high word, its handle in lParam.
    SendMessageW(about, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(link), STN_CLICKED), reinterpret_cast<LPARAM>(link));
    // In the subject, %3A stands for the colon and %20 for a space, so it reads "Tavrel: Bug
    // Report or comments".
    EXPECT_EQ(opened, L"mailto:support@tavrel.example?subject=Tavrel%3A%20Bug%20Report%20or%20comments");
    // The hand over the link.
    SendMessageW(about, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(Win32MainWindowTest, NoDesignAndFailedOpenNeverShowTheWindow)
{
    struct Case {
        std::string design;
        std::wstring message;
    };
    // The messages are compared as prefixes, so the second case leaves open what follows "DBX - ".
    const Case cases[] = {
        {"", L"Please open a .PCB file before starting this program!"},
        {(m_scratch.Path() / "missing.kicad_pcb").string(), L"DBX - "},
    };
    for (const Case& c : cases) {
        MessageBoxAnswerer answerer(L"Tavrel");
        Program program(c.design);
        const StartUpResult result = program.core->StartUp();
        EXPECT_NE(result, StartUpResult::Ready);
        EXPECT_FALSE(IsWindowVisible(program.window.Handle()));
        EXPECT_EQ(program.ended, 1);
        EXPECT_EQ(program.exitStatus, EXIT_FAILURE) << c.design;
        const auto texts = answerer.Texts();
        // An assertion that stops the test, because the next line reads texts[0], which must
        // exist. It also catches a second message box for the same failure.
        ASSERT_EQ(texts.size(), 1u) << c.design;
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << std::string(texts[0].begin(), texts[0].end());
    }
}

// File > Export: the kept choice is checked, the checked formats are kept and
// written beside the insertion file after the run, and at once once it is done.
TEST_F(Win32MainWindowTest, ExportWritesTheCheckedFormatsBesideTheInsertionFile)
{
    MessageBoxAnswerer answerer(L"Export");
    Win32MainWindow window(GetModuleHandleW(nullptr));
    window.SetEndProgram([](int) {});
    DesignLibrary library(m_design);
    PlacementRecorder recorder;
    ExportAfterRun exports(recorder);
    AppCoreSettings settings;
    settings.statusInterval = std::chrono::milliseconds(0);
    settings.observer = &exports;
    AppCore core(window, library, std::move(settings));
    window.AttachCore(core);
    std::string kept = "jlcpcb";
    AddExportCommand(window, GetModuleHandleW(nullptr), exports,
                     {[&kept] { return kept; }, [&kept](const std::string& text) { kept = text; }});
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);

    // Index 0 is kicad-pos, 2 jlcpcb, 3 pcbway (the built-ins' order).
    const auto answer = [](int check, bool* wasChecked) {
        SetExportDialogHook([check, wasChecked](HWND dialog) {
            // Every text whole and inside the dialog, the buttons too: the
            // longest descriptions are wider than the drawn form.
            RECT client;
            GetClientRect(dialog, &client);
            for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
                 control = GetWindow(control, GW_HWNDNEXT)) {
                RECT rect;
                GetWindowRect(control, &rect);
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
                const bool box = (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
                const int needed =
                    win32::CaptionWidth(control, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0))) +
                    (box ? win32::Px(win32::kCheckMarkTwips, win32::WindowDpi(dialog)) : 0);
                EXPECT_GE(rect.right - rect.left, needed) << Utf8FromWideLossy(WindowText(control));
                EXPECT_LE(rect.right, client.right) << Utf8FromWideLossy(WindowText(control));
            }
            *wasChecked = SendMessageW(ExportDialogControl(dialog, "chkFormat2"), BM_GETCHECK, 0, 0) == BST_CHECKED;
            SendMessageW(ExportDialogControl(dialog, "chkFormat" + std::to_string(check)), BM_CLICK, 0, 0);
            SendMessageW(ExportDialogControl(dialog, "cmdOK"), BM_CLICK, 0, 0);
        });
    };
    const auto exportCommand = [&window] {
        SendMessageW(window.Handle(), WM_COMMAND, static_cast<WPARAM>(Win32MainWindow::CommandId("mnuFileExport")), 0);
    };
    bool jlcpcbChecked = false;
    answer(0, &jlcpcbChecked);
    exportCommand();
    EXPECT_TRUE(jlcpcbChecked);
    EXPECT_EQ(kept, "kicad-pos,jlcpcb");

    SendMessageW(window.ControlWindow("cmdStart"), BM_CLICK, 0, 0);
    EXPECT_TRUE(std::filesystem::exists(m_scratch.Path() / "board-jlcpcb.csv"));
    EXPECT_TRUE(std::filesystem::exists(m_scratch.Path() / "board-top.pos"));
    EXPECT_TRUE(std::filesystem::exists(m_scratch.Path() / "board-bottom.pos"));

    answer(3, &jlcpcbChecked);
    exportCommand();
    EXPECT_TRUE(std::filesystem::exists(m_scratch.Path() / "board-pcbway.csv"));
    EXPECT_EQ(kept, "kicad-pos,jlcpcb,pcbway");
    SetExportDialogHook({});
    EXPECT_EQ(answerer.Texts().size(), 2u);
    core.ShutDown();
}

// File > Show Placement, just before Exit: nothing before the run; after
// it, the picture written beside the insertion file and handed to the shell.
TEST_F(Win32MainWindowTest, ShowPlacementWritesThePictureAndOpensItAfterTheRun)
{
    Win32MainWindow window(GetModuleHandleW(nullptr));
    window.SetEndProgram([](int) {});
    DesignLibrary library(m_design);
    PlacementRecorder recorder;
    AppCoreSettings settings;
    settings.statusInterval = std::chrono::milliseconds(0);
    settings.observer = &recorder;
    AppCore core(window, library, std::move(settings));
    window.AttachCore(core);
    std::vector<std::wstring> opened;
    AddShowPlacementItem(window, core, recorder, [&opened](HWND, const std::wstring& path) {
        opened.push_back(path);
        return true;
    });
    HMENU file = GetSubMenu(GetMenu(window.Handle()), 0);
    ASSERT_EQ(GetMenuItemCount(file), 4); // Start, Export, Show Placement, Exit
    EXPECT_EQ(GetMenuItemID(file, 2), static_cast<UINT>(Win32MainWindow::CommandId("mnuFileShowPlacement")));
    const auto choose = [&] {
        SendMessageW(window.Handle(), WM_COMMAND,
                     static_cast<WPARAM>(Win32MainWindow::CommandId("mnuFileShowPlacement")), 0);
    };
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    choose();
    EXPECT_TRUE(opened.empty()) << "before the run there is nothing to show";

    core.StartRun();
    choose();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened[0]), std::filesystem::absolute(m_scratch.Path() / "board.svg"));
    EXPECT_NE(test::ReadFile(opened[0]).find("<svg"), std::string::npos);
}

// A library that is there but unusable is explained before the open-file
// dialog; one that is nowhere is not (a machine without the editor).
TEST_F(Win32MainWindowTest, ABrokenEditorsLibraryIsExplainedAndAMissingOneIsNot)
{
    const std::string notALibrary = (m_scratch.Path() / "dbx32.dll").string();
    std::ofstream(notALibrary, std::ios::binary) << "not a library\r\n";
    const std::string lacking = std::string(TAVREL_TEST_DBX_DIR) + "\\lacking\\dbx32.dll";
    struct Case {
        std::string library;
        std::wstring message; // empty: no message
    };
    const Case cases[] = {
        {lacking, L"The design library " + std::wstring(lacking.begin(), lacking.end()) +
                      L" lacks the operation TGetPadShapeByLayer"},
        {notALibrary, L"Cannot load the design library " + std::wstring(notALibrary.begin(), notALibrary.end())},
        {(m_scratch.Path() / "nowhere" / "dbx32.dll").string(), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        MessageBoxAnswerer answerer(L"Tavrel");
        EXPECT_EQ(LoadEditorLibrary(c.library), nullptr);
        const auto texts = answerer.Texts();
        if (c.message.empty()) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << std::string(texts[0].begin(), texts[0].end());
        EXPECT_EQ(texts[0].find(L"%1"), std::wstring::npos);
        EXPECT_NE(texts[0].find(L"Choose a design file"), std::wstring::npos);
    }
}

// The whole text of a status line: the tooltip holds it where the line is shortened.
std::wstring WholeStatus(const Program& program, const char* name)
{
    const std::wstring tip = program.window.ToolTipText(name);
    return tip.empty() ? WindowText(program.Control(name)) : tip;
}

// File > Corrections: a file that cannot be used is shown and changes nothing;
// the picked rules correct the run, the status line says so, and the item is
// greyed once the run has started; the file is kept under HKCU and taken at
// the next start, where the dialog starts at it.
TEST_F(Win32MainWindowTest, CorrectionsCorrectTheRunAndAreKeptForTheNextStart)
{
    if (!CorrectionsAvailable()) {
        GTEST_SKIP() << "built without RE2: every rules file is refused";
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tavrel\\Tavrel", L"CorrectionsFile");
    MessageBoxAnswerer answerer(L"Tavrel");
    const std::string rules = test::SourceFile("examples/corrections.csv").string();
    const std::wstring named = L"Corrections: " + std::wstring(rules.begin(), rules.end()) + L" (6 rules)";
    std::vector<std::string> shown; // where each dialog started
    std::optional<std::string> pick;
    const RulesFilePicker picker = [&shown, &pick](HWND, const std::string& last) {
        shown.push_back(last);
        return pick;
    };
    {
        Program program(m_design);
        WindowCorrections corrections(RegistryCorrectionsStore());
        AddCorrectionsCommand(program.window, *program.core, corrections, picker);
        ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
        pick = m_design; // a board, no rules file
        program.Command("mnuFileCorrections");
        ASSERT_EQ(answerer.Texts().size(), 1u);
        EXPECT_NE(answerer.Texts()[0].find(L"The rules file could not be used."), std::wstring::npos);
        EXPECT_EQ(corrections.Rules(), nullptr);

        pick = rules;
        program.Command("mnuFileCorrections");
        EXPECT_EQ(WholeStatus(program, "Status_1"), named);
        SendMessageW(program.Control("cmdStart"), BM_CLICK, 0, 0);
        EXPECT_EQ(WholeStatus(program, "Status_1"), L"Completed successfully! 6 parts corrected");
        EXPECT_NE(test::ReadFile(m_scratch.Path() / "board.INS").find("U1"), std::string::npos);

        HMENU file = GetSubMenu(GetMenu(program.window.Handle()), 0);
        SendMessageW(program.window.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        const auto item = static_cast<UINT>(Win32MainWindow::CommandId("mnuFileCorrections"));
        EXPECT_TRUE(GetMenuState(file, item, MF_BYCOMMAND) & MF_GRAYED);
        program.Command("mnuFileCorrections");
        EXPECT_EQ(shown, (std::vector<std::string>{"", ""}));
        program.core->ShutDown();
    }
    Program again(m_design);
    WindowCorrections corrections(RegistryCorrectionsStore());
    AddCorrectionsCommand(again.window, *again.core, corrections, picker);
    EXPECT_EQ(WholeStatus(again, "Status_1"), named);
    ASSERT_EQ(again.core->StartUp(), StartUpResult::Ready);
    pick.reset(); // Cancel keeps the rules
    again.Command("mnuFileCorrections");
    EXPECT_EQ(shown.back(), rules);
    EXPECT_EQ(again.core->StartRun().corrections.corrected, 6);
    EXPECT_EQ(answerer.Texts().size(), 1u);
    again.core->ShutDown();
}

// The system's open dialog: it starts at the last file with its kind of table
// selected, and the kind chosen there comes back as the argument's prefix.
TEST_F(Win32MainWindowTest, TheRulesDialogTurnsTheFileTypeIntoTheTablesPrefix)
{
    const std::string rules = test::SourceFile("examples/corrections.csv").string();
    std::wstring path(rules.begin(), rules.end());
    std::replace(path.begin(), path.end(), L'/', L'\\');
    std::wstring selectedType;
    std::atomic<bool> stop{false};
    std::thread answer([&] {
        for (int tries = 0; tries < 500 && !stop; ++tries) {
            HWND dialog = FindWindowW(L"#32770", L"Corrections");
            if (dialog == nullptr || !IsWindowVisible(dialog)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            HWND types = GetDlgItem(dialog, cmb1);
            const auto index = SendMessageW(types, CB_GETCURSEL, 0, 0);
            wchar_t text[256] = L"";
            SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
            selectedType = text;
            SendMessageW(types, CB_SETCURSEL, 1, 0); // jlckicadtools
            // As a user's choice in the list ends: the dialog takes the type then.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
            SetWindowTextW(GetDlgItem(dialog, cmb13), path.c_str());
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            for (int wait = 0; wait < 250 && IsWindow(dialog); ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (IsWindow(dialog)) {
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); // the test fails rather than hangs
            }
            return;
        }
    });
    const std::optional<std::string> picked = SystemRulesFilePicker()(nullptr, "kikit:" + rules);
    stop = true;
    answer.join();
    EXPECT_EQ(selectedType, L"kikit table (*.csv *.txt)");
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, "jlckicadtools:" + std::string(path.begin(), path.end()));
}

} // namespace
} // namespace tavrel
