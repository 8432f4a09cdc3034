#pragma once
// The one kind of message box the program shows.

#include <string_view>

class QWidget;

namespace tavrel {

// A modal box with an OK button only and no icon; the detail, when given, shows
// as the box's informative text. Returns when the user has closed it.
void ShowPlainMessageBox(QWidget* parent, std::string_view title, std::string_view text, std::string_view detail);

} // namespace tavrel
