// File > Show Placement in the window, with the viewer replaced by a recorder.
#include "app/app_core.h"
#include "window/main_window.h"
#include "design/design_library.h"
#include "preview/show_placement_action.h"
#include "support/message_box_watcher.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <memory>

namespace tavrel {

// QtTest runs each private slot as a test of its own. There is no init or cleanup slot, so every
// test builds its own temporary folder and Program and shares neither with the others.
class ShowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void ItemSitsBetweenStartAndExitAndOpensThePicture();
    void NothingToShowBeforeTheRun();
    void WithoutAViewerTheMessageSaysWhereThePictureIs();
};

namespace {

// A window, a core on one design and the menu item, wired together. Member order matters: core is
// declared after the window, library and recorder it is given, so it is destroyed before them.
struct Program {
    // Without an opener, the viewer is a recorder that always opens.
    explicit Program(const QString& design, PictureOpener opener = {}) : library(design.toStdString())
    {
        // An empty handler takes the exit code, so ending the program through it leaves the test
        // process running.
        window.SetEndProgram([](int) {});
        AppCoreSettings settings;
        // The core fills the same recorder that the menu item is given below, so the item draws
        // what this run placed. It must be set before settings is moved into the core.
        settings.observer = &recorder;
        core = std::make_unique<AppCore>(window, library, std::move(settings));
        window.AttachCore(*core);
        if (!opener) {
            // Answers before returning, so a test can read opened straight after trigger(). It
            // captures this, so the Program must stay where it was built.
            opener = [this](const QUrl& url, const std::function<void(bool)>& whenKnown) {
                opened.push_back(url);
                whenKnown(true);
            };
        }
        show = AddShowPlacementItem(window, *core, recorder, std::move(opener));
    }
    QMenu* File() { return window.findChild<QMenu*>(QStringLiteral("mnuFile")); }

    MainWindow window;
    DesignLibrary library;
    PlacementRecorder recorder;
    std::unique_ptr<AppCore> core;
    QAction* show = nullptr;
    QList<QUrl> opened;
};

// The run writes beside the design, so it works on a copy. The fixed name makes the outputs
// board.INS and board.svg. QFile::copy does not overwrite, so each call needs a fresh folder.
QString CopyExample(const QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("board.kicad_pcb"));
    QFile::copy(QStringLiteral(TAVREL_SOURCE_DIR "/examples/demo.kicad_pcb"), copy);
    return copy;
}

} // namespace

void ShowPlacementTest::ItemSitsBetweenStartAndExitAndOpensThePicture()
{
    QTemporaryDir dir;
    Program program(CopyExample(dir));
    QVERIFY(program.show != nullptr);
    QCOMPARE(program.core->StartUp(), StartUpResult::Ready);

    const QList<QAction*> items = program.File()->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->objectName(), QStringLiteral("mnuFileItem_0")); // Start stays item 0
    QCOMPARE(items[1], program.show);
    QCOMPARE(items[1]->text(), QStringLiteral("Show &Placement"));
    QCOMPARE(items[2]->objectName(), QStringLiteral("mnuFileItem_1")); // Exit

    // The run finishes inside trigger(): the phase is compared at once, with no event loop in
    // between.
    items[0]->trigger(); // File > Start
    QCOMPARE(program.core->Phase(), AppPhase::Done);
    // The menu is never opened here, so its signal is sent by hand before the item's state is
    // read.
    emit program.File()->aboutToShow();
    QVERIFY(program.show->isEnabled());
    program.show->trigger();

    // board.INS gives board.svg, beside it, and the viewer gets exactly that file.
    const QString picture = dir.filePath(QStringLiteral("board.svg"));
    QCOMPARE(program.opened.size(), 1);
    QCOMPARE(program.opened[0], QUrl::fromLocalFile(picture));
    QFile file(picture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // atEnd() is also true after a parse error, so a broken picture ends the loop and is caught by
    // hasError().
    while (!xml.atEnd()) {
        xml.readNext();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("board.INS"))));
}

void ShowPlacementTest::NothingToShowBeforeTheRun()
{
    QTemporaryDir dir;
    Program program(CopyExample(dir));
    QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
    emit program.File()->aboutToShow();
    QVERIFY(!program.show->isEnabled());
    // Triggering the disabled item must neither reach the viewer nor write a picture.
    program.show->trigger();
    QVERIFY(program.opened.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("board.svg"))));
}

// The system's opener, with xdg-open replaced by a script on PATH: its exit
// status is what tells (Qt's own call took a started xdg-open for success).
void ShowPlacementTest::WithoutAViewerTheMessageSaysWhereThePictureIs()
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QByteArray path = qgetenv("PATH");
    // The script's folder comes first, so it is found before a system xdg-open.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    struct Case {
        const char* what;
        const char* script; // xdg-open's body, or null for none on PATH
        bool message;
    } const cases[] = {
        {"no handler for the picture (exit 3)", "exit 3", true},
        {"the viewer opened it", "exit 0", false},
        {"no xdg-open at all", nullptr, true},
    };
    for (const Case& c : cases) {
        const QString opener = bin + QStringLiteral("/xdg-open");
        // Clears the previous case's script; the last case needs the folder empty.
        QFile::remove(opener);
        if (c.script != nullptr) {
            QFile script(opener);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
            // Closed before it is run, since Linux refuses to execute a file that is still open
            // for writing.
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        if (c.script == nullptr) {
            // This drops the rest of PATH until after the loop, so the case without a script has
            // to stay last.
            qputenv("PATH", QFile::encodeName(bin)); // nothing to start
        }
        QTemporaryDir run;
        Program program(CopyExample(run), SystemPictureOpener());
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        program.File()->actions()[0]->trigger();
        emit program.File()->aboutToShow();
        // Watching starts before the trigger, so a box that comes up at once is seen too.
        test::MessageBoxWatcher boxes;
        program.show->trigger();
        const QString picture = QDir::toNativeSeparators(run.filePath(QStringLiteral("board.svg")));
        if (c.message) {
            // The exit status arrives later, so this polls for up to five seconds. Success shows
            // nothing to wait for, hence the fixed 300 ms in the other branch.
            QTRY_COMPARE_WITH_TIMEOUT(boxes.Seen().size(), std::size_t{1}, 5000);
            QVERIFY2(boxes.Seen()[0].text.contains(picture), c.what);
        } else {
            QTest::qWait(300);
            QVERIFY2(boxes.Seen().empty(), c.what);
        }
        // The picture is written whether or not a viewer opens it.
        QVERIFY(QFile::exists(picture));
    }
    qputenv("PATH", path);
}

} // namespace tavrel

// The .moc include below is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tavrel::ShowPlacementTest)
#include "show_placement_test.moc"
