#include "design/kicad/kicad_parallel.h"

#include "design/kicad/kicad_grammar.h"
#include "base/split_work.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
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

// A piece after the first: its own records until they are joined.
struct Piece {
    bool read = false; // not empty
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

bool ReadInPieces(std::string_view text, Design& out, const KicadReadOptions& options, std::size_t& piecesRead)
{
    const unsigned threads = WorkThreads(options.threads);
    const std::size_t size = text.size();
    const std::size_t count = PieceCount(options.pieces, threads, size);
    if (count < 2) {
        return false;
    }
    // Piece i runs from the first footprint line at or after its share of the
    // text to the next piece's.
    auto cut = [&](std::size_t i) {
        return PieceStart(i, count, size, [&](std::size_t from) { return FootprintLineFrom(text, from); });
    };

    const std::size_t headEnd = cut(1);
    Parser head(text.substr(0, headEnd), out);
    head.SetExact(options.exact);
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
    auto readPiece = [&](std::size_t i, std::size_t /*worker*/) {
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
                parser.SetExact(options.exact);
                parser.StartPiece(begin, settings);
                parser.ReadBody(end == size);
                piece.styleKeys = parser.TakeStyleKeys();
            } catch (...) {
                piece.failed = true;
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    // The calling thread reads the first piece, then joins the others in file
    // order as they are done, reading pieces itself while it would wait.
    bool joined = false;
    auto join = [&](SplitJob& job) {
        if (!headFirst && !readHead()) {
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        try {
            piecesRead = 1;
            std::vector<std::int32_t> ids;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                Piece& piece = pieces[i];
                if (!job.WaitForPiece(i) || piece.failed) {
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
                std::move(piece.design.leftOut.begin(), piece.design.leftOut.end(), std::back_inserter(out.leftOut));
                piece.design = Design{}; // each piece's memory goes as soon as it is joined
            }
            head.FinishLayers();
            joined = true;
        } catch (...) {
            failed.store(true, std::memory_order_relaxed); // out of memory: the others stop early
        }
    };
    SplitWork(threads, count - 1, readPiece, join);
    return joined;
}

} // namespace tavrel::kicad
