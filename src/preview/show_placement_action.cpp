/*
 * Puts a File menu item in the window that turns the recorded run into an SVG file and hands it to
 * a viewer. One readiness test over the core's phase and the recorder's flags governs both the
 * item's enabled state and the click. A click names the picture after the insertion file, commits
 * it through an OutputSet, and calls the opener only if the commit succeeded. The opener answers
 * through a callback, at once or later from the event loop, and a negative answer becomes a
 * message box.
 */
#include "preview/show_placement_action.h"

#include "app/app_core.h"
#include "output/output_set.h"
#include "preview/placement_files.h"
#include "preview/placement_svg.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <memory>

namespace tavrel {

PictureOpener SystemPictureOpener()
{
#if defined(Q_OS_LINUX)
    return [](const QUrl& url, std::function<void(bool)> whenKnown) {
        // No parent: a viewer that xdg-open waits for must outlive the window
        // (a QProcess kills its program when it is destroyed); the process
        // object goes when xdg-open ends.
        auto* opener = new QProcess;
        // Shared because each connection below holds its own copy of tell; through the one flag
        // whenKnown runs at most once.
        auto told = std::make_shared<bool>(false);
        const auto tell = [opener, told, whenKnown](bool opened) {
            if (!*told) {
                *told = true;
                whenKnown(opened);
            }
            // Deferred because tell runs inside one of the process's own signals, where deleting
            // the sender directly would pull it from under the emission.
            opener->deleteLater();
        };
        QObject::connect(opener, &QProcess::errorOccurred, opener, [tell](QProcess::ProcessError error) {
            // Only a failed start ends without finished; a crash also emits finished, which
            // reports it there.
            if (error == QProcess::FailedToStart) {
                tell(false);
            }
        });
        QObject::connect(opener, &QProcess::finished, opener, [tell](int code, QProcess::ExitStatus status) {
            tell(status == QProcess::NormalExit && code == 0);
        });
        opener->setStandardOutputFile(QProcess::nullDevice());
        opener->setStandardErrorFile(QProcess::nullDevice());
        opener->start(QStringLiteral("xdg-open"), {url.toLocalFile()});
    };
#else
    return [](const QUrl& url, std::function<void(bool)> whenKnown) { whenKnown(QDesktopServices::openUrl(url)); };
#endif
}

QAction* AddShowPlacementItem(QMainWindow& window, const AppCore& core, const PlacementRecorder& recorder,
                              PictureOpener opener)
{
    auto* file = window.findChild<QMenu*>(QStringLiteral("mnuFile"));
    if (file == nullptr) {
        return nullptr;
    }
    auto* show = new QAction(QStringLiteral("Show &Placement"), file);
    show->setObjectName(QStringLiteral("mnuFileShowPlacement"));
    // Before Exit, the last item; Start stays first.
    const QList<QAction*> items = file->actions();
    // A null position appends: Start, Exit becomes Start, Show, Exit, while a menu with Start
    // alone becomes Start, Show.
    file->insertAction(items.size() > 1 ? items.back() : nullptr, show);

    // Reads the core and recorder afresh on each call, through references that must stay valid as
    // long as the window.
    const auto ready = [&core, &recorder] {
        return core.Phase() == AppPhase::Done && recorder.Record().finished && recorder.Record().written;
    };
    show->setEnabled(false);
    // The run gives no signal of its own; the menu asks when it opens.
    QObject::connect(file, &QMenu::aboutToShow, show, [show, ready] { show->setEnabled(ready()); });
    QObject::connect(
        show, &QAction::triggered, &window, [&window, &core, &recorder, ready, opener = std::move(opener)] {
            // The enabled state dates from the last time the menu opened, so the run's state is
            // tested again here.
            if (!ready()) {
                return;
            }
            const std::string path = PlacementPictureName(recorder.Record().insertionPath);
            // Never over the design (a design named board.svg).
            OutputSet picture;
            picture.AddInput(core.OpenDesignPath(), "the design");
            picture.Add(path, "the placement picture", [&recorder] { return BuildPlacementSvg(recorder.Record()); });
            const WriteOutcome outcome = picture.Commit();
            const QString name = QString::fromStdString(path);
            if (!outcome.ok) {
                QMessageBox::warning(&window, window.windowTitle(),
                                     QStringLiteral("The placement picture %1 could not be written.\n%2")
                                         .arg(name, QString::fromStdString(outcome.error)));
                return;
            }
            const QString absolute = QFileInfo(name).absoluteFilePath();
            // The answer may arrive after the window is destroyed; the QPointer is then null and
            // no box is shown.
            opener(QUrl::fromLocalFile(absolute), [target = QPointer<QMainWindow>(&window), absolute](bool opened) {
                if (!opened && target) {
                    QMessageBox::information(target, target->windowTitle(),
                                             QStringLiteral("No viewer opened the placement picture. It is in\n%1\n"
                                                            "and opens in a web browser.")
                                                 .arg(QDir::toNativeSeparators(absolute)));
                }
            });
        });
    return show;
}

} // namespace tavrel
