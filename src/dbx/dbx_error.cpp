/*
 * Builds the main line from the status alone and passes the detail on separately and unchanged.
 */
#include "dbx/dbx_error.h"

#include "version/version_info.h"

#include <string>

namespace tavrel {

void ShowDbxError(UserMessages& messages, DbxStatus status, std::string_view detail)
{
    const std::string text = "DBX - " + DbxStatusText(status);
    messages.ShowMessage(kVersionInfo.productName, text, detail);
}

} // namespace tavrel
