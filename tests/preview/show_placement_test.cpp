// File > Show Placement in the window, with the viewer replaced by a recorder.
#include "app/app_core.h"
#include "window/main_window.h"
#include "design/design_library.h"
#include "preview/show_placement_action.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <memory>

namespace tavrel {

// Qt Test runs each private slot as one test. Each builds its own folder and Program, so neither
// depends on what the other left behind.
class ShowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void ItemSitsBetweenStartAndExitAndOpensThePicture();
    void NothingToShowBeforeTheRun();
};

namespace {

// The program wired together as one object: window, core, recorder and menu item. The viewer
// callback keeps `this`, so a Program must stay where it was built.
struct Program {
    explicit Program(const QString& design) : library(design.toStdString())
    {
        window.SetEndProgram([](int) {});
        AppCoreSettings settings;
        // Has to be set before the settings are moved into the core on the next line.
        settings.observer = &recorder;
        core = std::make_unique<AppCore>(window, library, std::move(settings));
        window.AttachCore(*core);
        show = AddShowPlacementItem(window, *core, recorder, [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    QMenu* File() { return window.findChild<QMenu*>(QStringLiteral("mnuFile")); }

    // Members are destroyed in reverse order, so the core goes before the recorder, library and
    // window it was given.
    MainWindow window;
    DesignLibrary library;
    PlacementRecorder recorder;
    std::unique_ptr<AppCore> core;
    QAction* show = nullptr;
    QList<QUrl> opened;
};

// Works on a copy so that the output lands in the temporary folder; the name "board" is what makes
// the results board.INS and board.svg.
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

    // The run is over when trigger() returns, which is why the phase can be checked at once.
    items[0]->trigger(); // File > Start
    QCOMPARE(program.core->Phase(), AppPhase::Done);
    // The menu is never opened on screen, so its signal is sent by hand to let the item update its
    // state.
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
    // Reads to the end only to surface parse errors; the picture's content is not examined here.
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
    // Triggered in spite of being disabled: neither a viewer call nor a picture file may come of
    // it.
    program.show->trigger();
    QVERIFY(program.opened.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("board.svg"))));
}

} // namespace tavrel

// Supplies main() with the Qt application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tavrel::ShowPlacementTest)
#include "show_placement_test.moc"
