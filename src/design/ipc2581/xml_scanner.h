#pragma once
// A strict reader of XML 1.0 documents held whole in memory, made for design
// files: elements and their attributes are handed on in one pass; character
// data, comments and processing instructions are checked and passed over. A
// document type declaration is refused, so no entity is ever declared,
// expanded or fetched; only XML's five entities and character references are
// known. The text must be UTF-8 (or ASCII).

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel::ipc2581 {

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // atts holds name and value pairs, then a null pointer; each text ends in
    // NUL, the value with its references replaced. offset is the tag's '<'.
    virtual void StartElement(std::size_t offset, std::string_view name, const char** atts) = 0;
    virtual void EndElement(std::size_t offset) = 0;
    // True once the handler has found a fault of its own: the scan stops.
    virtual bool Stopped() const = 0;
};

struct XmlFault {
    std::size_t offset = 0;
    std::string expected; // "well-formed XML: mismatched tag", ...
};

// False with fault when the text is not a well-formed document of this kind.
bool ScanXml(std::string_view text, XmlHandler& handler, XmlFault& fault);

// Line and column (both from 1, the column in bytes) of an offset in text.
std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset);

} // namespace tavrel::ipc2581
