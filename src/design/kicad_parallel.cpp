#include "design/kicad_parallel.h"

#include "base/pooled_thread.h"
#include "base/usable_cpus.h"
#include "design/kicad_grammar.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tavrel::kicad {

namespace {

template <std::size_t N>
bool HeadAt(const char* data, std::size_t pos, std::size_t n, const char (&head)[N])
{
    constexpr std::size_t length = N - 1;
    if (n - pos <= length || std::memcmp(data + pos, head, length) != 0) {
        return false;
    }
    const char after = data[pos + length];
    return after == ' ' || after == '\t' || after == '\r' || after == '\n';
}

// A board in pieces: none smaller than this, four to a thread, so that uneven
// pieces (the header with its nets, the tracks after the footprints) even out.
constexpr std::size_t kMinPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kPiecesPerThread = 4;

// A piece after the first: its own records until they are joined.
struct Piece {
    std::atomic<bool> done{false}; // set last, when the rest is final
    bool read = false;             // not empty
    bool failed = false;
    std::size_t end = 0; // where it ends in the text
    Design design;
    std::vector<StyleKey> styleKeys;
};

} // namespace

std::size_t FootprintLineFrom(std::string_view text, std::size_t from)
{
    const char* data = text.data();
    const std::size_t n = text.size();
    if (from >= n) {
        return n;
    }
    std::size_t line = from;
    if (line > 0 && data[line - 1] != '\n') {
        const void* end = std::memchr(data + line, '\n', n - line);
        if (end == nullptr) {
            return n;
        }
        line = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
    }
    while (line < n) {
        std::size_t pos = line;
        while (pos < n && (data[pos] == ' ' || data[pos] == '\t')) {
            ++pos;
        }
        if (HeadAt(data, pos, n, "(footprint") || HeadAt(data, pos, n, "(module")) {
            return line;
        }
        const void* end = std::memchr(data + pos, '\n', n - pos);
        if (end == nullptr) {
            return n;
        }
        line = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
    }
    return n;
}

unsigned ReaderThreads(unsigned requested)
{
    if (requested != 0) {
        return requested;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return std::clamp(machine, 1u, kMaxReaderThreads);
}

void RunOnThreads(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task,
                  const std::function<void(const std::function<bool()>& runOne)>& lead)
{
    std::atomic<std::size_t> next{0};
    const std::function<bool()> runOne = [&] {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) {
            return false;
        }
        task(i);
        return true;
    };
    auto work = [&] {
        while (runOne()) {
        }
    };
    const CpuSpread spread;
    std::vector<PooledThread> others;
    const std::size_t wanted = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count);
    others.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            others.emplace_back([&work, &spread, i] {
                spread.Place(i);
                work();
            });
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer do the work
        }
    }
    lead(runOne);
    work();
    // The others are joined here, before next and the functions go.
}

bool ReadInPieces(std::string_view text, Design& out, const KicadReadOptions& options, std::size_t& piecesRead)
{
    const unsigned threads = ReaderThreads(options.threads);
    const std::size_t size = text.size();
    std::size_t count = options.pieces;
    if (count == 0 && threads > 1) {
        count = std::min(std::size_t{threads} * kPiecesPerThread, size / kMinPieceBytes);
    }
    if (count < 2) {
        return false;
    }
    // Piece i runs from the first footprint line at or after i * size / count
    // to the first at or after (i + 1) * size / count: both neighbours find the
    // same line. The first piece starts with the file.
    auto cut = [&](std::size_t i) -> std::size_t {
        if (i == 0) {
            return 0;
        }
        if (i >= count) {
            return size;
        }
        return FootprintLineFrom(text, i * (size / count) + i * (size % count) / count);
    };

    const std::size_t headEnd = cut(1);
    Parser head(text.substr(0, headEnd), out);
    head.BeginPieces();
    try {
        head.ReadHeader();
    } catch (...) {
        return false;
    }
    auto readHead = [&] {
        try {
            head.ReadBody(headEnd == size);
            return true;
        } catch (...) {
            return false;
        }
    };
    // Before canonical layer names the layer table renames layers for all that
    // follows: the first piece is read before the others start. Later, nothing
    // the others read depends on it and all start at once.
    const bool headFirst = head.Settings().version < kCanonicalLayerNamesVersion;
    if (headFirst && !readHead()) {
        return false;
    }
    const PieceSettings settings = head.Settings();

    std::vector<Piece> pieces(count - 1);
    std::atomic<bool> failed{false};
    // The joining thread sleeps on this when every piece is taken and the next
    // one is not done. A mutex and condition variable rather than the atomic's
    // own wait: the standard library's wait loses wake-ups on systems without a
    // futex (the MinGW build under Wine hung on it).
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    auto readPiece = [&](std::size_t i) {
        Piece& piece = pieces[i];
        const std::size_t begin = cut(i + 1);
        const std::size_t end = cut(i + 2);
        if (failed.load(std::memory_order_relaxed)) {
            piece.failed = true; // the board is read again in one piece anyway
        } else if (begin < end) {
            piece.read = true;
            piece.end = end;
            try {
                Parser parser(text.substr(0, end), piece.design);
                parser.StartPiece(begin, settings);
                parser.ReadBody(end == size);
                piece.styleKeys = parser.TakeStyleKeys();
            } catch (...) {
                piece.failed = true;
                failed.store(true, std::memory_order_relaxed);
            }
        }
        {
            const std::lock_guard lock(doneMutex);
            piece.done.store(true, std::memory_order_release);
        }
        doneChanged.notify_all();
    };
    // The calling thread reads the first piece, then joins the others in file
    // order as they are done, reading pieces itself while it would wait.
    bool joined = false;
    auto join = [&](const std::function<bool()>& runOne) {
        if (!headFirst && !readHead()) {
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        try {
            piecesRead = 1;
            std::vector<std::int32_t> ids;
            for (Piece& piece : pieces) {
                while (!piece.done.load(std::memory_order_acquire)) {
                    if (!runOne()) {
                        std::unique_lock lock(doneMutex);
                        doneChanged.wait(lock, [&] { return piece.done.load(std::memory_order_acquire); });
                    }
                }
                if (piece.failed) {
                    return;
                }
                if (!piece.read) {
                    continue;
                }
                ++piecesRead;
                head.TakeStyles(piece.styleKeys, piece.design.padStyles, ids);
                out.items.insert(out.items.end(), piece.design.items.begin(), piece.design.items.end());
                const std::size_t wanted = out.components.size() + piece.design.components.size();
                if (wanted > out.components.capacity()) {
                    // Room for as many more as the text still to come suggests:
                    // each growth moves every component, and doubling would
                    // leave up to half the array unused.
                    const double scale = 1.05 * static_cast<double>(size) / static_cast<double>(piece.end);
                    out.components.reserve(
                        std::max(wanted, static_cast<std::size_t>(static_cast<double>(wanted) * scale)));
                }
                for (DesignComponent& component : piece.design.components) {
                    for (DesignPad& pad : component.pads) {
                        pad.padStyle = ids[static_cast<std::size_t>(pad.padStyle - 1)];
                    }
                    out.components.push_back(std::move(component));
                }
                piece.design = Design{}; // each piece's memory goes as soon as it is joined
            }
            head.FinishLayers();
            joined = true;
        } catch (...) {
            failed.store(true, std::memory_order_relaxed); // out of memory: the others stop early
        }
    };
    RunOnThreads(threads, count - 1, readPiece, join);
    return joined;
}

} // namespace tavrel::kicad
