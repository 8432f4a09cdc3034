// File > Corrections in the window, with the file dialog replaced: the rules
// reach the run, the status line says what they did, and the file is
// remembered for the next start.
#include "app/app_core.h"
#include "design/design_library.h"
#include "preview/corrections_action.h"
#include "window/main_window.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tavrel {

// Drives the menu entry that picks a corrections file, through two programs built one after the
// other on the same settings. The first triggers the entry and runs with the rules it brought; its
// scope ends before the second is built, which has to find the rules through the settings alone.
// Program joins the window, the design library and the core, and replaces the file dialog with a
// function that returns a fixed path.
class CorrectionsItemTest : public QObject {
    Q_OBJECT

private slots:
    void PickedRulesCorrectTheRunAndAreRemembered();
};

namespace {

const std::string kRules = TAVREL_SOURCE_DIR "/examples/corrections.csv";

struct Program {
    Program(const QString& design, QSettings& settings) : library(design.toStdString())
    {
        // Ending the program is made to do nothing, so that the test process goes on.
        window.SetEndProgram([](int) {});
        core = std::make_unique<AppCore>(window, library, AppCoreSettings{});
        window.AttachCore(*core);
        // The picker captures this, so a Program has to stay where it was built while its window
        // can still trigger the entry.
        item = AddCorrectionsItem(window, window, *core, settings, [this](QWidget*, const QString& last) {
            lastShown = last;
            return std::optional<std::string>(kRules);
        });
    }
    QString StatusLine(int index) { return window.findChild<QLabel*>(QStringLiteral("Status_%1").arg(index))->text(); }

    // Declared before core and so destroyed after it: core is built on the window and the library.
    MainWindow window;
    DesignLibrary library;
    std::unique_ptr<AppCore> core;
    QAction* item = nullptr;
    QString lastShown;
};

} // namespace

void CorrectionsItemTest::PickedRulesCorrectTheRunAndAreRemembered()
{
    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("board.kicad_pcb"));
    QFile::copy(QStringLiteral(TAVREL_SOURCE_DIR "/examples/demo.kicad_pcb"), design);
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString expectedStatus = QStringLiteral("Corrections: %1 (6 rules)").arg(QString::fromStdString(kRules));
    {
        Program program(design, settings);
        QVERIFY(program.item != nullptr);
        QCOMPARE(program.core->StartUp(), StartUpResult::Ready);
        const QList<QAction*> items = program.window.findChild<QMenu*>(QStringLiteral("mnuFile"))->actions();
        QCOMPARE(items.front()->objectName(), QStringLiteral("mnuFileItem_0")); // Start stays item 0
        QCOMPARE(items.back()->objectName(), QStringLiteral("mnuFileItem_1"));  // Exit stays last
        program.item->trigger();
        QCOMPARE(program.lastShown, QString());
        QCOMPARE(program.StatusLine(1), expectedStatus);
        QCOMPARE(program.core->StartRun().corrections.corrected, 6);
        QCOMPARE(program.StatusLine(1), QStringLiteral("Completed successfully! 6 parts corrected"));
    }
    // The next start takes the remembered file at once.
    Program again(design, settings);
    // Read before StartUp and without triggering the entry: building the Program is enough to load
    // the rules.
    QCOMPARE(again.StatusLine(1), expectedStatus);
    QCOMPARE(again.core->StartUp(), StartUpResult::Ready);
    QCOMPARE(again.core->StartRun().corrections.corrected, 6);
}

} // namespace tavrel

QTEST_MAIN(tavrel::CorrectionsItemTest)
#include "corrections_item_test.moc"
