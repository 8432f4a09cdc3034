#include "design/design_loader.h"

#include "base/usable_cpus.h"
#include "base/split_work.h"
#include "design/design_file_bytes.h"
#include "design/ipc2581/ipc2581_reader.h"
#include "design/json/json_reader.h"
#include "design/kicad/kicad_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

namespace tavrel {
namespace {

enum class DesignKind { Json, Kicad, Ipc2581, Unknown };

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
        if (text[i] == '<') {
            return DesignKind::Ipc2581; // its reader names any other root
        }
    }
    if (EndsWithNoCase(path, ".json")) {
        return DesignKind::Json;
    }
    if (EndsWithNoCase(path, ".kicad_pcb")) {
        return DesignKind::Kicad;
    }
    if (EndsWithNoCase(path, ".xml") || EndsWithNoCase(path, ".cvg")) {
        return DesignKind::Ipc2581;
    }
    return DesignKind::Unknown;
}

// The design from the file's text; error names the fault otherwise.
bool ReadDesignText(const std::string& path, std::string_view text, Design& loaded, std::string& error)
{
    if (text.empty()) {
        error = path + ": the file is empty";
        return false;
    }
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        error = path + ": the file is empty (it holds only white space)";
        return false;
    }
    switch (KindOf(path, text)) {
    case DesignKind::Json: {
        JsonReadOptions options;
        options.threads = WorkThreads();
        return ReadJsonDesign(text, path, loaded, error, options);
    }
    case DesignKind::Kicad: {
        KicadReadOptions options;
        options.threads = WorkThreads();
        return ReadKicadBoard(text, path, loaded, error, options);
    }
    case DesignKind::Ipc2581: return ReadIpc2581Design(text, path, loaded, error);
    case DesignKind::Unknown: break;
    }
    error = path + ": not a design file (expected a KiCad board, an IPC-2581 design or a Tavrel JSON design)";
    return false;
}

} // namespace

bool LoadDesignFile(const std::string& path, Design& design, std::string& error)
{
    Design loaded;
    try {
        DesignFileBytes bytes;
        if (!bytes.Read(path, error)) {
            return false;
        }
        const bool read = ReadDesignText(path, bytes.Text(), loaded, error);
        // What was parsed may not be the file, whatever the reader made of it.
        if (bytes.Changed()) {
            error = path + ": " + std::string(kDesignChangedFault);
            return false;
        }
        if (!read) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        std::error_code noSize;
        const std::uintmax_t size = std::filesystem::file_size(path, noSize);
        error = NotEnoughMemoryToRead(path, noSize ? 0 : static_cast<std::size_t>(size));
        return false;
    }
    loaded.path = path;
    design = std::move(loaded);
    return true;
}

} // namespace tavrel
