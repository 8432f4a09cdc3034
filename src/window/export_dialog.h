#pragma once
// File > Export in the Qt window: a small dialog with a check box for each
// built-in format. The checked ones are written beside the insertion file after
// the run (at once when the run is already done); the choice is kept.

#include "preview/export_after_run.h"

#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QMainWindow;

namespace tavrel {

class ExportDialog final : public QDialog {
    Q_OBJECT

public:
    ExportDialog(QWidget* parent, const std::vector<std::string>& chosen);
    std::vector<std::string> Chosen() const;

private:
    std::vector<QCheckBox*> m_boxes; // one a built-in format, in their order
};

/// The user's settings (QSettings).
ExportChoiceStore SettingsExportChoiceStore();

/// Adds "&Export..." to the window's File menu before Exit, loads the kept
/// choice into `exports`, and shows what each run's exports wrote. The window
/// and `exports` must outlive each other's use.
QAction* AddExportItem(QMainWindow& window, ExportAfterRun& exports, ExportChoiceStore store);

} // namespace tavrel
