#pragma once
// File > Show Placement in the window: after a run, writes the placement
// picture next to the insertion file (board.INS gives board.svg) and opens it
// with the system's viewer.

#include "geometry/placement_record.h"

#include <QObject>

#include <functional>
#include <string>

class QAction;
class QMainWindow;
class QMenu;
class QUrl;

namespace tavrel {

class AppCore;

/// Opens a written picture; returns false when no viewer took it.
using PictureOpener = std::function<bool(const QUrl&)>;

/// QDesktopServices::openUrl: xdg-open on Linux, the shell on Windows.
PictureOpener SystemPictureOpener();

/// Adds "Show &Placement" to the window's File menu (object name "mnuFile"),
/// after Start and before Exit, so Start stays item 0. It is enabled only once
/// the recorded run has written its insertion file. A failure to write or open
/// the picture is shown in a message box naming the file.
/// The core and the recorder must outlive the window.
QAction* AddShowPlacementItem(QMainWindow& window, const AppCore& core, const PlacementRecorder& recorder,
                              PictureOpener opener = SystemPictureOpener());

} // namespace tavrel
