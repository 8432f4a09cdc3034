/*
 * Builds the main window from the form description's twips layout, hands user actions to the
 * attached AppCore and carries out the display calls made on the window. Widgets, menus and timer
 * are created in the constructor, while the core is attached later; until then the handlers do
 * nothing. Start, Exit, the timer and closing run through AtTheEdge, which turns an escaped
 * exception into a message and the end of the process. A wait cursor covers start-up and is taken
 * down once, by whichever path gets there first. The free functions at the end find the design
 * path and answer the help and version options.
 */
#include "window/main_window.h"

#include "about/about_dialog.h"
#include "app/app_core.h"
#include "app/escaped_failure.h"
#include "form/form.h"
#include "output/pending_temporary.h"
#include "ui/colour_line.h"
#include "ui/message_box.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"
#include "ui/twips.h"
#include "version/version_info.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace tavrel {

namespace {

// Converts drawn positions to pixels at one resolution, fixed at construction. At 96 dots per inch
// a pixel is 15 twips, so 300 twips become 20 pixels.
class TwipsLayout {
public:
    explicit TwipsLayout(double dpi) : m_dpi(dpi) {}

    int Px(int twips) const { return TwipsToPixels(twips, m_dpi); }

    // Places widget at its drawn place (rect, in twips). The platform's fonts are wider than those
    // the window was drawn with, so where a control's text needs more room it
    // grows to the right (never beyond maxRight) and about its middle line.
    void Place(QWidget* widget, const form::TwipsRect& drawn, int maxRight = 0) const
    {
        QRect rect(Px(drawn.left), Px(drawn.top), Px(drawn.width), Px(drawn.height));
        const QSize hint = widget->sizeHint();
        // A maxRight of 0 keeps the drawn size exactly. Otherwise it is a limit in twips in the
        // parent's coordinates: a control at x 10, drawn 40 wide and needing 70, gets 50 when the
        // limit lies at pixel 60.
        if (maxRight > 0 && hint.width() > rect.width()) {
            rect.setWidth(std::min(hint.width(), Px(maxRight) - rect.left()));
        }
        if (hint.height() > rect.height() && maxRight > 0) {
            const int grow = hint.height() - rect.height();
            // Splits the growth without losing the odd pixel: for a growth of 3 the top moves up
            // by 1 and the bottom down by 2.
            rect.adjust(0, -grow / 2, 0, grow - grow / 2);
        }
        widget->setGeometry(rect);
    }

private:
    double m_dpi;
};

// A text that does not fit its control loses its middle, so that both the start
// of a path and its file name stay readable (/home/…/rev-C/board.INS).
QString ElidedToFit(const QString& text, const QFont& font, int width)
{
    // Subtracting margins from a narrow control can make the width negative, hence the floor at 0.
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, std::max(width, 0));
}

// QLineEdit keeps this much room on either side of its text.
constexpr int kLineEditTextMargin = 3;

// Keeps the application's font family and changes size and weight alone; the size may be
// fractional, as with 8.25 points.
QFont SystemSans(double pointSize, bool bold)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// The control's description; the widget or action takes its name.
const form::ControlSpec& Described(QObject* object, std::string_view name)
{
    const form::ControlSpec& control = form::MainWindowControl(name);
    object->setObjectName(ToQString(control.name));
    return control;
}

QString CaptionOf(std::string_view name) { return ToQString(form::MainWindowControl(name).caption); }

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_endProgram([](int status) {
          // Exit in the middle of the write: the old insertion file stays, and
          // the temporary beside it goes.
          RemovePendingTemporary();
          // _Exit runs no destructors or atexit handlers and need not flush streams, so what is
          // still buffered is flushed by hand. For the same reason the temporary is removed
          // explicitly above.
          std::fflush(nullptr);
          std::_Exit(status);
      })
{
    Described(this, "Dialogue");
    setWindowIcon(ProgramIcon());
    // Has to precede BuildControls: child widgets inherit this font, the title font starts from
    // it, and Place measures size hints with it.
    setFont(SystemSans(8.25, false));
    BuildControls();
    BuildMenus();
    // The client area under the menu bar is fixed; the menu bar adds its own height.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();

    m_timer = new QTimer(this);
    Described(m_timer, "Timer1");
    m_timer->setInterval(form::kTimerMilliseconds);
    // The core is looked up when the timer fires, not when the connection is made, so it can be
    // attached after construction. The timer stays idle until SetTimerRunning starts it.
    connect(m_timer, &QTimer::timeout, this, [this] { AtTheEdge([this] { m_core->TimerTick(); }); });

    // The window's cancel button: Esc presses Exit.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Needs the button from BuildControls. Going through click() gives Esc the same path as the
    // mouse, and a disabled Exit ignores it.
    connect(escape, &QShortcut::activated, m_exit, &QPushButton::click);
}

MainWindow::~MainWindow() = default;

// Creates the surface first, as the other controls are its children or sit in frames on it. Qt
// takes the tab order from the order of creation, so moving a block here also changes where Tab
// goes next.
void MainWindow::BuildControls()
{
    const TwipsLayout twips(logicalDpiY());
    const auto px = [&twips](int value) { return twips.Px(value); };

    m_surface = new QWidget(this);
    m_surface->setObjectName(QStringLiteral("surface"));
    const form::TwipsRect client = form::MainWindowControl("Dialogue").rect;
    m_surface->setFixedSize(px(client.width), px(client.height));
    // Without tracking, Qt reports moves only while a mouse button is held, and eventFilter would
    // miss plain hovering.
    m_surface->setMouseTracking(true);
    m_surface->installEventFilter(this);
    setCentralWidget(m_surface);

    // The etched separator under the menu bar: a grey line over a white one,
    // one pixel apart.
    const auto line = [this, &px](std::string_view name, int y, unsigned rgb) {
        // The y position and the height are in pixels, not twips, so the two lines stay adjacent
        // at any resolution; the width alone is scaled.
        Described(AddColourLine(m_surface, QRect(0, y, px(form::MainWindowControl(name).rect.width), 1), rgb), name);
    };
    line("Line1_1", 0, form::kEtchGrey);
    line("Line1_0", 1, form::kEtchWhite);

    auto* icon = new QLabel(m_surface);
    twips.Place(icon, Described(icon, "Picture1").rect);
    // The picture is drawn at the label's size, so the label must have been placed before this.
    icon->setPixmap(ProgramPicture(QStringLiteral("tavrel"), icon->size(), devicePixelRatioF()));

    m_title = new QLabel(m_surface);
    const form::ControlSpec& title = Described(m_title, "lblTitre");
    QFont titleFont = font();
    // The family drawn where it is installed, else a metric twin, else any sans.
    titleFont.setFamilies({ToQString(title.font.family), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                           QStringLiteral("Helvetica"), titleFont.family()});
    titleFont.setStyleHint(QFont::SansSerif);
    titleFont.setPointSizeF(title.font.points);
    titleFont.setBold(title.font.bold);
    titleFont.setItalic(title.font.italic);
    m_title->setFont(titleFont);
    m_title->setAttribute(Qt::WA_TranslucentBackground);
    twips.Place(m_title, title.rect);

    m_version = new QLabel(m_surface);
    const form::ControlSpec& version = Described(m_version, "lblVersion");
    m_version->setText(ToQString(version.caption));
    m_version->setFont(SystemSans(version.font.points, version.font.bold));
    twips.Place(m_version, version.rect);

    auto* logo = new QLabel(m_surface);
    twips.Place(logo, Described(logo, "picLogo").rect);
    logo->setPixmap(ProgramPicture(QStringLiteral("tavrel_logo"), logo->size(), devicePixelRatioF()));

    const form::TwipsRect designRect = form::MainWindowControl("DesignName").rect;
    auto* openDesign = new QLabel(m_surface);
    const form::ControlSpec& openDesignSpec = Described(openDesign, "Etiquette1");
    openDesign->setText(ToQString(openDesignSpec.caption));
    // It may grow up to the design name beside it.
    twips.Place(openDesign, openDesignSpec.rect, designRect.left);

    m_designName = new QLineEdit(m_surface);
    Described(m_designName, "DesignName");
    m_designName->setFrame(false);
    m_designName->setReadOnly(true);
    QPalette designPalette = m_designName->palette();
    // Base is the colour a line edit paints behind its text; taking the button colour makes the
    // frameless, read-only field look like a label.
    designPalette.setColor(QPalette::Base, designPalette.color(QPalette::Button));
    m_designName->setPalette(designPalette);
    twips.Place(m_designName, designRect);

    // The three option frames, each a pair of exclusive buttons; a button's
    // text may grow to just inside its frame's right edge.
    const auto optionFrame = [&](std::string_view name, std::string_view firstName, std::string_view secondName,
                                 QRadioButton*& first, QRadioButton*& second) {
        auto* frame = new QGroupBox(m_surface);
        const form::ControlSpec& box = Described(frame, name);
        frame->setTitle(ToQString(box.caption));
        frame->setCursor(Qt::ArrowCursor);
        twips.Place(frame, box.rect);
        // Measured in the frame's own coordinates, since the buttons are its children. In a frame
        // 2000 twips wide a text may reach 1940, which at 96 dots per inch stops 4 pixels short of
        // the edge.
        const int buttonRight = box.rect.width - 60;
        first = new QRadioButton(frame);
        const form::ControlSpec& firstSpec = Described(first, firstName);
        first->setText(ToQString(firstSpec.caption));
        twips.Place(first, firstSpec.rect, buttonRight);
        second = new QRadioButton(frame);
        const form::ControlSpec& secondSpec = Described(second, secondName);
        second->setText(ToQString(secondSpec.caption));
        twips.Place(second, secondSpec.rect, buttonRight);
        // Radio buttons sharing a parent exclude each other, which is why each pair has its own
        // frame. The first one starts checked, so SelectedOptions begins with Relative, Mils and
        // Centroid.
        first->setChecked(true);
    };
    optionFrame("boxGrid", "optGridRel", "optGridAbs", m_gridRel, m_gridAbs);
    optionFrame("boxUnits", "optUnitsMils", "optUnitsMm", m_unitsMils, m_unitsMm);
    optionFrame("boxOrigin", "optOrgCent", "optOrgComp", m_orgCent, m_orgComp);

    m_statusFrame = new QGroupBox(m_surface);
    const form::ControlSpec& statusFrame = Described(m_statusFrame, "Cadre_État");
    m_statusFrame->setTitle(ToQString(statusFrame.caption));
    m_statusFrame->setCursor(Qt::ArrowCursor);
    twips.Place(m_statusFrame, statusFrame.rect);
    for (std::size_t i = 0; i < m_status.size(); ++i) {
        m_status[i] = new QLabel(m_statusFrame);
        // The form description must hold a Status_ entry for each slot of m_status, counted from
        // 0, with its place given relative to the status frame.
        const std::string name = "Status_" + std::to_string(i);
        twips.Place(m_status[i], Described(m_status[i], name).rect);
    }

    const form::TwipsRect startRect = form::MainWindowControl("cmdStart").rect;
    m_time = new QLabel(m_surface);
    const form::ControlSpec& timeSpec = Described(m_time, "lblTime");
    m_time->setText(ToQString(timeSpec.caption));
    // It may grow up to the Start button.
    twips.Place(m_time, timeSpec.rect, startRect.left);

    m_start = new QPushButton(m_surface);
    const form::ControlSpec& start = Described(m_start, "cmdStart");
    m_start->setText(ToQString(start.caption));
    m_start->setCursor(Qt::ArrowCursor);
    // Enter presses the focused button, as Space does; outside a dialog Qt's
    // buttons take Enter only when they are auto-default.
    m_start->setAutoDefault(true);
    twips.Place(m_start, start.rect);
    connect(m_start, &QPushButton::clicked, this, [this] { AtTheEdge([this] { m_core->StartRun(); }); });

    m_exit = new QPushButton(m_surface);
    const form::ControlSpec& exitSpec = Described(m_exit, "cmdQuitter");
    m_exit->setText(ToQString(exitSpec.caption));
    m_exit->setCursor(Qt::ArrowCursor);
    m_exit->setMouseTracking(true);
    m_exit->installEventFilter(this);
    m_exit->setAutoDefault(true);
    twips.Place(m_exit, exitSpec.rect);
    connect(m_exit, &QPushButton::clicked, this, [this] { AtTheEdge([this] { m_core->ShutDown(); }); });
}

void MainWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(CaptionOf("mnuFile"));
    // AddExportItem searches for the menu by this object name, so renaming it would leave the
    // export item out.
    Described(file, "mnuFile");
    m_fileStart = file->addAction(CaptionOf("mnuFileItem_0"));
    Described(m_fileStart, "mnuFileItem_0");
    m_fileExit = file->addAction(CaptionOf("mnuFileItem_1"));
    Described(m_fileExit, "mnuFileItem_1");
    // The numbers passed to FileMenu are fixed in the handlers, not taken from menu positions, so
    // items inserted between Start and Exit do not disturb them.
    connect(m_fileStart, &QAction::triggered, this, [this] { AtTheEdge([this] { m_core->FileMenu(0); }); });
    connect(m_fileExit, &QAction::triggered, this, [this] { AtTheEdge([this] { m_core->FileMenu(1); }); });

    QMenu* help = menuBar()->addMenu(CaptionOf("mnuHelp"));
    Described(help, "mnuHelp");
    // Its text is set at start-up.
    m_about = help->addAction(CaptionOf("mnuHelpItem_0"));
    Described(m_about, "mnuHelpItem_0");
    connect(m_about, &QAction::triggered, this, &MainWindow::ShowAbout);
}

void MainWindow::ShowAbout() { AboutDialog::ShowSingle(this); }

// Shows the wait cursor while the core starts up, and answers NotStarted when no core is attached.
// ShowMessage, ShowWindow and EndProgram also take the cursor down, so it may be gone before
// StartUp returns.
StartUpResult MainWindow::StartUpCore()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_startUpPointer = true;
    const StartUpResult result = m_core != nullptr ? m_core->StartUp() : StartUpResult::NotStarted;
    EndStartUpPointer();
    return result;
}

void MainWindow::EndStartUpPointer()
{
    // Override cursors form a stack, and restoring once too often would remove one set by other
    // code. Clearing the flag in the same step makes further calls harmless.
    if (std::exchange(m_startUpPointer, false)) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void MainWindow::ShowMessage(std::string_view title, std::string_view text, std::string_view detail)
{
    // Taken down before the box opens, so that the user does not face a wait cursor over a box
    // that waits for an answer. It is not put back afterwards.
    EndStartUpPointer();
    // Before start-up shows the window a box of its own, centred on the screen.
    ShowPlainMessageBox(isVisible() ? this : nullptr, title, text, detail);
}

void MainWindow::SetCaption(std::string_view text) { setWindowTitle(ToQString(text)); }

void MainWindow::SetTitleLabel(std::string_view text) { m_title->setText(ToQString(text)); }

void MainWindow::SetVersionLabel(std::string_view text) { m_version->setText(ToQString(text)); }

void MainWindow::SetAboutMenuText(std::string_view text) { m_about->setText(ToQString(text)); }

void MainWindow::SetDesignName(std::string_view text)
{
    const QString whole = ToQString(text);
    // The text area is the field less its margins: a field 200 pixels wide leaves 194. The text is
    // cut for the width at this moment, which holds because the window's size is fixed.
    m_designName->setText(ElidedToFit(whole, m_designName->font(), m_designName->width() - 2 * kLineEditTextMargin));
    m_designName->setCursorPosition(0);
    m_designName->setToolTip(whole);
}

// An index outside the status labels is ignored.
void MainWindow::SetStatusLine(int index, std::string_view text)
{
    if (index >= 0 && index < static_cast<int>(m_status.size())) {
        QLabel* line = m_status[static_cast<std::size_t>(index)];
        const QString whole = ToQString(text);
        const QString shown = ElidedToFit(whole, line->font(), line->contentsRect().width());
        line->setText(shown);
        // The tooltip appears only when the text was cut; clearing it otherwise keeps an earlier,
        // longer line from lingering.
        line->setToolTip(shown == whole ? QString() : whole);
    }
}

void MainWindow::SetTimeLabel(std::string_view text) { m_time->setText(ToQString(text)); }

void MainWindow::SetWindowPointer(Pointer pointer)
{
    if (pointer == Pointer::Hourglass) {
        // Child widgets without a cursor of their own inherit this one. The frames and the two
        // buttons set an arrow, so they keep it; the status frame follows through
        // SetStatusFramePointer.
        m_surface->setCursor(Qt::WaitCursor);
    } else {
        m_surface->unsetCursor();
    }
}

void MainWindow::SetStatusFramePointer(Pointer pointer)
{
    m_statusFrame->setCursor(pointer == Pointer::Hourglass ? Qt::WaitCursor : Qt::ArrowCursor);
}

// For Start the focus is moved before the button is disabled, because Qt passes the focus on by
// itself as soon as the focused widget is disabled.
void MainWindow::SetEnabled(Control control, bool enabled)
{
    switch (control) {
    case Control::Start:
        if (!enabled && m_start->hasFocus()) {
            // Left alone, the focus would pass on to Exit, where the next Space
            // would end the program; the window's surface takes no keys.
            m_surface->setFocus(Qt::OtherFocusReason);
        }
        m_start->setEnabled(enabled);
        break;
    case Control::FileStart: m_fileStart->setEnabled(enabled); break;
    case Control::OptGridAbs: m_gridAbs->setEnabled(enabled); break;
    case Control::OptGridRel: m_gridRel->setEnabled(enabled); break;
    case Control::OptOrgCent: m_orgCent->setEnabled(enabled); break;
    case Control::OptOrgComp: m_orgComp->setEnabled(enabled); break;
    case Control::OptUnitsMils: m_unitsMils->setEnabled(enabled); break;
    case Control::OptUnitsMm: m_unitsMm->setEnabled(enabled); break;
    }
}

void MainWindow::SetTimerRunning(bool running)
{
    if (running) {
        // Starting a timer that already runs begins its interval anew.
        m_timer->start();
    } else {
        m_timer->stop();
    }
}

// Unlike update(), this paints before it returns, so a change shows even while a run keeps the
// event loop waiting.
void MainWindow::Repaint() { repaint(); }

void MainWindow::ShowWindow()
{
    EndStartUpPointer();
    // The final size must be known before centring. On a free area of 1920 by 1080 at the origin,
    // a frame of 600 by 400 goes to 660, 340.
    adjustSize();
    const QRect screenArea = screen()->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(screenArea.center());
    move(frame.topLeft());
    show();
    activateWindow();
    m_start->setFocus(Qt::OtherFocusReason);
}

// Ends the process through m_endProgram, with a failure status when the attached core reports that
// it failed. The function set in the constructor does not return, so the timer and the cursor are
// dealt with first.
void MainWindow::EndProgram()
{
    m_timer->stop();
    EndStartUpPointer();
    m_endProgram(m_core != nullptr && m_core->Failed() ? EXIT_FAILURE : EXIT_SUCCESS);
}

// Reads one button of each pair, as the other is its opposite; an unchecked one means Relative,
// Mils or Centroid.
RunOptions MainWindow::SelectedOptions() const
{
    RunOptions options;
    options.grid = m_gridAbs->isChecked() ? GridOption::Absolute : GridOption::Relative;
    options.units = m_unitsMm->isChecked() ? UnitsOption::Millimetres : UnitsOption::Mils;
    options.origin = m_orgComp->isChecked() ? OriginOption::Pin1 : OriginOption::Centroid;
    return options;
}

// Timer ticks, clicks and closing can be handled inside this call, so a caller in the middle of a
// run must expect the core to be entered again.
void MainWindow::ProcessEvents() { QCoreApplication::processEvents(); }

void MainWindow::SetFocus(Control control)
{
    QWidget* widget = nullptr;
    switch (control) {
    case Control::Start: widget = m_start; break;
    case Control::FileStart: return; // a menu item holds no focus
    case Control::OptGridAbs: widget = m_gridAbs; break;
    case Control::OptGridRel: widget = m_gridRel; break;
    case Control::OptOrgCent: widget = m_orgCent; break;
    case Control::OptOrgComp: widget = m_orgComp; break;
    case Control::OptUnitsMils: widget = m_unitsMils; break;
    case Control::OptUnitsMm: widget = m_unitsMm; break;
    }
    // Styles draw the focus mark only once the keyboard has moved the focus;
    // a Tab's reason says that it has.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // Each Control value has to set widget or return in the switch above, since the pointer is
    // used here without a check.
    widget->setFocus(Qt::TabFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window takes the same way out as Exit. The accept below is reached when no core
    // is attached or when ShutDown returns.
    AtTheEdge([this] { m_core->ShutDown(); });
    event->accept();
}

// Runs a handler that calls the core, and does nothing while no core is attached, which is what
// lets handlers use m_core unchecked. A handler entered during ProcessEvents gets its own try
// block, so its exception does not travel back through Qt's code to the outer one.
void MainWindow::AtTheEdge(const std::function<void()>& handler)
{
    if (m_core == nullptr) {
        return;
    }
    try {
        handler();
    } catch (...) {
        // The one place where what the run could not mend ends the program:
        // Qt's event loop must not see an exception.
        const std::string text = EscapedFailureText(std::current_exception(), m_core->OpenDesignPath());
        // The message box runs its own event loop, in which a live timer would call into the core
        // again after the failure.
        m_timer->stop();
        ShowPlainMessageBox(this, kVersionInfo.productName, text, {});
        m_endProgram(kEscapedFailureStatus);
    }
}

// Tells the core when the mouse is over Exit or over bare window. Each event is passed on to the
// base class, so the buttons still react as usual.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && m_core != nullptr) {
        if (watched == m_exit) {
            m_core->MouseMovedOverExit();
        } else if (watched == m_surface) {
            // Moves over a control that does not track the mouse reach the surface
            // too; only the surface's own bare area counts.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_surface->childAt(mouse->position().toPoint()) == nullptr) {
                m_core->MouseMovedOverWindow();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

std::optional<std::string> DesignPathFromArguments(const QStringList& arguments, QWidget* parent)
{
    // A leading -- is skipped, so that a design whose name starts with a dash can be given after
    // it. With -- alone the list is too short and the dialog opens; arguments after the design are
    // ignored.
    const qsizetype first = arguments.size() > 1 && arguments.at(1) == QStringLiteral("--") ? 2 : 1;
    if (arguments.size() > first) {
        // Turns the name into the bytes the file system uses, the same form as a path picked in
        // the dialog.
        return QFile::encodeName(arguments.at(first)).toStdString();
    }
    QFileDialog dialog(parent, QStringLiteral("Open a design"));
    dialog.setObjectName(QStringLiteral("openDesignDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(DesignFileFilters());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments)
{
    // Starts after the program name and stops at --, so a file called --help can still be opened
    // as a design. The first match wins: --version --help prints the version. Other arguments are
    // passed over, as Qt's own options are still among them here.
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == "--help" || arguments[i] == "-h") {
            return "usage: tavrel [DESIGN]\n"
                   "\n"
                   "Opens the window on a PCB design (a KiCad board or a Tavrel JSON design);\n"
                   "without DESIGN it asks for one. Start writes the automatic-insertion file\n"
                   "next to the design. The same run without a window: tavrel-cli.\n"
                   "\n"
                   "  --help       print this help and exit\n"
                   "  --version    print the version and exit\n"
                   "\n"
                   "Qt's own options (such as -platform) are taken out first.\n";
        }
        if (arguments[i] == "--version") {
            // The three parts are joined without padding: 2, 0 and 5 print as 2.0.5.
            return std::string(kVersionInfo.productName) + ' ' + std::to_string(kVersionInfo.major) + '.' +
                   std::to_string(kVersionInfo.minor) + '.' + std::to_string(kVersionInfo.revision) + '\n';
        }
    }
    return std::nullopt;
}

QStringList DesignFileFilters()
{
    // The dialog starts with the first filter, so a new file type belongs in that combined entry
    // as well as in one of its own.
    return {QStringLiteral("Designs (*.kicad_pcb *.xml *.cvg *.json)"), QStringLiteral("KiCad boards (*.kicad_pcb)"),
            QStringLiteral("IPC-2581 designs (*.xml *.cvg)"), QStringLiteral("Tavrel JSON designs (*.json)"),
            QStringLiteral("All files (*)")};
}

} // namespace tavrel
