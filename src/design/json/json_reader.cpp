/*
 * Turns a design's text into a Design: empty and all-blank texts are refused first, then the
 * reading in pieces is tried, and when that yields no design the whole text is read in one go. In
 * that second reading the parser drives the builder, whose Finish fills the design or the error.
 */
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
    if (text.empty()) {
        error = std::string(fileName) + ": the file is empty";
        return false;
    }
    // all_of is also true for an empty range, so the empty text has to be refused above to get its
    // own message.
    if (std::all_of(text.begin(), text.end(), json::IsJsonBlank)) {
        error = std::string(fileName) + ": the file is empty (it holds only white space)";
        return false;
    }
    const auto inPieces = [&](Design& out, std::size_t& pieces) {
        return json::ReadInPieces(text, fileName, out, options, pieces);
    };
    if (ReadDesignInPieces(text.size(), options, design, inPieces)) {
        return true;
    }
    try {
        json::DesignBuilder builder(text, fileName);
        json::Parser parser(text, builder);
        // Finish is called after a failed parse too.
        const bool parsed = parser.Run() == json::Parser::End::Done;
        return builder.Finish(parsed, design, error);
    } catch (const std::bad_alloc&) {
        error = NotEnoughMemoryToRead(fileName, text.size());
        return false;
    }
}

} // namespace tavrel
