#pragma once
// The insertion file is 8-bit text in the system code page (base/code_page.h:
// Windows-1252, the Western one, where the system has none), which placement
// machines and their tools read; the program's texts are UTF-8.

#include <string>
#include <string_view>

namespace tavrel {

// UTF-8 to the code page, one byte per character, so the file's columns count
// characters. Characters the code page holds (in Windows-1252: ASCII, Latin-1
// letters and signs, and extras such as the euro sign and typographic quotes)
// keep their glyph; every other character, every byte that is not valid UTF-8, and the
// control characters (TAB, CR, LF and the rest of C0 and C1, and DEL), which would
// break the fixed-column lines, become '?'.
std::string ToFileText(std::string_view utf8);

// The same, appended to `out` (no string of its own: the writer calls it per cell).
void AppendFileText(std::string& out, std::string_view utf8);

} // namespace tavrel
