#include "design/design_loader.h"

#include "design/json_reader.h"
#include "design/kicad_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

namespace tavrel {
namespace {

enum class DesignKind { Json, Kicad, Unknown };

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// The content decides; the extension only where the content says nothing.
DesignKind KindOf(std::string_view path, std::string_view text)
{
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
        ++i;
    }
    if (i < text.size()) {
        if (text[i] == '{') {
            return DesignKind::Json;
        }
        if (text[i] == '(') {
            return DesignKind::Kicad;
        }
    }
    if (EndsWithNoCase(path, ".json")) {
        return DesignKind::Json;
    }
    if (EndsWithNoCase(path, ".kicad_pcb")) {
        return DesignKind::Kicad;
    }
    return DesignKind::Unknown;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file in one read; a message naming the path and the fault otherwise.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": cannot read the file: " + std::strerror(EISDIR);
        return false;
    }
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": cannot open the file: " + std::strerror(errno != 0 ? errno : ENOENT);
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    text.clear();
    if (!ec && size > 0) {
        text.resize(static_cast<std::size_t>(size));
        const std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
        text.resize(got);
    }
    // Files that report no size (pipes, special files) or grew meanwhile: read on.
    char buffer[65536];
    while (!std::ferror(file.get()) && !std::feof(file.get())) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, got);
    }
    if (std::ferror(file.get())) {
        error = path + ": cannot read the file: " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

} // namespace

bool LoadDesignFile(const std::string& path, Design& design, std::string& error)
{
    std::string text;
    Design loaded;
    try {
        if (!ReadWholeFile(path, text, error)) {
            return false;
        }
        if (text.empty()) {
            error = path + ": the file is empty";
            return false;
        }
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
            error = path + ": the file is empty (it holds only white space)";
            return false;
        }
        switch (KindOf(path, text)) {
        case DesignKind::Json:
            if (!ReadJsonDesign(text, path, loaded, error)) {
                return false;
            }
            break;
        case DesignKind::Kicad:
            if (!ReadKicadBoard(text, path, loaded, error)) {
                return false;
            }
            break;
        case DesignKind::Unknown:
            error = path + ": not a design file (expected a KiCad board or a Tavrel JSON design)";
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to read the design";
        return false;
    }
    loaded.path = path;
    design = std::move(loaded);
    return true;
}

} // namespace tavrel
