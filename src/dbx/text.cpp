#include "dbx/text.h"

#include "base/code_page.h"
#include "base/text_helpers.h"

namespace tavrel {

std::string_view TrimAtNulView(std::string_view text)
{
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string TrimAtNul(std::string_view text) { return std::string(TrimAtNulView(text)); }

std::string RecordText(std::string_view field, RecordEncoding encoding)
{
    const std::string_view text = TrimAtNulView(field);
    return encoding == RecordEncoding::SystemCodePage ? Utf8FromCodePage(text) : std::string(text);
}

bool EqualsTrimmedUpper(std::string_view text, std::string_view upperText)
{
    // One pass, no NUL search over the whole field: the field is mostly padding.
    if (!upperText.empty() && upperText.back() == ' ') {
        return false; // a trimmed text never ends in a space
    }
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    for (const char wanted : upperText) {
        if (i == text.size() || text[i] == '\0') {
            return false;
        }
        if (AsciiUpper(text[i++]) != wanted) {
            return false;
        }
    }
    // Nothing but spaces may follow, up to the NUL or the field's end.
    for (; i < text.size() && text[i] != '\0'; ++i) {
        if (text[i] != ' ') {
            return false;
        }
    }
    return true;
}

} // namespace tavrel
