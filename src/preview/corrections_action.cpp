/*
 * Puts a rules file item into the window's File menu and carries a pick from the dialog to the
 * core. The chooser turns the dialog's answer into one prefixed argument, WindowCorrections loads
 * and remembers it, and the core gets a bare pointer to the loaded rules. The click handler shares
 * ownership of the WindowCorrections, which keeps those rules alive. After each replacement the
 * core must be given the new pointer before it uses the rules again.
 */
#include "preview/corrections_action.h"

#include "app/app_core.h"
#include "app/window_port.h"
#include "preview/corrections_choice.h"

#include <QAction>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>

namespace tavrel {
namespace {

const QString kSettingsKey = QStringLiteral("corrections/file");

RulesChoiceStore SettingsStore(QSettings& settings)
{
    // A missing key reads as an empty string, which means nothing is remembered; saving an empty
    // text removes the key to match.
    return {[&settings] { return settings.value(kSettingsKey).toString().toStdString(); },
            [&settings](const std::string& argument) {
                if (argument.empty()) {
                    settings.remove(kSettingsKey);
                } else {
                    settings.setValue(kSettingsKey, QString::fromStdString(argument));
                }
            }};
}

} // namespace

RulesFileChooser SystemRulesFileChooser()
{
    return [](QWidget* parent, const QString& last) -> std::optional<std::string> {
        const RulesFileChoice lastChoice = SplitRulesChoice(last.toStdString());
        const auto kinds = RulesTableKinds();
        // Goes into the dialog as the preselected file type and comes back as the type the user
        // left selected.
        QString selected = QString::fromUtf8(kinds[lastChoice.kind].filter);
        QStringList filters;
        for (const RulesTableKind& kind : kinds) {
            filters << QString::fromUtf8(kind.filter);
        }
        const QString path =
            QFileDialog::getOpenFileName(parent, QStringLiteral("Corrections"), QString::fromStdString(lastChoice.path),
                                         filters.join(QStringLiteral(";;")), &selected);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        RulesFileChoice choice{0, path.toStdString()};
        // The dialog reports the type only by its text, so the kind is found by comparing texts;
        // kind 0 stands if none matches.
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (selected == QString::fromUtf8(kinds[i].filter)) {
                choice.kind = i;
            }
        }
        return RulesChoiceArgument(choice);
    };
}

QAction* AddCorrectionsItem(QMainWindow& window, WindowPort& port, AppCore& core, QSettings& settings,
                            RulesFileChooser chooser)
{
    auto* file = window.findChild<QMenu*>(QStringLiteral("mnuFile"));
    if (file == nullptr) {
        return nullptr;
    }
    auto* item = new QAction(QStringLiteral("&Corrections..."), file);
    item->setObjectName(QStringLiteral("mnuFileCorrections"));
    const QList<QAction*> items = file->actions();
    // With three items the new one becomes the third and the old last one the fourth. A menu with
    // one item or none gets it at the end, since a null position appends.
    file->insertAction(items.size() > 1 ? items.back() : nullptr, item);

    // The rules of the coming run, kept as long as the window.
    auto corrections = std::make_shared<WindowCorrections>(SettingsStore(settings));
    const std::string restored = corrections->Restore();
    // Also filled after a failed load: Rules() is then null and the text gives the reason.
    if (!restored.empty()) {
        core.SetCorrections(corrections->Rules());
        port.SetStatusLine(1, restored);
    }

    const auto beforeRun = [&core] { return core.Phase() == AppPhase::Starting || core.Phase() == AppPhase::Ready; };
    QObject::connect(file, &QMenu::aboutToShow, item, [item, beforeRun] { item->setEnabled(beforeRun()); });
    QObject::connect(item, &QAction::triggered, &window,
                     [&window, &port, &core, corrections, beforeRun, chooser = std::move(chooser)] {
                         // The enabled state is refreshed only when the menu opens, so the phase
                         // is asked again at the click.
                         if (!beforeRun()) {
                             return;
                         }
                         const std::optional<std::string> argument =
                             chooser(&window, QString::fromStdString(corrections->Remembered()));
                         if (!argument) {
                             return;
                         }
                         std::string status;
                         std::string error;
                         // A failed load leaves the rules in place, so the pointer the core
                         // already holds stays valid.
                         if (!corrections->Choose(*argument, status, error)) {
                             port.ShowMessage(window.windowTitle().toStdString(), "The rules file could not be used.",
                                              error);
                             return;
                         }
                         // The run has not started: no one holds the old rules any more.
                         core.SetCorrections(corrections->Rules());
                         port.SetStatusLine(1, status);
                     });
    return item;
}

} // namespace tavrel
