#pragma once
// A user's own formats, described in a small text file in the built-ins' own
// terms (docs/output-formats.md gives the syntax and two examples):
//
//   format = eurocircuits
//   based-on = jlcpcb
//   separator = tab
//   column = ref Designator
//
// Each format begins with its `format` line; the keys after it describe it.

#include "output/export_format.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct FormatFileRead {
    std::vector<FormatDescription> formats;
    std::string error; // "FILE:LINE: the fault"; empty when the file reads
};

// `known`: the formats already there (the built-ins, earlier files), which
// `based-on` may name and a new format may not take the name of.
FormatFileRead ParseFormatFile(std::string_view text, std::string_view fileName,
                               std::span<const FormatDescription> known);

// The file read from disk and parsed; a file that cannot be read is an error too.
FormatFileRead ReadFormatFile(const std::string& path, std::span<const FormatDescription> known);

// The format of that name among `formats`, or null.
const FormatDescription* FindFormat(std::span<const FormatDescription> formats, std::string_view name);

} // namespace tavrel
