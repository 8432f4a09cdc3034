#pragma once
// What escapes a front end's handler of the run (out of memory and the like)
// is caught at one place in each front end, the edge: there the temporary
// being written is removed, the user is told, and the program ends with
// kEscapedFailureStatus. Nothing below the edge catches what it cannot mend.

#include <exception>
#include <string>
#include <string_view>

namespace tavrel {

inline constexpr int kEscapedFailureStatus = 1;

// Removes the temporary being written, if any (first, so that it goes even
// when the text cannot be made), and returns the text for the user: what
// stopped the run on `designPath` and that nothing was written. May itself
// throw std::bad_alloc.
std::string EscapedFailureText(std::exception_ptr failure, std::string_view designPath);

} // namespace tavrel
