#include "design/design_loader.h"

#include "base/usable_cpus.h"
#include "design/json/json_reader.h"
#include "base/split_work.h"
#include "design/kicad/kicad_reader.h"
#include "design/ipc2581/ipc2581_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include "design/design_file_bytes_win32.h"
#else
#include <sys/mman.h>
#include <sys/stat.h>
#endif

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

#ifndef _WIN32
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Unmapping a large board takes as long as a tenth of its reading, on the
// thread that would go on to walk the design: with a CPU to spare, a thread of
// its own does it meanwhile. Its pages are let go first by madvise, which
// holds only the mapping's own lock where the kernel has per-mapping locks; a
// munmap of mapped pages holds the process's memory-map lock for all of them,
// and the walk's first mmap or mprotect waited that long for it.
void ReleaseMapping(void* map, std::size_t size)
{
    if (size >= (std::size_t{32} << 20) && UsableCpus() > 1) {
        try {
            std::thread([map, size] {
                ::madvise(map, size, MADV_DONTNEED);
                ::munmap(map, size);
            }).detach();
            return;
        } catch (const std::exception&) {
            // no thread, or no memory for one, to be had: unmapped here (this
            // runs in a destructor, where nothing may escape)
        }
    }
    ::munmap(map, size);
}

// The bytes of a design file. A regular file is mapped: copying a large board
// into fresh memory costs several times what reading its bytes does, all in
// page faults of the new pages. What cannot be mapped is read.
//
// A mapped file cut short while it is parsed ends the program with SIGBUS. That
// is accepted rather than guarded (a signal handler around the readers): the
// mapping lives only while the reader runs, the file is the one the user chose,
// nothing here writes it, and a board is saved before it is read, not while;
// should it happen, nothing is lost, as no insertion file is written yet.
class DesignFileBytes {
public:
    DesignFileBytes() = default;
    DesignFileBytes(const DesignFileBytes&) = delete;
    DesignFileBytes& operator=(const DesignFileBytes&) = delete;
    ~DesignFileBytes()
    {
        if (m_map != nullptr) {
            ReleaseMapping(m_map, m_mapSize);
        }
    }

    std::string_view Text() const
    {
        return m_map != nullptr ? std::string_view(static_cast<const char*>(m_map), m_mapSize)
                                : std::string_view(m_text);
    }

    // The whole file; a message naming the path and the fault otherwise.
    bool Read(const std::string& path, std::string& error)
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
        struct stat info {};
        if (::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<std::uintmax_t>(info.st_size) <= std::numeric_limits<std::size_t>::max()) {
            const auto size = static_cast<std::size_t>(info.st_size);
            // Not populated here: one thread setting up every page took as long
            // as the reader's threads take to fault in their own pieces.
            void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, ::fileno(file.get()), 0);
            if (map != MAP_FAILED) {
                ::madvise(map, size, MADV_WILLNEED); // a board not yet cached is read ahead
                m_map = map;
                m_mapSize = size;
                return true; // the mapping outlives the descriptor
            }
        }
        return ReadStream(path, file.get(), error);
    }

private:
    // Pipes, files that report no size, and files the system will not map.
    bool ReadStream(const std::string& path, std::FILE* file, std::string& error)
    {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        m_text.clear();
        if (!ec && size > 0) {
            m_text.resize(static_cast<std::size_t>(size));
            const std::size_t got = std::fread(m_text.data(), 1, m_text.size(), file);
            m_text.resize(got);
        }
        // Files that report no size (pipes, special files) or grew meanwhile: read on.
        char buffer[65536];
        while (!std::ferror(file) && !std::feof(file)) {
            const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
            m_text.append(buffer, got);
        }
        if (std::ferror(file)) {
            error = path + ": cannot read the file: " + std::strerror(errno != 0 ? errno : EIO);
            return false;
        }
        return true;
    }

    void* m_map = nullptr;
    std::size_t m_mapSize = 0;
    std::string m_text;
};
#endif

} // namespace

bool LoadDesignFile(const std::string& path, Design& design, std::string& error)
{
    Design loaded;
    try {
        DesignFileBytes bytes;
        if (!bytes.Read(path, error)) {
            return false;
        }
        const std::string_view text = bytes.Text();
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
            if (!ReadJsonDesign(text, path, loaded, error, options)) {
                return false;
            }
            break;
        }
        case DesignKind::Kicad: {
            KicadReadOptions options;
            options.threads = WorkThreads();
            if (!ReadKicadBoard(text, path, loaded, error, options)) {
                return false;
            }
            break;
        }
        case DesignKind::Ipc2581:
            if (!ReadIpc2581Design(text, path, loaded, error)) {
                return false;
            }
            break;
        case DesignKind::Unknown:
            error = path + ": not a design file (expected a KiCad board, an IPC-2581 design or a Tavrel JSON design)";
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
