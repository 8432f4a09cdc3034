#include "preview/show_placement_action.h"

#include "app/app_core.h"
#include "output/output_set.h"
#include "preview/placement_files.h"
#include "preview/placement_svg.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

namespace tavrel {

PictureOpener SystemPictureOpener()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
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
    file->insertAction(items.size() > 1 ? items.back() : nullptr, show);

    const auto ready = [&core, &recorder] {
        return core.Phase() == AppPhase::Done && recorder.Record().finished && recorder.Record().written;
    };
    show->setEnabled(false);
    // The run gives no signal of its own; the menu asks when it opens.
    QObject::connect(file, &QMenu::aboutToShow, show, [show, ready] { show->setEnabled(ready()); });
    QObject::connect(show, &QAction::triggered, &window, [&window, &core, &recorder, ready, opener = std::move(opener)] {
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
        if (!opener(QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath()))) {
            QMessageBox::warning(
                &window, window.windowTitle(),
                QStringLiteral("The placement picture %1 was written, but no viewer opened it.").arg(name));
        }
    });
    return show;
}

} // namespace tavrel
