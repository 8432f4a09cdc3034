#pragma once
// Texts cross into Qt here: the core's texts are UTF-8.

#include <QString>

#include <string_view>

namespace tavrel {

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tavrel
