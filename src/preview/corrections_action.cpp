#include "preview/corrections_action.h"

#include "app/app_core.h"
#include "app/window_port.h"

#include <QAction>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>

#include <vector>

namespace tavrel {
namespace {

const QString kSettingsKey = QStringLiteral("corrections/file");

// One file type per kind of table, with the prefix that names it.
struct TableKind {
    const char* filter;
    const char* prefix;
};
constexpr TableKind kTableKinds[] = {
    {"Tavrel rules (*.csv *.txt)", ""},
    {"jlckicadtools table (*.csv *.txt)", "jlckicadtools:"},
    {"fabrication-toolkit table (*.csv *.txt)", "fabrication-toolkit:"},
    {"kikit table (*.csv *.txt)", "kikit:"},
};

// The rules of the coming run, kept as long as the window.
struct Loaded {
    std::unique_ptr<CorrectionSet> set;
};

std::unique_ptr<CorrectionSet> LoadOne(const std::string& argument, std::string& error)
{
    const std::vector<std::string> arguments = {argument};
    return CorrectionSet::Load(arguments, error);
}

std::string NamedStatus(const std::string& argument, const CorrectionSet& set)
{
    const std::size_t rules = set.Rules().size();
    return "Corrections: " + argument + " (" + std::to_string(rules) + (rules == 1 ? " rule)" : " rules)");
}

} // namespace

RulesFileChooser SystemRulesFileChooser()
{
    return [](QWidget* parent, const QString& last) -> std::optional<std::string> {
        QString lastPath = last;
        QString selected = QString::fromUtf8(kTableKinds[0].filter);
        for (const TableKind& kind : kTableKinds) {
            const QString prefix = QString::fromUtf8(kind.prefix);
            if (!prefix.isEmpty() && last.startsWith(prefix)) {
                lastPath = last.mid(prefix.size());
                selected = QString::fromUtf8(kind.filter);
            }
        }
        QStringList filters;
        for (const TableKind& kind : kTableKinds) {
            filters << QString::fromUtf8(kind.filter);
        }
        const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Corrections"), lastPath,
                                                          filters.join(QStringLiteral(";;")), &selected);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        for (const TableKind& kind : kTableKinds) {
            if (selected == QString::fromUtf8(kind.filter)) {
                return std::string(kind.prefix) + path.toStdString();
            }
        }
        return path.toStdString();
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
    file->insertAction(items.size() > 1 ? items.back() : nullptr, item);

    auto loaded = std::make_shared<Loaded>();
    const QString remembered = settings.value(kSettingsKey).toString();
    if (!remembered.isEmpty()) {
        std::string error;
        loaded->set = LoadOne(remembered.toStdString(), error);
        if (loaded->set) {
            core.SetCorrections(loaded->set.get());
            port.SetStatusLine(1, NamedStatus(remembered.toStdString(), *loaded->set));
        } else {
            settings.remove(kSettingsKey);
            port.SetStatusLine(1, "Corrections not used: " + error);
        }
    }

    const auto beforeRun = [&core] { return core.Phase() == AppPhase::Starting || core.Phase() == AppPhase::Ready; };
    QObject::connect(file, &QMenu::aboutToShow, item, [item, beforeRun] { item->setEnabled(beforeRun()); });
    QObject::connect(
        item, &QAction::triggered, &window,
        [&window, &port, &core, &settings, loaded, beforeRun, chooser = std::move(chooser)] {
            if (!beforeRun()) {
                return;
            }
            const std::optional<std::string> argument = chooser(&window, settings.value(kSettingsKey).toString());
            if (!argument) {
                return;
            }
            std::string error;
            std::unique_ptr<CorrectionSet> set = LoadOne(*argument, error);
            if (!set) {
                port.ShowMessage(window.windowTitle().toStdString(), "The rules file could not be used.", error);
                return;
            }
            // The run has not started: no one holds the old set any more.
            core.SetCorrections(set.get());
            loaded->set = std::move(set);
            settings.setValue(kSettingsKey, QString::fromStdString(*argument));
            port.SetStatusLine(1, NamedStatus(*argument, *loaded->set));
        });
    return item;
}

} // namespace tavrel
