#pragma once
// File > Show Placement in the native window: after a run that wrote its
// insertion file, writes the placement picture beside it (board.INS gives
// board.svg) and opens it with the shell. A failure to write or open it is
// shown in a message box naming the file.

#include "geometry/placement_record.h"

#include <windows.h>

#include <functional>
#include <string>

namespace tavrel {

class AppCore;
class Win32MainWindow;

// Opens a written picture; false when nothing took it.
using Win32PictureOpener = std::function<bool(HWND owner, const std::wstring& path)>;

// ShellExecuteW's "open": the user's viewer for .svg files.
Win32PictureOpener ShellPictureOpener();

// Adds the item (command name "mnuFileShowPlacement") to the window's File
// menu, before Exit. The core and the recorder must outlive the window.
void AddShowPlacementItem(Win32MainWindow& window, const AppCore& core, const PlacementRecorder& recorder,
                          Win32PictureOpener opener = ShellPictureOpener());

} // namespace tavrel
