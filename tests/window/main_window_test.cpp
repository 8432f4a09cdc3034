/*
 * Tests of the main window, run against a real MainWindow, a real AppCore and the project's own
 * design library. Most tests copy a small design into a temporary folder, build a Program around
 * it, call StartUp, act on the controls through their object names, and then compare labels,
 * focus, pointer, files on disk and the recorded end of the program. A run started from a click or
 * a key finishes before that call returns, so a test that wants to look inside a run, or answer a
 * modal dialog, posts a zero timer first and lets it fire from the nested event processing. Three
 * tests build the window and core by hand, because they need a probe, a scripted library or an
 * observer in between.
 */
#include "about/about_dialog.h"
#include "app/app_core.h"
#include "base/version_label.h"
#include "design/design_library.h"
#include "output/pending_temporary.h"
#include "support/message_box_watcher.h"
#include "support/recording_library.h"
#include "ui/twips.h"
#include "version/version_info.h"
#include "window/export_dialog.h"
#include "window/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace tavrel {

namespace {

// The label of this build's version (VersionLabelText has its own table of
// cases), so that the tests follow the version set in CMakeLists.txt.
QString BuildVersionLabel()
{
    return QString::fromStdString(VersionLabelText(kVersionInfo.major, kVersionInfo.minor, kVersionInfo.revision));
}

// TAVREL_TEST_DATA must be a string literal, because it is joined with the slash when compiling.
QString DataFile(const char* name) { return QStringLiteral(TAVREL_TEST_DATA "/") + QString::fromLatin1(name); }

// Counts the times a widget is shown.
class ShowCounter final : public QObject {
public:
    // Tests read 1 here after a good start and 0 after a failed one, so a window that appeared
    // briefly and was hidden again would still be noticed.
    int shown = 0;
    // Returning false passes the event on to the window. Returning true would swallow it, and the
    // window would not handle its own show.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            ++shown;
        }
        return false;
    }
};

// One program start: the window, the design library and the core, with the
// end of the program recorded instead of carried out.
struct Program {
    // The filter and the end handler are in place before the constructor returns, so a test's
    // later StartUp cannot show the window or end the program unseen. Tests that act in the middle
    // of a run pass 0 ms for the interval; the others mostly keep 40 ms.
    explicit Program(const std::string& designPath,
                     std::chrono::milliseconds statusInterval = std::chrono::milliseconds(40))
        : library(designPath)
    {
        window.installEventFilter(&shows);
        // The handler captures this, so a Program must stay where it was built. It asks the
        // library at the moment of the end, because a later check could not tell whether the
        // design was closed before or after the program ended.
        window.SetEndProgram([this](int status) {
            ++ended;
            exitStatus = status;
            designOpenAtEnd = library.IsOpen();
        });
        AppCoreSettings settings;
        settings.statusInterval = statusInterval;
        core = std::make_unique<AppCore>(window, library, std::move(settings));
        window.AttachCore(*core);
    }

    // Finds a control by object name at any depth below the window. The name is read as UTF-8
    // because some, such as "Cadre_État", are not ASCII. A wrong name or type gives null, and most
    // callers dereference the result at once.
    template <typename T>
    T* Child(const char* name)
    {
        return window.findChild<T*>(QString::fromUtf8(name));
    }
    QAction* Action(const char* name) { return window.findChild<QAction*>(QString::fromLatin1(name)); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // core goes before the library and the window it was given.
    MainWindow window;
    DesignLibrary library;
    std::unique_ptr<AppCore> core;
    ShowCounter shows;
    // A count rather than a flag, so that comparing with 1 also fails when the program is ended
    // twice.
    int ended = 0;
    // Starts at -1, which is neither of the statuses 0 and 1 that the tests expect, so an end that
    // was not reported cannot pass for one.
    int exitStatus = -1;
    // Starts as true so that a test expecting a closed design fails if the end handler did not
    // run.
    bool designOpenAtEnd = true;
};

// Serves start-up from a library and notes the override pointer when the design
// is first opened (and read). Start-up calls nothing else.
class StartUpProbe final : public DbxService {
public:
    // Keeps a reference, so the library must outlive the probe.
    explicit StartUpProbe(DesignLibrary& library) : m_library(library) {}
    DbxStatus TOpenDesign(std::int32_t mode, std::int32_t version, const char* type, DbxContext& ctx) override
    {
        // Only the first open is noted, and before the call is passed on, so the value is the
        // pointer shown while the design is still unread. A null override pointer means none is
        // set and is stored as the arrow.
        if (pointerAtFirstOpen < 0) {
            const QCursor* pointer = QGuiApplication::overrideCursor();
            pointerAtFirstOpen = pointer != nullptr ? int(pointer->shape()) : int(Qt::ArrowCursor);
        }
        return m_library.TOpenDesign(mode, version, type, ctx);
    }
    DbxStatus TCloseDesign(DbxContext& ctx, const char* text) override { return m_library.TCloseDesign(ctx, text); }
    DbxStatus TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info) override
    {
        return m_library.TGetDesignInfo(ctx, info);
    }
    DbxStatus TGetFirstComponent(DbxContext&, ComponentRecord&) override { return kUnused; }
    DbxStatus TGetNextComponent(DbxContext&, ComponentRecord&) override { return kUnused; }
    DbxStatus TGetLayerByName(DbxContext&, const char*, LayerRecord&) override { return kUnused; }
    DbxStatus TGetFirstLayerItem(DbxContext&, std::int32_t, ItemRecord&) override { return kUnused; }
    DbxStatus TGetNextLayerItem(DbxContext&, ItemRecord&) override { return kUnused; }
    DbxStatus TGetFirstCompItem(DbxContext&, const char*, ItemRecord&) override { return kUnused; }
    DbxStatus TGetNextCompItem(DbxContext&, ItemRecord&) override { return kUnused; }
    DbxStatus TGetLayerById(DbxContext&, std::int32_t, LayerRecord&) override { return kUnused; }
    DbxStatus TGetFirstCompPad(DbxContext&, const char*, PadRecord&) override { return kUnused; }
    DbxStatus TGetNextCompPad(DbxContext&, PadRecord&) override { return kUnused; }
    DbxStatus TGetPadStyle(DbxContext&, std::int32_t, PadStyleRecord&) override { return kUnused; }
    DbxStatus TGetPadShapeByLayer(DbxContext&, std::int32_t, std::int32_t, PadShapeRecord&) override { return kUnused; }

    // Negative means that no open has happened yet. Zero would not do, because it is the value of
    // Qt::ArrowCursor.
    int pointerAtFirstOpen = -1;

private:
    // The answer to the operations that start-up is not expected to call: they give a status and
    // leave the record untouched.
    static constexpr DbxStatus kUnused = DbxStatus::NoConnection;
    DesignLibrary& m_library;
};

// Notes whether the pointer is the normal one when the window is shown.
class ShowProbe final : public QObject {
public:
    // The flag belongs to the test and must outlive the probe, which writes it on each show event.
    explicit ShowProbe(bool* normal) : m_normal(normal) {}
    // An event filter runs before the window handles the event itself, so the busy pointer must
    // already be gone when the show event is delivered, not just soon after.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            *m_normal = QGuiApplication::overrideCursor() == nullptr;
        }
        return false;
    }

private:
    bool* m_normal;
};

// Object names of the three pairs of options: grid, units and origin. The run test goes through
// them to check that they are disabled during a run and enabled again after it.
const char* const kOptionButtons[] = {"optGridRel", "optGridAbs", "optUnitsMils",
                                      "optUnitsMm", "optOrgCent", "optOrgComp"};

} // namespace

// Qt Test runs the private slots as test cases. The helpers stand under plain private so that they
// are not taken for tests, and a slot ending in _data supplies the rows for the test of the same
// name.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // The small design copied into a folder of its own, where its insertion file goes.
    QString CopyDesign(QTemporaryDir& folder, const char* name = "window_small.json")
    {
        const QString path = folder.filePath(QString::fromLatin1(name));
        // If the copy fails, the returned path names a missing file, and the test then stops at
        // its check that StartUp is Ready.
        QFile::copy(DataFile(name), path);
        return path;
    }

    // Delivers a move event straight to the given widget before returning. The real pointer stays
    // where it is, and Qt does not look up which widget lies under the position, so the caller
    // must name the right receiver.
    static void MoveMouse(QWidget* widget, QPoint position)
    {
        QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

private slots:
    void startUpShowsTheDesignAndFocusesStart()
    {
        QTemporaryDir folder;
        const QString design = CopyDesign(folder);
        Program program(QFile::encodeName(design).toStdString());

        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        QVERIFY(QTest::qWaitForWindowExposed(&program.window));
        QCOMPARE(program.shows.shown, 1);
        QCOMPARE(program.Child<QLineEdit>("DesignName")->text(), design);
        // Asks the window for its focus widget, not the application, so the check holds even when
        // the test window is not the active one.
        QCOMPARE(program.window.focusWidget(), program.Child<QPushButton>("cmdStart"));
        QCOMPARE(program.window.windowTitle(), QStringLiteral("Tavrel"));
        QCOMPARE(program.Child<QLabel>("lblTitre")->text(), QStringLiteral("Tavrel"));
        QCOMPARE(program.Child<QLabel>("lblVersion")->text(), BuildVersionLabel());
        QCOMPARE(program.Child<QLabel>("lblTime")->text(), QStringLiteral("Elapsed Time: 0:00:00"));
        QCOMPARE(program.Action("mnuHelpItem_0")->text(), QStringLiteral("&About Tavrel..."));
        QVERIFY(program.library.IsOpen());
        QCOMPARE(program.ended, 0);

        // Relative, mils and Centroid at start.
        for (const char* name : {"optGridRel", "optUnitsMils", "optOrgCent"}) {
            QVERIFY2(program.Child<QRadioButton>(name)->isChecked(), name);
        }
        // A copy of the choices at this moment; the clicks below do not change it, which is why
        // the options are fetched again afterwards.
        const RunOptions options = program.window.SelectedOptions();
        QCOMPARE(options.grid, GridOption::Relative);
        QCOMPARE(options.units, UnitsOption::Mils);
        QCOMPARE(options.origin, OriginOption::Centroid);
        // Each click picks the other button of its pair. The origin button named optOrgComp is the
        // one that gives OriginOption::Pin1.
        program.Child<QRadioButton>("optGridAbs")->click();
        program.Child<QRadioButton>("optUnitsMm")->click();
        program.Child<QRadioButton>("optOrgComp")->click();
        const RunOptions chosen = program.window.SelectedOptions();
        QCOMPARE(chosen.grid, GridOption::Absolute);
        QCOMPARE(chosen.units, UnitsOption::Millimetres);
        QCOMPARE(chosen.origin, OriginOption::Pin1);
    }

    // StartUp is not called here, so the sizes, menus and texts must all be in place once the
    // window has been built.
    void layoutFollowsTheDrawingAtTheScreensResolution()
    {
        Program program("");
        const double dpi = program.window.logicalDpiY();
        // A twip is 1/1440 inch, so at 96 dpi one pixel is 15 twips: the surface of 6735 by 4095
        // twips becomes 449 by 273 pixels, and a button of 1215 by 375 becomes 81 by 25. Using the
        // window's own resolution keeps the test valid on other screens.
        const auto px = [dpi](int twips) { return TwipsToPixels(twips, dpi); };
        QCOMPARE(program.window.centralWidget()->size(), QSize(px(6735), px(4095)));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(program.window.minimumSize(), program.window.maximumSize());
        QVERIFY(!program.window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!program.window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(program.Child<QPushButton>("cmdStart")->geometry(), QRect(px(3960), px(3600), px(1215), px(375)));
        QCOMPARE(program.Child<QPushButton>("cmdQuitter")->geometry(), QRect(px(5400), px(3600), px(1215), px(375)));
        QCOMPARE(program.Child<QGroupBox>("Cadre_État")->geometry(), QRect(px(120), px(2520), px(6495), px(855)));
        QCOMPARE(program.Child<QGroupBox>("boxUnits")->geometry(), QRect(px(2400), px(1440), px(1935), px(975)));

        // Direct children only, so that a submenu would not be counted as a menu of the bar.
        QList<QMenu*> menus = program.window.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->title(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->title(), QStringLiteral("&?"));
        QCOMPARE(program.Action("mnuFileItem_0")->text(), QStringLiteral("&Start"));
        QCOMPARE(program.Action("mnuFileItem_1")->text(), QStringLiteral("E&xit"));
        const QStringList texts = {"&Relative", "&Absolute", "&English (mils)", "&Metric (mm)", "&Centroid", "&Pin #1"};
        const char* const names[] = {"optGridRel", "optGridAbs", "optUnitsMils",
                                     "optUnitsMm", "optOrgCent", "optOrgComp"};
        // The texts and names are matched by index, so both lists must keep the same order. The
        // ampersand marks the shortcut letter and is part of the compared text.
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(program.Child<QRadioButton>(names[i])->text(), texts[i]);
        }
    }

    void startRunsAndEndsInTheDoneState()
    {
        QTemporaryDir folder;
        const QString design = CopyDesign(folder);
        // The zero interval lets the timer posted below fire while the run is still going on.
        Program program(QFile::encodeName(design).toStdString(), std::chrono::milliseconds(0));
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        QVERIFY(QTest::qWaitForWindowExposed(&program.window));

        QWidget* surface = program.window.centralWidget();
        auto* exit = program.Child<QPushButton>("cmdQuitter");
        auto* statusFrame = program.Child<QGroupBox>("Cadre_État");
        auto* timer = program.window.findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer != nullptr && !timer->isActive());

        // Looked at between two components, while the run is busy.
        bool sawBusy = false;
        // The timer fires when the run started by the click processes events. The lambda uses the
        // test's locals by reference, which works because the click returns before they go out of
        // scope. A failed check in here leaves the lambda only, but is still recorded as a failure
        // of the test.
        QTimer::singleShot(0, [&] {
            sawBusy = true;
            QCOMPARE(program.core->BusyMark(), std::string("True"));
            QVERIFY(!program.Child<QPushButton>("cmdStart")->isEnabled());
            QVERIFY(!program.Action("mnuFileItem_0")->isEnabled());
            for (const char* name : kOptionButtons) {
                QVERIFY2(!program.Child<QRadioButton>(name)->isEnabled(), name);
            }
            QVERIFY(exit->isEnabled());
            QVERIFY(program.Action("mnuFileItem_1")->isEnabled());
            QVERIFY(program.Action("mnuHelpItem_0")->isEnabled());
            QVERIFY(timer->isActive());
            // One tick is 1000 ms, which fits the one second that a tick adds to the elapsed time.
            QCOMPARE(timer->interval(), 1000);
            QCOMPARE(surface->cursor().shape(), Qt::WaitCursor);
            QCOMPARE(statusFrame->cursor().shape(), Qt::WaitCursor);

            // Over Exit the pointer turns back to the default; over a label on the
            // surface nothing changes; over the bare surface it is the hourglass again.
            MoveMouse(exit, exit->rect().center());
            // Without this attribute the surface has no pointer of its own, so the default
            // applies. Asking for the shape alone would not tell that from an arrow that was set.
            QVERIFY(!surface->testAttribute(Qt::WA_SetCursor));
            auto* time = program.Child<QLabel>("lblTime");
            MoveMouse(time, time->rect().center());
            QVERIFY(!surface->testAttribute(Qt::WA_SetCursor));
            // A point near the lower left corner, outside the controls. At 96 dpi the surface is
            // 273 pixels high, so this is y 271, below the buttons that end at 265. The next check
            // confirms that no child lies there.
            const QPoint bare(2, surface->height() - 2);
            QVERIFY(surface->childAt(bare) == nullptr);
            MoveMouse(surface, bare);
            QCOMPARE(surface->cursor().shape(), Qt::WaitCursor);
        });
        // Returns when the run is over, so the checks below see the finished state.
        program.Child<QPushButton>("cmdStart")->click();
        // Proves that the checks inside the timer took place; without it the test could pass
        // without having looked at the busy state.
        QVERIFY(sawBusy);

        QVERIFY(QFile::exists(folder.filePath("window_small.INS")));
        QCOMPARE(program.core->BusyMark(), std::string("False"));
        QVERIFY(program.Child<QLabel>("Status_0")->text().contains(folder.filePath("window_small.INS")));
        QCOMPARE(program.Child<QLabel>("Status_1")->text(), QString::fromLatin1(kCompletedStatus.data()));
        // Start stays disabled after the run although the options are enabled again, because the
        // design has been closed and no second run is possible.
        QVERIFY(!program.Child<QPushButton>("cmdStart")->isEnabled());
        QVERIFY(!program.Action("mnuFileItem_0")->isEnabled());
        for (const char* name : kOptionButtons) {
            QVERIFY2(program.Child<QRadioButton>(name)->isEnabled(), name);
        }
        QVERIFY(exit->isEnabled());
        QVERIFY(program.Action("mnuHelpItem_0")->isEnabled());
        QVERIFY(!timer->isActive());
        QVERIFY(!surface->testAttribute(Qt::WA_SetCursor));
        // The frame keeps an explicit arrow, unlike the surface, whose own pointer is removed
        // altogether.
        QCOMPARE(statusFrame->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!program.library.IsOpen());
        QCOMPARE(program.ended, 0);
        // The focus is on the selected Grid option, with its mark shown, not on Exit.
        QCOMPARE(QApplication::focusWidget(), program.Child<QRadioButton>("optGridRel"));
        // Qt styles draw the focus mark when the window has this attribute, which normally comes
        // from moving the focus with the keyboard.
        QVERIFY(program.window.testAttribute(Qt::WA_KeyboardFocusChange));

        // Idle again: moving over the surface leaves the pointer alone.
        MoveMouse(surface, QPoint(2, surface->height() - 2));
        // The same movement brought the hourglass back during the run, so this shows that the
        // handler depends on the busy state.
        QVERIFY(!surface->testAttribute(Qt::WA_SetCursor));

        // One run per program start: File > Start does nothing now.
        QFile::remove(folder.filePath("window_small.INS"));
        // The file is removed first, so that a second run would give itself away by writing it
        // again.
        program.Action("mnuFileItem_0")->trigger();
        QVERIFY(!QFile::exists(folder.filePath("window_small.INS")));
    }

    void aTimerTickAdvancesTheElapsedTime()
    {
        QTemporaryDir folder;
        Program program(QFile::encodeName(CopyDesign(folder)).toStdString());
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        auto* timer = program.window.findChild<QTimer*>(QStringLiteral("Timer1"));
        // Emits the signal by name, without starting the timer or waiting a second.
        // QTimer::timeout is a private signal and cannot be emitted directly from here.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(program.Child<QLabel>("lblTime")->text(), QStringLiteral("Elapsed Time: 0:00:01"));
    }

    // The test compares these words one by one and treats anything unknown as closing the window,
    // so a new row needs a branch of its own.
    void everyWayOutEndsTheProgramWithTheDesignClosed_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("Exit button") << "button";
        QTest::newRow("File > Exit") << "menu";
        QTest::newRow("closing the window") << "close";
        QTest::newRow("Enter on Exit") << "enter";
    }

    void everyWayOutEndsTheProgramWithTheDesignClosed()
    {
        QFETCH(QString, way);
        QTemporaryDir folder;
        Program program(QFile::encodeName(CopyDesign(folder)).toStdString());
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        // Key presses need an active window; being exposed is not enough.
        QVERIFY(QTest::qWaitForWindowActive(&program.window));
        QVERIFY(program.library.IsOpen());

        if (way == "esc") {
            // Sent to the window itself, so Esc must work whichever control has the focus.
            QTest::keyClick(&program.window, Qt::Key_Escape);
        } else if (way == "button") {
            program.Child<QPushButton>("cmdQuitter")->click();
        } else if (way == "menu") {
            program.Action("mnuFileItem_1")->trigger();
        } else if (way == "enter") {
            // Sent to the button directly, without moving the focus to it first.
            QTest::keyClick(program.Child<QPushButton>("cmdQuitter"), Qt::Key_Return);
        } else {
            program.window.close();
        }
        // Exactly one end for each way out. Since the end is only recorded, the window and core
        // live on and can be examined afterwards.
        QCOMPARE(program.ended, 1);
        QCOMPARE(program.exitStatus, 0);
        QVERIFY(!program.designOpenAtEnd);
        QCOMPARE(program.core->Phase(), AppPhase::Ended);
    }

    void aSecondKeyDoesNotEndTheProgram_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    // Space or Enter on the focused Start starts the run; a second press (during
    // the run or after it) must not reach Exit, and after the run the focus shows
    // on the selected Grid option.
    void aSecondKeyDoesNotEndTheProgram()
    {
        QFETCH(int, key);
        QTemporaryDir folder;
        Program program(QFile::encodeName(CopyDesign(folder)).toStdString(), std::chrono::milliseconds(0));
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        QVERIFY(QTest::qWaitForWindowActive(&program.window));
        // The second Grid option is chosen, so that the focus checks below can tell the selected
        // option from the first one in the group.
        program.Child<QRadioButton>("optGridAbs")->setChecked(true);
        auto* start = program.Child<QPushButton>("cmdStart");
        start->setFocus();
        QWidget* focusDuringRun = nullptr;
        // The second press goes to whatever has the focus in the middle of the run. Start is
        // disabled by then, so the focus can no longer be on it, and the widget is noted to check
        // that it was not Exit.
        QTimer::singleShot(0, [&] {
            focusDuringRun = QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        });
        // This press starts the run and returns after it has ended, with the second press already
        // delivered.
        QTest::keyClick(start, Qt::Key(key));

        QVERIFY(QFile::exists(folder.filePath("window_small.INS")));
        QVERIFY(focusDuringRun != program.Child<QPushButton>("cmdQuitter"));
        QCOMPARE(QApplication::focusWidget(), program.Child<QRadioButton>("optGridAbs"));
        // The third press, now after the run, lands on the selected Grid option, where it must
        // neither end the program nor change the choice.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(program.ended, 0);
        QVERIFY(program.Child<QRadioButton>("optGridAbs")->isChecked());
        QVERIFY(program.Child<QLabel>("Status_0")->text().startsWith("File saved as "));
    }

    // A path wider than its line loses its middle; the whole text is the tooltip.
    void longPathsAreElidedInTheMiddle()
    {
        QTemporaryDir folder;
        const QString deep = folder.filePath(QStringLiteral("customer-boards/2026/panel-rev-C/assembly-variant-B"));
        QDir().mkpath(deep);
        const QString design = deep + QStringLiteral("/window_small.json");
        QFile::copy(DataFile("window_small.json"), design);
        // Stops the test if the temporary folder's own path makes the design's path longer than
        // 100 characters.
        QVERIFY(design.size() <= 100);
        Program program(QFile::encodeName(design).toStdString());
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        // Called on the core directly, since this test looks at the texts after the run and not at
        // the way it is started.
        program.core->StartRun();

        auto* name = program.Child<QLineEdit>("DesignName");
        const QString output = deep + QStringLiteral("/window_small.INS");
        const struct {
            QWidget* widget;
            QString shown, whole;
        } lines[] = {
            {name, name->text(), design},
            {program.Child<QLabel>("Status_0"), program.Child<QLabel>("Status_0")->text(), "File saved as " + output},
        };
        // Each shown text must contain the ellipsis character U+2026, keep the first six
        // characters and the file name, and fit its widget when measured in that widget's font.
        // For the status line the first six characters are "File s".
        for (const auto& line : lines) {
            QVERIFY2(line.shown.contains(QChar(0x2026)), qPrintable(line.shown));
            QVERIFY2(line.shown.endsWith(QStringLiteral("/window_small.INS")) ||
                         line.shown.endsWith(QStringLiteral("/window_small.json")),
                     qPrintable(line.shown));
            QVERIFY(line.shown.startsWith(line.whole.left(6)));
            QVERIFY(line.widget->fontMetrics().horizontalAdvance(line.shown) <= line.widget->width());
            QCOMPARE(line.widget->toolTip(), line.whole);
        }
        // A line that fits is shown whole, without a tooltip.
        QCOMPARE(program.Child<QLabel>("Status_1")->text(), QString::fromLatin1(kCompletedStatus.data()));
        // An empty tooltip shows that the tooltip is tied to the shortening and not set on all
        // lines.
        QCOMPARE(program.Child<QLabel>("Status_1")->toolTip(), QString());
    }

    // The design is read (in the first open) before the window appears: the busy
    // pointer shows meanwhile, and is gone when the window appears.
    void startUpShowsTheBusyPointerWhileTheDesignIsRead()
    {
        QTemporaryDir folder;
        DesignLibrary library(QFile::encodeName(CopyDesign(folder)).toStdString());
        // The probe stands between the core and the library, which is why this test does not use
        // Program.
        StartUpProbe probe(library);
        MainWindow window;
        window.SetEndProgram([](int) {});
        AppCore core(window, probe);
        window.AttachCore(core);
        bool normalWhenShown = false;
        ShowProbe shown(&normalWhenShown);
        window.installEventFilter(&shown);

        // Started through the window and not through core.StartUp as in the other tests, because
        // the pointer is what is being tested here.
        QCOMPARE(window.StartUpCore(), StartUpResult::Ready);

        // Still -1 if the design was not opened at all, so this also proves that the open went
        // through the probe.
        QCOMPARE(probe.pointerAtFirstOpen, int(Qt::WaitCursor));
        QVERIFY(normalWhenShown);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void exitStatusIsNonZeroAfterAFailedWrite()
    {
        QTemporaryDir folder;
        Program program(QFile::encodeName(CopyDesign(folder)).toStdString(), std::chrono::milliseconds(0));
        // The insertion file's place is taken by a folder: the write fails.
        QDir(folder.path()).mkdir(QStringLiteral("window_small.INS"));
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        // Created before the run, because the message box opens while StartRun is still working.
        test::MessageBoxWatcher watcher;
        QCOMPARE(program.core->StartRun().outcome, RunOutcome::WriteFailed);
        QCOMPARE(watcher.Seen().size(), std::size_t{1});
        program.Child<QPushButton>("cmdQuitter")->click();
        QCOMPARE(program.ended, 1);
        // The failure happened earlier, in the run, and must be remembered until the user leaves:
        // the same Exit button gives 0 when nothing went wrong.
        QCOMPARE(program.exitStatus, 1);
    }

    void exitInTheMiddleOfARunEndsAtOnceAndWritesNothing()
    {
        QTemporaryDir folder;
        Program program(QFile::encodeName(CopyDesign(folder)).toStdString(), std::chrono::milliseconds(0));
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        // Posted before Start is clicked, so that Exit is pressed from inside the run.
        QTimer::singleShot(0, program.Child<QPushButton>("cmdQuitter"), &QPushButton::click);
        program.Child<QPushButton>("cmdStart")->click();

        QCOMPARE(program.ended, 1);
        // The design is closed although the run was cut short; the handler looked at the library
        // at the moment of the end.
        QVERIFY(!program.designOpenAtEnd);
        QVERIFY(!QFile::exists(folder.filePath("window_small.INS")));
    }

    // File > Export: the kept choice is shown, the checked formats are kept and
    // written beside the insertion file after the run, and at once once it is done.
    void exportWritesTheCheckedFormatsBesideTheInsertionFile()
    {
        QTemporaryDir folder;
        const QString design = CopyDesign(folder);
        MainWindow window;
        window.SetEndProgram([](int) {});
        DesignLibrary library(QFile::encodeName(design).toStdString());
        // The recorder, the exporter and the library are declared before the core that uses them,
        // so they outlive it. The settings carry a plain pointer to the exporter.
        PlacementRecorder recorder;
        ExportAfterRun exports(recorder);
        AppCoreSettings settings;
        settings.statusInterval = std::chrono::milliseconds(0);
        settings.observer = &exports;
        AppCore core(window, library, std::move(settings));
        window.AttachCore(core);
        // Stands in for the stored choice. It holds one known format and one unknown name, to see
        // what becomes of the latter.
        std::string kept = "jlcpcb,no-such-format";
        // The item gets two functions, one that reads the kept choice and one that replaces it.
        // Both work on the local string.
        QAction* item = AddExportItem(window, exports,
                                      {[&kept] { return kept; }, [&kept](const std::string& text) { kept = text; }});
        QVERIFY(item != nullptr);
        QCOMPARE(item->objectName(), QStringLiteral("mnuFileExport"));
        QCOMPARE(core.StartUp(), StartUpResult::Ready);

        // Checks the boxes of `names` in the open dialog and presses OK.
        const auto answer = [](QStringList names, QStringList* checked) {
            QTimer::singleShot(0, [names, checked] {
                auto* dialog = qobject_cast<ExportDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog != nullptr);
                // Every text whole and inside the dialog, the buttons too.
                for (QWidget* control : dialog->findChildren<QWidget*>()) {
                    if (qobject_cast<QCheckBox*>(control) != nullptr || qobject_cast<QLabel*>(control) != nullptr ||
                        qobject_cast<QPushButton*>(control) != nullptr) {
                        QVERIFY2(control->width() >= control->sizeHint().width() &&
                                     control->geometry().right() < dialog->width(),
                                 qPrintable(control->objectName()));
                    }
                }
                // The first word of a box's text is the format's name. The state found on opening
                // is noted before the box is changed, and boxes are checked but not cleared, so
                // earlier choices stay.
                for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
                    if (box->isChecked()) {
                        checked->append(box->text().section(QLatin1Char(' '), 0, 0));
                    }
                    if (names.contains(box->text().section(QLatin1Char(' '), 0, 0))) {
                        box->setChecked(true);
                    }
                }
                dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            });
        };
        QStringList before;
        answer({QStringLiteral("kicad-pos")}, &before);
        item->trigger();
        QCOMPARE(before, QStringList{QStringLiteral("jlcpcb")});
        // The unknown name is gone, and kicad-pos comes first although it was checked last: the
        // text does not follow the order of the user's choices.
        QCOMPARE(kept, std::string("kicad-pos,jlcpcb"));

        test::MessageBoxWatcher boxes;
        core.StartRun();
        const QDir dir(folder.path());
        QVERIFY(dir.exists(QStringLiteral("window_small.INS")));
        QVERIFY(dir.exists(QStringLiteral("window_small-jlcpcb.csv")));
        QVERIFY(dir.exists(QStringLiteral("window_small-top.pos")));
        // Waits while events are processed, because the message about the exports may appear after
        // StartRun has returned.
        QTRY_COMPARE(boxes.Seen().size(), std::size_t{1});
        QVERIFY(boxes.Seen()[0].text.contains(QStringLiteral("window_small-jlcpcb.csv")));

        QStringList after;
        // The run is over by now, so choosing a further format must write its file before the
        // trigger returns.
        answer({QStringLiteral("pcbway")}, &after);
        item->trigger();
        QVERIFY(dir.exists(QStringLiteral("window_small-pcbway.csv")));
        QCOMPARE(kept, std::string("kicad-pos,jlcpcb,pcbway"));
        core.ShutDown();
    }

    // Out of memory inside the run: the window catches it at its edge, tells
    // the user, removes the temporary being written and ends with status 1.
    void whatEscapesTheRunIsToldAndEndsTheProgram()
    {
        QTemporaryDir folder;
        const std::string design = QFile::encodeName(CopyDesign(folder)).toStdString();
        DesignLibrary library(design);
        test::RecordingLibrary recording(library);
        // Start-up does not call this operation, so StartUp still succeeds and the exception first
        // appears inside the run.
        recording.ScriptThrow(test::DbxOp::TGetFirstComponent);
        MainWindow window;
        int ended = 0;
        int status = -1;
        window.SetEndProgram([&](int code) {
            ++ended;
            status = code;
        });
        AppCore core(window, recording);
        window.AttachCore(core);
        QCOMPARE(core.StartUp(), StartUpResult::Ready);
        const std::string temporary = folder.filePath(QStringLiteral(".window_small.INS.part")).toStdString();
        // The temporary object closes the file at the end of the statement and leaves an empty one
        // behind. Together with the note below it plays the part of an output that was half
        // written when the memory ran out.
        QFile(QString::fromStdString(temporary)).open(QIODevice::WriteOnly);
        NotePendingTemporary(temporary.c_str());

        test::MessageBoxWatcher watcher;
        // Clicked in the window and not started on the core, because it is the window's handling
        // of the exception that is tested.
        window.findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
        QCOMPARE(ended, 1);
        QCOMPARE(status, 1);
        QCOMPARE(watcher.Seen().size(), std::size_t{1});
        QVERIFY(watcher.Seen()[0].text.contains(QStringLiteral("Not enough memory")));
        // The message must name the design as well as the cause.
        QVERIFY(watcher.Seen()[0].text.contains(QString::fromStdString(design)));
        QVERIFY(!QFile::exists(QString::fromStdString(temporary)));
    }

    void aboutOpensOnceAndShowsTheVersion()
    {
        QTemporaryDir folder;
        Program program(QFile::encodeName(CopyDesign(folder)).toStdString());
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        program.Action("mnuHelpItem_0")->trigger();
        // The second trigger must use the dialog that is already open; a second one would show up
        // in the count of the window's children below.
        program.Action("mnuHelpItem_0")->trigger();
        const QList<AboutDialog*> dialogs = program.window.findChildren<AboutDialog*>();
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs.front()->isVisible());
        QCOMPARE(dialogs.front()->findChild<QLabel*>("lblVersion")->text(), BuildVersionLabel());
        // Modeless: the main window still takes its commands.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(program.Child<QPushButton>("cmdStart")->isEnabled());
        dialogs.front()->close();
    }

    // The results are stored as int, so the enumeration needs no registration with Qt. The text is
    // compared as a beginning and the detail as a part, because both may go on with wording that
    // is not fixed here.
    void failedStartUpsNeverShowTheWindow_data()
    {
        QTest::addColumn<QString>("design");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detailPart");
        QTest::newRow("no design chosen") << QString() << int(StartUpResult::NoDesign)
                                          << "Please open a .PCB file before starting this program!" << QString();
        QTest::newRow("missing design file") << "missing.json" << int(StartUpResult::OpenFailed) << "DBX - "
                                             << "missing.json";
        QTest::newRow("refused design file") << "window_broken.json" << int(StartUpResult::OpenFailed) << "DBX - "
                                             << "window_broken.json";
    }

    void failedStartUpsNeverShowTheWindow()
    {
        QFETCH(QString, design);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(QString, detailPart);
        QTemporaryDir folder;
        std::string path;
        if (!design.isEmpty()) {
            // When the data folder has no such file nothing is copied, and the path then names a
            // file that does not exist, as the missing design row needs.
            QFile::copy(DataFile(design.toLatin1().constData()), folder.filePath(design));
            path = QFile::encodeName(folder.filePath(design)).toStdString();
        }
        Program program(path);
        // Placed before StartUp, which shows its message box before it returns.
        test::MessageBoxWatcher watcher;

        QCOMPARE(int(program.core->StartUp()), result);
        // The count catches a window that was shown for a moment, which the visibility check after
        // it would miss.
        QCOMPARE(program.shows.shown, 0);
        QVERIFY(!program.window.isVisible());
        QCOMPARE(program.ended, 1);
        QCOMPARE(program.exitStatus, 1);
        QVERIFY(!program.designOpenAtEnd);
        QCOMPARE(watcher.Seen().size(), std::size_t{1});
        const test::SeenMessageBox& box = watcher.Seen().front();
        QCOMPARE(box.title, QStringLiteral("Tavrel"));
        QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
        // The row without a design has an empty detail part, and a string contains the empty
        // string, so that row accepts any detail.
        QVERIFY2(box.detail.contains(detailPart), qPrintable(box.detail));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(program.window.findChildren<AboutDialog*>().size(), 0);
    }

    void helpAndVersionArePrintedNotOpened()
    {
        const std::string version = std::string(kVersionInfo.productName) + ' ' + std::to_string(kVersionInfo.major) +
                                    '.' + std::to_string(kVersionInfo.minor) + '.' +
                                    std::to_string(kVersionInfo.revision) + '\n';
        // The first argument is the program's name, as in main. A value means that the text is to
        // be printed, and an empty optional that the program goes on to start.
        QCOMPARE(InformationRequested({"tavrel", "--version"}), std::optional(version));
        for (const char* help : {"--help", "-h"}) {
            // The help option is found even behind another option and its value.
            const std::optional<std::string> text = InformationRequested({"tavrel", "-platform", "offscreen", help});
            QVERIFY(text && text->starts_with("usage: tavrel [DESIGN]\n"));
        }
        // A design, or a design after "--" that looks like an option, opens.
        QCOMPARE(InformationRequested({"tavrel", "board.kicad_pcb"}), std::optional<std::string>());
        QCOMPARE(InformationRequested({"tavrel", "--", "--help"}), std::optional<std::string>());
        QCOMPARE(InformationRequested({"tavrel"}), std::optional<std::string>());
    }

    void theDesignComesFromTheCommandLineOrTheOpenDialog()
    {
        // The first argument that is not an option is the design; a further one is ignored.
        QCOMPARE(DesignPathFromArguments({"tavrel", "/boards/demo.kicad_pcb", "extra"}),
                 std::optional<std::string>("/boards/demo.kicad_pcb"));
        // After "--" even a text that looks like an option is taken as the path.
        QCOMPARE(DesignPathFromArguments({"tavrel", "--", "--help"}), std::optional<std::string>("--help"));

        QStringList filters;
        // The dialog is modal and blocks the call below, so the answer has to be posted
        // beforehand. The filters are copied out while the dialog still exists.
        QTimer::singleShot(0, [&filters] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            filters = dialog->nameFilters();
            dialog->reject();
        });
        // Cancel: no design at all, so the program ends without the no-design message.
        QCOMPARE(DesignPathFromArguments({"tavrel"}), std::optional<std::string>());
        QCOMPARE(filters, DesignFileFilters());
        QCOMPARE(filters.size(), 5);
        QCOMPARE(filters[0], QStringLiteral("Designs (*.kicad_pcb *.xml *.cvg *.json)"));
        QVERIFY(filters[1].contains("*.kicad_pcb"));
        QVERIFY(filters[2].contains("*.cvg"));
        QVERIFY(filters[3].contains("*.json"));

        QTemporaryDir folder;
        const QString chosen = CopyDesign(folder);
        QTimer::singleShot(0, [&chosen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->selectFile(chosen);
            // QFileDialog::accept is protected but QDialog::accept is public, so the cast makes
            // the call possible. The function is virtual, so the file dialog's own version still
            // runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        // The path comes back in the encoding used for file names, hence the same conversion on
        // the expected side.
        QCOMPARE(DesignPathFromArguments({"tavrel"}), std::optional(QFile::encodeName(chosen).toStdString()));
    }
};

} // namespace tavrel

// Creates the application object and runs the slots. The .moc file must be included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tavrel::MainWindowTest)
#include "main_window_test.moc"
