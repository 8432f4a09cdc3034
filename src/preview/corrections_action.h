#pragma once
// File > Corrections in the window: picks a rules file (our own, or one of the
// three tables users keep, by the dialog's file type), remembers it for the
// next start, and hands its rules to the coming run. The status line names
// the file; after the run it says how many parts were corrected.

#include "corrections/correction_set.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QMainWindow;
class QSettings;
class QWidget;

namespace tavrel {

class AppCore;
class WindowPort;

/// Asks for a rules file, starting at the last one; the argument as the
/// command line takes it ("kikit:/path/table.csv"), or nullopt when cancelled.
using RulesFileChooser = std::function<std::optional<std::string>(QWidget* parent, const QString& last)>;

/// QFileDialog, its file types standing for the four kinds of table.
RulesFileChooser SystemRulesFileChooser();

/// Adds "&Corrections..." to the window's File menu (object name "mnuFile"),
/// before its last item, enabled until the run starts. The remembered file
/// (key "corrections/file" of `settings`) is read at once; a file that no
/// longer reads is forgotten, and the status line says why. A failed pick
/// shows the fault in a message box and keeps the rules there were.
/// The core, the port and the settings must outlive the window.
QAction* AddCorrectionsItem(QMainWindow& window, WindowPort& port, AppCore& core, QSettings& settings,
                            RulesFileChooser chooser = SystemRulesFileChooser());

} // namespace tavrel
