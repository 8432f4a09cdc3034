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

/// Opens a written picture and calls `opened` once it is known whether a
/// viewer took it (at once, or later from the event loop).
using PictureOpener = std::function<void(const QUrl&, std::function<void(bool opened)> whenKnown)>;

/// On Linux xdg-open, whose exit status tells whether anything opened the
/// picture (Qt's own call reports success as soon as xdg-open starts); a
/// viewer that xdg-open waits for counts as opened. Elsewhere the shell,
/// which answers at once.
PictureOpener SystemPictureOpener();

/// Adds "Show &Placement" to the window's File menu (object name "mnuFile"),
/// after Start and before Exit, so Start stays item 0. It is enabled only once
/// the recorded run has written its insertion file. A failure to write the
/// picture is shown in a message box naming the file; when no viewer opened
/// it, a message box says where it is.
/// The core and the recorder must outlive the window.
QAction* AddShowPlacementItem(QMainWindow& window, const AppCore& core, const PlacementRecorder& recorder,
                              PictureOpener opener = SystemPictureOpener());

} // namespace tavrel
