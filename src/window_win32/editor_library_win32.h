#pragma once
// The window program's way to the editor's design library.

#include "dbx/dbx32_library.h"

#include <memory>
#include <string>

namespace tavrel {

// The editor's library `library` (a name or a path), or null. A library that is
// there but cannot be used is explained in a message box first, naming it and
// the fault, as the command line does: else the user meets the open-file
// dialog without knowing why. One that is nowhere to be found needs no word:
// the program then reads a design file, as on a machine without the editor.
std::unique_ptr<Dbx32Library> LoadEditorLibrary(const std::string& library);

} // namespace tavrel
