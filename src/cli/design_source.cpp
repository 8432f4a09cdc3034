/*
 * Serves the path, even an empty one, through DesignLibrary and leaves the error text untouched.
 */
#include "cli/design_source.h"

#include "design/design_library.h"

namespace tavrel {

std::unique_ptr<DbxService> OpenDesignSource(const std::string& designPath, std::string&)
{
    return std::make_unique<DesignLibrary>(designPath);
}

} // namespace tavrel
