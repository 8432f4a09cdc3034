#pragma once
// The library's error box: a status shown to the user as the editor shows it.

#include "base/user_messages.h"
#include "dbx/status.h"

#include <string_view>

namespace tavrel {

// "DBX - " and the status text, titled with the product name. The detail, when
// given, says more than the status can (which file, where, what is wrong).
void ShowDbxError(UserMessages& messages, DbxStatus status, std::string_view detail = {});

} // namespace tavrel
