// The native main window and About dialog under Wine, driven by their messages
// as a user's clicks and keys would drive them.
#include "app/app_core.h"
#include "base/version_label.h"
#include "base/win32_text.h"
#include "design/design_library.h"
#include "window_win32/about_win32.h"
#include "window_win32/export_win32.h"
#include "window_win32/main_window_win32.h"
#include "window_win32/win32_form.h"
#include "support/read_file.h"
#include "support/recording_library.h"
#include "version/version_info.h"
#include "window_win32/win32_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tavrel {
namespace {

using test::CountThreadWindows;
using test::MessageBoxAnswerer;
using test::WindowText;

// One program start: the window, the design library and the core, with the
// end of the program recorded instead of carried out.
struct Program {
    explicit Program(const std::string& designPath) : window(GetModuleHandleW(nullptr)), library(designPath)
    {
        window.SetEndProgram([this](int status) {
            ++ended;
            exitStatus = status;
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
        SendMessageW(window.Handle(), WM_COMMAND, static_cast<WPARAM>(Win32MainWindow::CommandId(name)), 0);
    }
    // A key pressed on the focused control, through the message loop as typed.
    void PressKey(UINT key, bool alt = false)
    {
        HWND target = GetFocus() != nullptr ? GetFocus() : window.Handle();
        if (alt) {
            PostMessageW(target, WM_SYSKEYDOWN, key, 0x20000000);
            PostMessageW(target, WM_SYSCHAR, key, 0x20000000);
        } else {
            PostMessageW(target, WM_KEYDOWN, key, 0);
        }
        win32::PumpPendingMessages();
    }

    Win32MainWindow window;
    DesignLibrary library;
    std::unique_ptr<AppCore> core;
    int ended = 0;
    int exitStatus = -1;
    bool designOpenAtEnd = true;
};

class Win32MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_design = (m_scratch.Path() / "board.kicad_pcb").string();
        std::filesystem::copy_file(test::SourceFile("examples/demo.kicad_pcb"), m_design);
    }
    void TearDown() override
    {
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
    SendMessageW(program.Control("cmdStart"), BM_CLICK, 0, 0);

    const std::filesystem::path written = m_scratch.Path() / "board.INS";
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_NE(test::ReadFile(written).find("U1"), std::string::npos);
    const std::wstring saved = WindowText(program.Control("Status_0"));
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
        std::filesystem::remove_all(output);
        if (c.blocked) {
            std::filesystem::create_directory(output);
        }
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
        EXPECT_FALSE(program.designOpenAtEnd);
    }
}

TEST_F(Win32MainWindowTest, AccessKeyStartsTheRun)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    program.PressKey('S', true);
    EXPECT_EQ(program.core->Phase(), AppPhase::Done);
}

TEST_F(Win32MainWindowTest, OneTickShowsOneSecond)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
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
}

TEST_F(Win32MainWindowTest, AboutOpensOnceAndClosesWithEnterOrEsc)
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
    }
    EXPECT_EQ(program.ended, 0);
}

TEST_F(Win32MainWindowTest, MailLinkOpensTheEncodedAddress)
{
    Program program(m_design);
    ASSERT_EQ(program.core->StartUp(), StartUpResult::Ready);
    std::wstring opened;
    Win32AboutDialog::SetUrlOpener([&opened](HWND, const std::wstring& url) { opened = url; });
    HWND about = Win32AboutDialog::ShowSingle(GetModuleHandleW(nullptr), program.window.Handle());
    HWND link = test::ChildWithText(about, L"@");
    ASSERT_NE(link, nullptr);
    SendMessageW(about, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(link), STN_CLICKED), reinterpret_cast<LPARAM>(link));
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

} // namespace
} // namespace tavrel
