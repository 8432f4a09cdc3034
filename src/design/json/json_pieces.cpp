#include "design/json/json_pieces.h"

#include "design/json/json_builder.h"
#include "design/json/json_lexer.h"
#include "design/json/json_parser.h"
#include "base/split_work.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace tavrel::json {
namespace {

// The bytes a guess may walk back before it gives up: text made to look like
// keys without objects around them must not cost more than the reading.
constexpr std::size_t kMaxGuessBytes = std::size_t{1} << 20;

// A piece after the first: its own records until they are joined.
struct Piece {
    bool read = false; // not empty
    bool failed = false;
    std::size_t end = 0;   // where it ends in the text
    std::size_t close = 0; // the last piece: the ']' that closes the components list
    DesignBuilder builder{DesignBuilder::ComponentsPiece{}};
};

} // namespace

std::size_t ComponentStartFrom(std::string_view text, std::size_t from)
{
    constexpr std::string_view kKey = "\"refDes\"";
    const std::size_t n = text.size();
    std::size_t budget = kMaxGuessBytes;
    for (std::size_t key = text.find(kKey, from); key != std::string_view::npos; key = text.find(kKey, key + 1)) {
        std::size_t colon = key + kKey.size();
        while (colon < n && IsJsonBlank(text[colon])) {
            ++colon;
        }
        if (colon == n || text[colon] != ':') {
            continue; // a string, not a key
        }
        // Back to the '{' of the object that holds the key, over the lists
        // and objects of the keys before it.
        std::size_t brace = key;
        for (int depth = 0; brace > 0 && budget > 0; --budget) {
            const char c = text[--brace];
            if (c == '}' || c == ']') {
                ++depth;
            } else if (c == '{' || c == '[') {
                if (depth == 0) {
                    break;
                }
                --depth;
            }
        }
        if (budget == 0) {
            return n;
        }
        std::size_t before = brace;
        while (before > 0 && IsJsonBlank(text[before - 1])) {
            --before;
        }
        if (text[brace] == '{' && before > 0 && text[before - 1] == ',') {
            return brace;
        }
    }
    return n;
}

bool ReadInPieces(std::string_view text, std::string_view fileName, Design& out, const JsonReadOptions& options,
                  std::size_t& piecesRead)
{
    const unsigned threads = WorkThreads(options.threads);
    const std::size_t size = text.size();
    const std::size_t count = PieceCount(options.pieces, threads, size);
    if (count < 2) {
        return false;
    }
    // Piece i runs from the first component start at or after its share of the
    // text to the next piece's; the last ends with the file.
    auto cut = [&](std::size_t i) {
        return PieceStart(i, count, size, [&](std::size_t from) { return ComponentStartFrom(text, from); });
    };
    const std::size_t headEnd = cut(1);
    if (headEnd == size) {
        return false;
    }

    std::vector<Piece> pieces(count - 1);
    std::atomic<bool> failed{false};
    auto readPiece = [&](std::size_t i, std::size_t /*worker*/) {
        Piece& piece = pieces[i];
        const std::size_t begin = cut(i + 1);
        const std::size_t end = cut(i + 2);
        if (failed.load(std::memory_order_relaxed)) {
            piece.failed = true; // the design is read again in one piece anyway
        } else if (begin < end) {
            piece.read = true;
            piece.end = end;
            try {
                Parser parser(text, piece.builder);
                const bool last = end == size;
                const Parser::End stop = parser.RunPiece(begin, last ? Parser::kNoCut : end);
                piece.close = parser.Offset();
                piece.failed = stop != (last ? Parser::End::Close : Parser::End::Cut);
            } catch (...) {
                piece.failed = true;
            }
            if (piece.failed) {
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    // The calling thread reads the first piece, then joins the others in file
    // order as they are done, reading pieces itself while it would wait, then
    // reads what follows the components list.
    bool joined = false;
    auto join = [&](SplitJob& job) {
        try {
            DesignBuilder head(text, fileName);
            Parser parser(text, head);
            if (parser.Run(headEnd) != Parser::End::Cut) {
                failed.store(true, std::memory_order_relaxed);
                return;
            }
            piecesRead = 1;
            std::size_t close = size;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                Piece& piece = pieces[i];
                if (!job.WaitForPiece(i) || piece.failed) {
                    return;
                }
                if (!piece.read) {
                    continue;
                }
                ++piecesRead;
                if (!head.TakePiece(piece.builder, 1.05 * static_cast<double>(size) / static_cast<double>(piece.end))) {
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
                if (piece.end == size) {
                    close = piece.close;
                }
            }
            std::string error;
            joined = parser.Resume(close) == Parser::End::Done && head.Finish(true, out, error);
        } catch (...) {
            failed.store(true, std::memory_order_relaxed); // out of memory: the others stop early
        }
    };
    SplitWork(threads, count - 1, readPiece, join);
    return joined;
}

} // namespace tavrel::json
