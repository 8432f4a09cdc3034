#pragma once
// The version as the main window and the About dialog show it.

#include <string>

namespace tavrel {

// "Version " + major + "." + minor + revision, the numbers in plain decimal with
// nothing between minor and revision: 1, 0, 5 give "Version 1.05".
std::string VersionLabelText(int major, int minor, int revision);

} // namespace tavrel
