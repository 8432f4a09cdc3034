#pragma once
// How the core reaches the user with a message box: the window shows a modal
// box, the command line writes to standard error.

#include "dbx/status.h"

#include <string_view>

namespace tavrel {

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // Shows text (with an optional detail, e.g. a reader's message) under the
    // given title and returns when the user has dismissed it.
    virtual void ShowMessage(std::string_view title, std::string_view text, std::string_view detail) = 0;
};

// "DBX - " and the status text, titled with the product name. The detail, when
// given, says more than the status can (which file, where, what is wrong).
void ShowDbxError(UserMessages& messages, DbxStatus status, std::string_view detail = {});

} // namespace tavrel
