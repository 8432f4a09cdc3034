#pragma once
// Windows only: the conversions between the program's texts (UTF-8, paths
// included), the 8-bit texts of the editor's records (the system code page)
// and the UTF-16 texts of the Windows API, and the system's own words for an
// error code.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// One of our texts as UTF-16, for the Windows API (a byte that is not UTF-8
// becomes U+FFFD).
std::wstring WideFromUtf8(std::string_view text);

// A UTF-16 text (a path, an argument, a system text) as one of ours, or nothing
// when it holds a lone surrogate, which UTF-8 cannot carry: a path changed on
// the way would name another file.
std::optional<std::string> Utf8FromWide(std::wstring_view text);

// The same, with U+FFFD for a lone surrogate: for messages only.
std::string Utf8FromWideLossy(std::wstring_view text);

// An 8-bit text in the system code page as UTF-16.
std::wstring WideFromCodePage(std::string_view text);

// FormatMessage's text for a Win32 error code (UTF-8), without the trailing line end;
// `insert` fills the "%1" that some of them hold ("%1 is not a valid Win32
// application"), which would otherwise reach the user as it stands.
std::string SystemErrorText(unsigned long error, std::string_view insert = {});

} // namespace tavrel
