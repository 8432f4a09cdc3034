#pragma once
// Names such as "R12" for the tests' generated designs and tables.

#include <string>
#include <string_view>

namespace tavrel::test {

// prefix followed by number. Appended, not written "R" + std::to_string(i):
// GCC 12 at -O3 takes a literal put before a temporary string for an
// overlapping copy (-Wrestrict, a false alarm that fails the Release build).
template <typename Number>
std::string Numbered(std::string_view prefix, Number number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

} // namespace tavrel::test
