#pragma once
// A small text file read whole: the rules files and the format files.

#include <optional>
#include <string>

namespace tavrel {

// The bytes of the file at a UTF-8 path; nothing, with the system's text of
// the fault in `why` ("" where none is known), when it cannot be read. A
// folder opens as a stream and reads as nothing: it is refused as a folder.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& why);

} // namespace tavrel
