#pragma once
// Dialogue: the main window. A thin shell over AppCore: it lays out the
// controls, forwards their events to the core's handlers and shows what the
// core asks for through the WindowPort. The About dialog is its own business.

#include "app/app_core.h"
#include "app/window_port.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace tavrel {

class MainWindow final : public QMainWindow, public WindowPort {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The core whose handlers the window's events run. Set before StartUp.
    void AttachCore(AppCore& core) { m_core = &core; }

    // What EndProgram does, with the program's exit status (non-zero after a
    // failed open or a failed write). By default it removes a temporary file
    // still being written and ends the process at once (the core has closed the
    // design by then, and an old insertion file stays as it was). Tests record
    // the call instead.
    void SetEndProgram(std::function<void(int status)> endProgram) { m_endProgram = std::move(endProgram); }

    // Runs the core's StartUp with the busy pointer on, since the design is read
    // before the window appears; message boxes and the window itself get the
    // normal pointer back.
    StartUpResult StartUpCore();

    // WindowPort
    void ShowMessage(std::string_view title, std::string_view text, std::string_view detail) override;
    void SetCaption(std::string_view text) override;
    void SetTitleLabel(std::string_view text) override;
    void SetVersionLabel(std::string_view text) override;
    void SetAboutMenuText(std::string_view text) override;
    void SetDesignName(std::string_view text) override;
    void SetStatusLine(int index, std::string_view text) override;
    void SetTimeLabel(std::string_view text) override;
    void SetWindowPointer(Pointer pointer) override;
    void SetStatusFramePointer(Pointer pointer) override;
    void SetEnabled(Control control, bool enabled) override;
    void SetTimerRunning(bool running) override;
    void Repaint() override;
    void ShowWindow() override;
    void EndProgram() override;
    RunOptions SelectedOptions() const override;
    void ProcessEvents() override;
    void SetFocus(Control control) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler of the core; what escapes it is told and ends the program.
    void AtTheEdge(const std::function<void()>& handler);
    void BuildControls();
    void BuildMenus();
    void ShowAbout();
    void EndStartUpPointer();

    AppCore* m_core = nullptr;
    std::function<void(int status)> m_endProgram;
    bool m_startUpPointer = false;

    QWidget* m_surface = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_version = nullptr;
    QLineEdit* m_designName = nullptr;
    QRadioButton* m_gridRel = nullptr;
    QRadioButton* m_gridAbs = nullptr;
    QRadioButton* m_unitsMils = nullptr;
    QRadioButton* m_unitsMm = nullptr;
    QRadioButton* m_orgCent = nullptr;
    QRadioButton* m_orgComp = nullptr;
    QGroupBox* m_statusFrame = nullptr;
    std::array<QLabel*, 2> m_status{};
    QLabel* m_time = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_exit = nullptr;
    QAction* m_fileStart = nullptr;
    QAction* m_fileExit = nullptr;
    QAction* m_about = nullptr;
    QTimer* m_timer = nullptr; // Timer1
};

// The design the program opens: the first argument after the program name, or,
// without one, the design the user picks in an open-file dialog. Nothing when
// the dialog is cancelled: the program then ends quietly.
std::optional<std::string> DesignPathFromArguments(const QStringList& arguments, QWidget* parent = nullptr);

// What `tavrel --help` (or -h) and `tavrel --version` print, read from the raw
// arguments before any window or display is needed; nothing for any other
// command line. The arguments after "--" are designs.
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments);

// The open-file dialog's filters, the first one (both kinds of design) selected.
QStringList DesignFileFilters();

} // namespace tavrel
