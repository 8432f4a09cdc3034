#include "window/main_window.h"

#include "about/about_dialog.h"
#include "app/app_core.h"
#include "output/pending_temporary.h"
#include "ui/message_box.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"
#include "ui/twips.h"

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
#include <utility>

namespace tavrel {

namespace {

// The window's client area, under the menu bar, in twips.
constexpr int kClientWidth = 6735;
constexpr int kClientHeight = 4095;

class TwipsLayout {
public:
    explicit TwipsLayout(double dpi) : m_dpi(dpi) {}

    int Px(int twips) const { return TwipsToPixels(twips, m_dpi); }

    // Places widget at its drawn place. The platform's fonts are wider than those
    // the window was drawn with, so where a control's text needs more room it
    // grows to the right (never beyond maxRight) and about its middle line.
    void Place(QWidget* widget, int left, int top, int width, int height, int maxRight = 0) const
    {
        QRect rect(Px(left), Px(top), Px(width), Px(height));
        const QSize hint = widget->sizeHint();
        if (maxRight > 0 && hint.width() > rect.width()) {
            rect.setWidth(std::min(hint.width(), Px(maxRight) - rect.left()));
        }
        if (hint.height() > rect.height() && maxRight > 0) {
            const int grow = hint.height() - rect.height();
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
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, std::max(width, 0));
}

// QLineEdit keeps this much room on either side of its text.
constexpr int kLineEditTextMargin = 3;

QFont SystemSans(double pointSize, bool bold)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_endProgram([](int status) {
          // Exit in the middle of the write: the old insertion file stays, and
          // the temporary beside it goes.
          RemovePendingTemporary();
          std::fflush(nullptr);
          std::_Exit(status);
      })
{
    setObjectName(QStringLiteral("Dialogue"));
    setWindowIcon(ProgramIcon());
    setFont(SystemSans(8.25, false));
    BuildControls();
    BuildMenus();
    // The client area under the menu bar is fixed; the menu bar adds its own height.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_core != nullptr) {
            m_core->TimerTick();
        }
    });

    // The window's cancel button: Esc presses Exit.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_exit, &QPushButton::click);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls()
{
    const TwipsLayout twips(logicalDpiY());
    const auto px = [&twips](int value) { return twips.Px(value); };

    m_surface = new QWidget(this);
    m_surface->setObjectName(QStringLiteral("surface"));
    m_surface->setFixedSize(px(kClientWidth), px(kClientHeight));
    m_surface->setMouseTracking(true);
    m_surface->installEventFilter(this);
    setCentralWidget(m_surface);

    // The etched separator under the menu bar: a grey line over a white one.
    const auto line = [this, &px](const char* name, int y, const QColor& colour) {
        auto* frame = new QFrame(m_surface);
        frame->setObjectName(QString::fromLatin1(name));
        frame->setGeometry(0, y, px(7320), 1);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, colour);
        frame->setPalette(palette);
    };
    line("Line1_1", 0, QColor(0x80, 0x80, 0x80));
    line("Line1_0", 1, Qt::white);

    auto* icon = new QLabel(m_surface);
    icon->setObjectName(QStringLiteral("Picture1"));
    twips.Place(icon, 120, 120, 495, 495);
    icon->setPixmap(ProgramPicture(QStringLiteral("tavrel"), icon->size(), devicePixelRatioF()));

    m_title = new QLabel(m_surface);
    m_title->setObjectName(QStringLiteral("lblTitre"));
    QFont titleFont = font();
    // Arial where it is installed, else a metric twin, else any sans.
    titleFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                           QStringLiteral("Helvetica"), titleFont.family()});
    titleFont.setStyleHint(QFont::SansSerif);
    titleFont.setPointSizeF(15.75);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    m_title->setFont(titleFont);
    m_title->setAttribute(Qt::WA_TranslucentBackground);
    twips.Place(m_title, 840, 120, 2385, 345);

    m_version = new QLabel(QStringLiteral("Version"), m_surface);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setFont(SystemSans(8.25, true));
    twips.Place(m_version, 840, 480, 2325, 225);

    auto* logo = new QLabel(m_surface);
    logo->setObjectName(QStringLiteral("picLogo"));
    twips.Place(logo, 5040, 120, 1560, 810);
    logo->setPixmap(ProgramPicture(QStringLiteral("tavrel_logo"), logo->size(), devicePixelRatioF()));

    auto* openDesign = new QLabel(QStringLiteral("Open Design :  "), m_surface);
    openDesign->setObjectName(QStringLiteral("Etiquette1"));
    twips.Place(openDesign, 120, 1080, 1095, 255, 1320);

    m_designName = new QLineEdit(m_surface);
    m_designName->setObjectName(QStringLiteral("DesignName"));
    m_designName->setFrame(false);
    m_designName->setReadOnly(true);
    QPalette designPalette = m_designName->palette();
    designPalette.setColor(QPalette::Base, designPalette.color(QPalette::Button));
    m_designName->setPalette(designPalette);
    twips.Place(m_designName, 1320, 1080, 5295, 315);

    // The three option frames, each a pair of exclusive buttons.
    const auto optionFrame = [&](const char* name, const QString& title, int left, const char* firstName,
                                 const QString& firstText, const char* secondName, const QString& secondText,
                                 int buttonWidth, int buttonHeight, QRadioButton*& first, QRadioButton*& second) {
        auto* frame = new QGroupBox(title, m_surface);
        frame->setObjectName(QString::fromLatin1(name));
        frame->setCursor(Qt::ArrowCursor);
        twips.Place(frame, left, 1440, 1935, 975);
        first = new QRadioButton(firstText, frame);
        first->setObjectName(QString::fromLatin1(firstName));
        twips.Place(first, 240, 360, buttonWidth, buttonHeight, 1935 - 60);
        second = new QRadioButton(secondText, frame);
        second->setObjectName(QString::fromLatin1(secondName));
        twips.Place(second, 240, 600, buttonWidth, buttonHeight, 1935 - 60);
        first->setChecked(true);
    };
    optionFrame("boxGrid", QStringLiteral("Grid"), 120, "optGridRel", QStringLiteral("&Relative"), "optGridAbs",
                QStringLiteral("&Absolute"), 1095, 195, m_gridRel, m_gridAbs);
    optionFrame("boxUnits", QStringLiteral("Units"), 2400, "optUnitsMils", QStringLiteral("&English (mils)"),
                "optUnitsMm", QStringLiteral("&Metric (mm)"), 1335, 255, m_unitsMils, m_unitsMm);
    optionFrame("boxOrigin", QStringLiteral("Origin"), 4680, "optOrgCent", QStringLiteral("&Centroid"), "optOrgComp",
                QStringLiteral("&Pin #1"), 1335, 255, m_orgCent, m_orgComp);

    m_statusFrame = new QGroupBox(QStringLiteral("Status"), m_surface);
    m_statusFrame->setObjectName(QStringLiteral("Cadre_État"));
    m_statusFrame->setCursor(Qt::ArrowCursor);
    twips.Place(m_statusFrame, 120, 2520, 6495, 855);
    for (std::size_t i = 0; i < m_status.size(); ++i) {
        m_status[i] = new QLabel(m_statusFrame);
        m_status[i]->setObjectName(QStringLiteral("Status_%1").arg(i));
        twips.Place(m_status[i], 240, 240 + 240 * static_cast<int>(i), 6015, 255);
    }

    m_time = new QLabel(QStringLiteral("Elapsed Time: 0:00:00"), m_surface);
    m_time->setObjectName(QStringLiteral("lblTime"));
    twips.Place(m_time, 240, 3720, 1935, 255, 3960);

    m_start = new QPushButton(QStringLiteral("&Start"), m_surface);
    m_start->setObjectName(QStringLiteral("cmdStart"));
    m_start->setCursor(Qt::ArrowCursor);
    twips.Place(m_start, 3960, 3600, 1215, 375);
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_core != nullptr) {
            m_core->StartRun();
        }
    });

    m_exit = new QPushButton(QStringLiteral("E&xit"), m_surface);
    m_exit->setObjectName(QStringLiteral("cmdQuitter"));
    m_exit->setCursor(Qt::ArrowCursor);
    m_exit->setMouseTracking(true);
    m_exit->installEventFilter(this);
    twips.Place(m_exit, 5400, 3600, 1215, 375);
    connect(m_exit, &QPushButton::clicked, this, [this] {
        if (m_core != nullptr) {
            m_core->ShutDown();
        }
    });
}

void MainWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    m_fileStart = file->addAction(QStringLiteral("&Start"));
    m_fileStart->setObjectName(QStringLiteral("mnuFileItem_0"));
    m_fileExit = file->addAction(QStringLiteral("E&xit"));
    m_fileExit->setObjectName(QStringLiteral("mnuFileItem_1"));
    connect(m_fileStart, &QAction::triggered, this, [this] {
        if (m_core != nullptr) {
            m_core->FileMenu(0);
        }
    });
    connect(m_fileExit, &QAction::triggered, this, [this] {
        if (m_core != nullptr) {
            m_core->FileMenu(1);
        }
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    m_about = help->addAction(QString());
    m_about->setObjectName(QStringLiteral("mnuHelpItem_0"));
    connect(m_about, &QAction::triggered, this, &MainWindow::ShowAbout);
}

void MainWindow::ShowAbout()
{
    AboutDialog::ShowSingle(this);
}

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
    if (std::exchange(m_startUpPointer, false)) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void MainWindow::ShowMessage(std::string_view title, std::string_view text, std::string_view detail)
{
    EndStartUpPointer();
    // Before start-up shows the window a box of its own, centred on the screen.
    ShowPlainMessageBox(isVisible() ? this : nullptr, title, text, detail);
}

void MainWindow::SetCaption(std::string_view text)
{
    setWindowTitle(ToQString(text));
}

void MainWindow::SetTitleLabel(std::string_view text)
{
    m_title->setText(ToQString(text));
}

void MainWindow::SetVersionLabel(std::string_view text)
{
    m_version->setText(ToQString(text));
}

void MainWindow::SetAboutMenuText(std::string_view text)
{
    m_about->setText(ToQString(text));
}

void MainWindow::SetDesignName(std::string_view text)
{
    const QString whole = ToQString(text);
    m_designName->setText(
        ElidedToFit(whole, m_designName->font(), m_designName->width() - 2 * kLineEditTextMargin));
    m_designName->setCursorPosition(0);
    m_designName->setToolTip(whole);
}

void MainWindow::SetStatusLine(int index, std::string_view text)
{
    if (index >= 0 && index < static_cast<int>(m_status.size())) {
        QLabel* line = m_status[static_cast<std::size_t>(index)];
        const QString whole = ToQString(text);
        const QString shown = ElidedToFit(whole, line->font(), line->contentsRect().width());
        line->setText(shown);
        line->setToolTip(shown == whole ? QString() : whole);
    }
}

void MainWindow::SetTimeLabel(std::string_view text)
{
    m_time->setText(ToQString(text));
}

void MainWindow::SetWindowPointer(Pointer pointer)
{
    if (pointer == Pointer::Hourglass) {
        m_surface->setCursor(Qt::WaitCursor);
    } else {
        m_surface->unsetCursor();
    }
}

void MainWindow::SetStatusFramePointer(Pointer pointer)
{
    m_statusFrame->setCursor(pointer == Pointer::Hourglass ? Qt::WaitCursor : Qt::ArrowCursor);
}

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
    case Control::FileStart:
        m_fileStart->setEnabled(enabled);
        break;
    case Control::OptGridAbs:
        m_gridAbs->setEnabled(enabled);
        break;
    case Control::OptGridRel:
        m_gridRel->setEnabled(enabled);
        break;
    case Control::OptOrgCent:
        m_orgCent->setEnabled(enabled);
        break;
    case Control::OptOrgComp:
        m_orgComp->setEnabled(enabled);
        break;
    case Control::OptUnitsMils:
        m_unitsMils->setEnabled(enabled);
        break;
    case Control::OptUnitsMm:
        m_unitsMm->setEnabled(enabled);
        break;
    }
}

void MainWindow::SetTimerRunning(bool running)
{
    if (running) {
        m_timer->start();
    } else {
        m_timer->stop();
    }
}

void MainWindow::Repaint()
{
    repaint();
}

void MainWindow::ShowWindow()
{
    EndStartUpPointer();
    adjustSize();
    const QRect screenArea = screen()->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(screenArea.center());
    move(frame.topLeft());
    show();
    activateWindow();
    m_start->setFocus(Qt::OtherFocusReason);
}

void MainWindow::EndProgram()
{
    m_timer->stop();
    EndStartUpPointer();
    m_endProgram(m_core != nullptr && m_core->Failed() ? EXIT_FAILURE : EXIT_SUCCESS);
}

RunOptions MainWindow::SelectedOptions() const
{
    RunOptions options;
    options.grid = m_gridAbs->isChecked() ? GridOption::Absolute : GridOption::Relative;
    options.units = m_unitsMm->isChecked() ? UnitsOption::Millimetres : UnitsOption::Mils;
    options.origin = m_orgComp->isChecked() ? OriginOption::Pin1 : OriginOption::Centroid;
    return options;
}

void MainWindow::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void MainWindow::SetFocus(Control control)
{
    QWidget* widget = nullptr;
    switch (control) {
    case Control::Start:
        widget = m_start;
        break;
    case Control::FileStart:
        return;  // a menu item holds no focus
    case Control::OptGridAbs:
        widget = m_gridAbs;
        break;
    case Control::OptGridRel:
        widget = m_gridRel;
        break;
    case Control::OptOrgCent:
        widget = m_orgCent;
        break;
    case Control::OptOrgComp:
        widget = m_orgComp;
        break;
    case Control::OptUnitsMils:
        widget = m_unitsMils;
        break;
    case Control::OptUnitsMm:
        widget = m_unitsMm;
        break;
    }
    // Styles draw the focus mark only once the keyboard has moved the focus;
    // a Tab's reason says that it has.
    setAttribute(Qt::WA_KeyboardFocusChange);
    widget->setFocus(Qt::TabFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_core != nullptr) {
        m_core->ShutDown();
    }
    event->accept();
}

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
    if (arguments.size() > 1) {
        return QFile::encodeName(arguments.at(1)).toStdString();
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

QStringList DesignFileFilters()
{
    return {QStringLiteral("Designs (*.kicad_pcb *.json)"), QStringLiteral("KiCad boards (*.kicad_pcb)"),
            QStringLiteral("Tavrel JSON designs (*.json)"), QStringLiteral("All files (*)")};
}

} // namespace tavrel
