// Renders the main window after a run on a design in a deep folder, the About
// dialog, and the About dialog with the pointer on its mail link to PNG files,
// for the documentation: window_screenshots OUTPUT_FOLDER DESIGN. The design is
// copied into a scratch folder first, so its insertion file lands there.
// window_screenshots --icons FOLDER renders the program icon's PNG sizes that
// are installed beside the SVG (resources/icons).
#include "about/about_dialog.h"
#include "app/app_core.h"
#include "design/design_library.h"
#include "ui/pictures.h"
#include "window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QStringLiteral("--icons")) {
        const QDir folder(arguments.at(2));
        for (const int side : {16, 32, 48, 64, 128, 256}) {
            const QString path = folder.filePath(QStringLiteral("tavrel-%1.png").arg(side));
            if (!tavrel::ProgramPicture(QStringLiteral("tavrel"), QSize(side, side), 1.0).save(path)) {
                std::fprintf(stderr, "window_screenshots: cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
        }
        return 0;
    }
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: window_screenshots OUTPUT_FOLDER DESIGN | --icons FOLDER\n");
        return 2;
    }
    const QDir output(arguments.at(1));
    const QFileInfo source(arguments.at(2));

    // A fixed scratch folder, so that the path the pictures show is the same on
    // every run, and deep enough that the window shows how long paths are elided.
    QDir scratch(QDir::temp().filePath(QStringLiteral("tavrel-screenshots")));
    scratch.removeRecursively();
    const QString deep = QStringLiteral("tavrel-screenshots/customers/northwind/2026/panel-rev-C/assembly");
    QDir::temp().mkpath(deep);
    const QString design = QDir::temp().filePath(deep) + QLatin1Char('/') + source.fileName();
    if (!QFile::copy(source.absoluteFilePath(), design)) {
        std::fprintf(stderr, "window_screenshots: cannot copy %s\n", qPrintable(source.absoluteFilePath()));
        return 1;
    }

    tavrel::MainWindow window;
    tavrel::DesignLibrary library(QFile::encodeName(design).toStdString());
    tavrel::AppCore core(window, library);
    window.AttachCore(core);
    bool ended = false;
    window.SetEndProgram([&ended](int) { ended = true; });

    if (core.StartUp() != tavrel::StartUpResult::Ready) {
        std::fprintf(stderr, "window_screenshots: the design did not open\n");
        return 1;
    }
    const tavrel::RunResult run = core.StartRun();
    if (run.outcome != tavrel::RunOutcome::Completed) {
        std::fprintf(stderr, "window_screenshots: the run did not complete: %s\n", run.error.c_str());
        return 1;
    }
    QApplication::processEvents();

    const auto save = [&output](QWidget& widget, const char* name) {
        const QString path = output.filePath(QString::fromLatin1(name));
        if (!widget.grab().save(path)) {
            std::fprintf(stderr, "window_screenshots: cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    };
    bool saved = save(window, "screenshot-main-window.png");
    tavrel::AboutDialog* about = tavrel::AboutDialog::ShowSingle(&window);
    QApplication::processEvents();
    saved = save(*about, "screenshot-about.png") && saved;

    // The pointer on the mail link: the link as it then looks (the picture holds
    // no pointer of its own).
    if (auto* link = about->findChild<QLabel*>(QStringLiteral("lblEmail"))) {
        const QPoint centre = link->rect().center();
        QMouseEvent move(QEvent::MouseMove, centre, link->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(link, &move);
        QApplication::processEvents();
        saved = save(*about, "screenshot-about-link.png") && saved;
    }

    core.ShutDown();
    scratch.removeRecursively();
    return saved && ended ? 0 : 1;
}
