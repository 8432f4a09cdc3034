// libFuzzer target: any bytes as a KiCad board.

#include "fuzz_checks.h"

#include "design/json/json_reader.h"
#include "design/kicad/kicad_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavrel;
    constexpr std::string_view kFileName = "fuzzed.kicad_pcb";
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Design design;
    std::string error;
    const bool read = fuzz::ReadWithoutThrowing([&] { return ReadKicadBoard(text, kFileName, design, error); });

    // Large boards are read in pieces on several threads; fuzzed inputs are
    // small, so read each one in pieces as well: the answer must be the same.
    KicadReadOptions inPieces;
    inPieces.piecesFrom = 0;
    inPieces.threads = 2;
    inPieces.pieces = 4;
    Design piecewise;
    std::string piecewiseError;
    const bool readInPieces =
        fuzz::ReadWithoutThrowing([&] { return ReadKicadBoard(text, kFileName, piecewise, piecewiseError, inPieces); });
    fuzz::Require(read == readInPieces, "read in pieces, the board is judged otherwise", piecewiseError);
    fuzz::Require(error == piecewiseError, "read in pieces, the board is refused with another message", piecewiseError);

    // The exact reading takes none of the usual reading's shortcuts: the same
    // answer again.
    KicadReadOptions exactly;
    exactly.exact = true;
    Design exact;
    std::string exactError;
    const bool readExactly =
        fuzz::ReadWithoutThrowing([&] { return ReadKicadBoard(text, kFileName, exact, exactError, exactly); });
    fuzz::Require(read == readExactly, "read exactly, the board is judged otherwise", exactError);
    fuzz::Require(error == exactError, "read exactly, the board is refused with another message", exactError);

    if (!read) {
        fuzz::CheckRefusal(error, kFileName);
        return 0;
    }
    const std::string records = WriteJsonDesign(design);
    fuzz::Require(records == WriteJsonDesign(piecewise), "read in pieces, the board gives other records");
    fuzz::Require(records == WriteJsonDesign(exact), "read exactly, the board gives other records");
    // The board becomes the same data model as a JSON design, so it must hold
    // that model's rules too.
    fuzz::CheckWritesBack(design, kFileName);
    fuzz::ServeWholeDesign(std::move(design));
    return 0;
}
