#pragma once
// How the core reaches the user with a message box: the window shows a modal
// box, the command line writes to standard error.

#include <string_view>

namespace tavrel {

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // Shows text (with an optional detail, e.g. a reader's message) under the
    // given title and returns when the user has dismissed it.
    virtual void ShowMessage(std::string_view title, std::string_view text, std::string_view detail) = 0;
};

} // namespace tavrel
