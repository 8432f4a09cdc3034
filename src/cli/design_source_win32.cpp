/*
 * Gives a named design to DesignLibrary; only an empty path loads the editor's library, which
 * receives error to report a failure.
 */
#include "cli/design_source.h"

#include "dbx/dbx32_library.h"
#include "design/design_library.h"

namespace tavrel {

std::unique_ptr<DbxService> OpenDesignSource(const std::string& designPath, std::string& error)
{
    if (!designPath.empty()) {
        return std::make_unique<DesignLibrary>(designPath);
    }
    return Dbx32Library::Load(kDbxLibraryName, error);
}

} // namespace tavrel
