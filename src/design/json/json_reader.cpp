#include "design/json/json_reader.h"

#include "design/json/json_builder.h"
#include "design/json/json_lexer.h"
#include "design/json/json_parser.h"
#include "design/json/json_pieces.h"

#include <algorithm>
#include <new>
#include <utility>

namespace tavrel {

bool ReadJsonDesign(std::string_view text, std::string_view fileName, Design& design, std::string& error)
{
    return ReadJsonDesign(text, fileName, design, error, JsonReadOptions{});
}

bool ReadJsonDesign(std::string_view text, std::string_view fileName, Design& design, std::string& error,
                    const JsonReadOptions& options)
{
    if (options.piecesRead != nullptr) {
        *options.piecesRead = 0;
    }
    if (text.empty()) {
        error = std::string(fileName) + ": the file is empty";
        return false;
    }
    if (std::all_of(text.begin(), text.end(), json::IsJsonBlank)) {
        error = std::string(fileName) + ": the file is empty (it holds only white space)";
        return false;
    }
    if (text.size() >= options.piecesFrom) {
        Design out;
        std::size_t pieces = 0;
        bool done = false;
        try {
            done = json::ReadInPieces(text, fileName, out, options, pieces);
        } catch (const std::bad_alloc&) {
            done = false; // what is left is tried in one piece
        }
        if (done) {
            if (options.piecesRead != nullptr) {
                *options.piecesRead = pieces;
            }
            design = std::move(out);
            return true;
        }
    }
    try {
        json::DesignBuilder builder(text, fileName);
        json::Parser parser(text, builder);
        const bool parsed = parser.Run() == json::Parser::End::Done;
        return builder.Finish(parsed, design, error);
    } catch (const std::bad_alloc&) {
        error = NotEnoughMemoryToRead(fileName, text.size());
        return false;
    }
}

} // namespace tavrel
