/*
 * Lets the user tick export formats in a fixed-size dialog and ties that dialog to the File menu.
 * AddExportItem first loads the kept choice into the ExportAfterRun object and registers the
 * report of what was written; each accepted dialog then updates that object and saves the choice
 * through the ExportChoiceStore. The check boxes stand in the order of BuiltInFormats(), and that
 * position is the sole link between a box and its format. The File menu has to be built before
 * AddExportItem runs, since it is found by object name.
 */
#include "window/export_dialog.h"

#include "form/form.h"
#include "output/export_format.h"
#include "ui/qt_text.h"
#include "ui/twips.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <algorithm>

namespace tavrel {
namespace {

QString FormatCaption(const FormatDescription& format)
{
    return ToQString(format.name) + QStringLiteral(" - ") + ToQString(format.description);
}

void ShowWritten(QWidget* parent, const ExportsWritten& written)
{
    const QString text = ToQString(ExportsMessage(written));
    if (written.outcome.ok) {
        QMessageBox::information(parent, parent->windowTitle(), text);
    } else {
        QMessageBox::warning(parent, parent->windowTitle(), text);
    }
}

} // namespace

ExportDialog::ExportDialog(QWidget* parent, const std::vector<std::string>& chosen) : QDialog(parent)
{
    const double dpi = logicalDpiY();
    const auto px = [dpi](int twips) { return TwipsToPixels(twips, dpi); };
    // The row offset is added while still in twips, so each edge is rounded to pixels once and
    // long lists gather no rounding error.
    const auto place = [&](QWidget* widget, const form::TwipsRect& rect, int down = 0) {
        widget->setGeometry(px(rect.left), px(rect.top + down), px(rect.width), px(rect.height));
    };
    const auto formats = BuiltInFormats();
    // Twips by which the formats outgrow the drawn rows: five formats on three drawn rows would
    // give two row steps. With fewer formats it is negative, and the uses below clamp it to 0 so
    // that the dialog keeps at least its drawn height.
    const int extra = (static_cast<int>(formats.size()) - form::kExportDrawnRows) * form::kExportRowStep;

    const form::ControlSpec& window = form::ExportControl("frmExport");
    setObjectName(ToQString(window.name));
    setWindowTitle(ToQString(window.caption));
    auto* label = new QLabel(ToQString(form::ExportControl("lblExport").caption), this);
    place(label, form::ExportControl("lblExport").rect);

    const form::ControlSpec& box = form::ExportControl("chkFormat");
    for (std::size_t i = 0; i < formats.size(); ++i) {
        auto* check = new QCheckBox(FormatCaption(formats[i]), this);
        check->setObjectName(ToQString(box.name) + QString::number(i));
        // A name in chosen that matches no built-in format ticks nothing, and so drops out of the
        // choice when the dialog is accepted.
        check->setChecked(std::find(chosen.begin(), chosen.end(), formats[i].name) != chosen.end());
        place(check, box.rect, static_cast<int>(i) * form::kExportRowStep);
        m_boxes.push_back(check);
    }

    // The platform's fonts are wider than those the form was drawn with: a text
    // that needs more room widens its control, and the dialog with it, rather
    // than losing its end; the buttons keep their place at the right.
    const int margin = px(window.rect.width) - px(box.rect.left + box.rect.width);
    // The right edge only grows: in a dialog 200 pixels wide with a margin of 10, a text at x 20
    // needing 200 moves it to 230, and both buttons then shift by the 30 gained.
    int right = px(window.rect.width);
    const auto fit = [&right, margin](QWidget* text) {
        text->resize(std::max(text->width(), text->sizeHint().width()), text->height());
        right = std::max(right, text->x() + text->width() + margin);
    };
    fit(label);
    for (QCheckBox* check : m_boxes) {
        fit(check);
    }
    const int wider = right - px(window.rect.width);
    setFixedSize(right, px(window.rect.height + std::max(extra, 0)));

    auto* ok = new QPushButton(ToQString(form::ExportControl("cmdOK").caption), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    place(ok, form::ExportControl("cmdOK").rect, std::max(extra, 0));
    ok->move(ok->x() + wider, ok->y());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(ToQString(form::ExportControl("cmdCancel").caption), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    place(cancel, form::ExportControl("cmdCancel").rect, std::max(extra, 0));
    cancel->move(cancel->x() + wider, cancel->y());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<std::string> ExportDialog::Chosen() const
{
    std::vector<std::string> names;
    const auto formats = BuiltInFormats();
    // Box i is read as format i, so BuiltInFormats() must return the same order here as in the
    // constructor. No ticks give an empty list.
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i]->isChecked()) {
            names.push_back(formats[i].name);
        }
    }
    return names;
}

ExportChoiceStore SettingsExportChoiceStore()
{
    // Each call opens a fresh QSettings, which writes its pending changes when it is destroyed at
    // the end of the statement. A key that was never stored reads as empty text.
    const auto settings = [] { return QSettings(QStringLiteral("Tavrel"), QStringLiteral("Tavrel")); };
    return {[settings] { return settings().value(QStringLiteral("export/formats")).toString().toStdString(); },
            [settings](const std::string& text) {
                settings().setValue(QStringLiteral("export/formats"), QString::fromStdString(text));
            }};
}

QAction* AddExportItem(QMainWindow& window, ExportAfterRun& exports, ExportChoiceStore store)
{
    auto* file = window.findChild<QMenu*>(QStringLiteral("mnuFile"));
    if (file == nullptr) {
        return nullptr;
    }
    const form::ControlSpec& item = form::MainWindowControl("mnuFileExport");
    auto* action = new QAction(ToQString(item.caption), file);
    action->setObjectName(ToQString(item.name));
    // Before Exit, the last item; Start stays first.
    const QList<QAction*> items = file->actions();
    // A null position appends. With Start and Exit present the item lands before Exit; with one
    // item alone it goes after it.
    file->insertAction(items.size() > 1 ? items.back() : nullptr, action);

    exports.SetChosen(ExportChoiceFromText(store.load()));
    exports.SetOnWritten([&window](const ExportsWritten& written) { ShowWritten(&window, written); });
    // The store is moved into the handler here, so the load above has to come first.
    QObject::connect(action, &QAction::triggered, &window, [&window, &exports, store = std::move(store)] {
        ExportDialog dialog(&window, exports.Chosen());
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        exports.SetChosen(dialog.Chosen());
        store.save(ExportChoiceText(exports.Chosen()));
        // Before the run is done nothing is written here; the callback set above reports later. An
        // empty choice shows no box.
        if (exports.RunWritten() && !exports.Chosen().empty()) {
            ShowWritten(&window, exports.WriteChosen());
        }
    });
    return action;
}

} // namespace tavrel
