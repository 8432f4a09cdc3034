#pragma once
// Which library serves the run: a design file given on the command line is
// served by our replacement; without one, on Windows, the editor's open design
// is read through its dbx32.dll.

#include "dbx/dbx_service.h"

#include <memory>
#include <string>

namespace tavrel {

// Null with `error` set when the editor's library cannot be used.
std::unique_ptr<DbxService> OpenDesignSource(const std::string& designPath, std::string& error);

} // namespace tavrel
