#include "design/kicad/kicad_reader.h"

#include "design/kicad/kicad_grammar.h"
#include "design/kicad/kicad_parallel.h"

#include <new>
#include <string>
#include <utility>

// How a board becomes design records is written down in docs/kicad-mapping.md
// and spread over the reader's parts: the grammar (kicad_grammar), layers
// (kicad_layers), pad styles (kicad_pad_styles), drawn shapes as items
// (kicad_items), the reading in pieces (kicad_parallel), tokens (kicad_lexer),
// numbers (kicad_number) and plane geometry (kicad_shapes).

namespace tavrel {

bool ReadKicadBoard(std::string_view text, std::string_view fileName, Design& design, std::string& error)
{
    return ReadKicadBoard(text, fileName, design, error, KicadReadOptions{});
}

bool ReadKicadBoard(std::string_view text, std::string_view fileName, Design& design, std::string& error,
                    const KicadReadOptions& options)
{
    const auto inPieces = [&](Design& out, std::size_t& pieces) {
        out.path = design.path;
        return kicad::ReadInPieces(text, out, options, pieces);
    };
    if (ReadDesignInPieces(text.size(), options, design, inPieces)) {
        return true;
    }
    Design out;
    out.path = design.path;
    try {
        kicad::Parser parser(text, out);
        parser.SetExact(options.exact);
        parser.Run();
    } catch (const kicad::ParseFault& fault) {
        const kicad::TextPosition p = kicad::PositionOf(text, fault.offset);
        error = std::string(fileName) + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": expected " +
                fault.expected;
        return false;
    } catch (const std::bad_alloc&) {
        error = NotEnoughMemoryToRead(fileName, text.size());
        return false;
    }
    design = std::move(out);
    return true;
}

} // namespace tavrel
