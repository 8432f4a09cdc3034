#pragma once
// The system's 8-bit code page, on the two edges where texts meet it: the
// editor's design library writes its record texts in it, and the insertion
// file is written in it. Everywhere between, the program's texts are UTF-8
// (docs/text-encodings.md). On Windows it is the system's ANSI code page;
// elsewhere, where there is none, Windows-1252, the Western one, which the
// placement machines' tools read.

#include <string>
#include <string_view>

namespace tavrel {

// A text in the code page as UTF-8. ASCII comes back as it is; a byte the code
// page gives no character becomes U+FFFD.
std::string Utf8FromCodePage(std::string_view text);

// The code page's one byte for the character `c` (0xA0 or above), or '?' when
// it has none or needs more than one byte (the insertion file's columns count
// bytes).
char CodePageByte(char32_t c);

} // namespace tavrel
