/*
 * Joins plain decimals without padding, so 2, 0, 0 give "Version 2.00".
 */
#include "base/version_label.h"

namespace tavrel {

std::string VersionLabelText(int major, int minor, int revision)
{
    return "Version " + std::to_string(major) + "." + std::to_string(minor) + std::to_string(revision);
}

} // namespace tavrel
