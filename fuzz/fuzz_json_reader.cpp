// libFuzzer target: any bytes as a JSON design description.

#include "fuzz_checks.h"

#include "design/json/json_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavrel;
    constexpr std::string_view kFileName = "fuzzed.json";
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Design design;
    std::string error;
    const bool read = fuzz::ReadWithoutThrowing([&] { return ReadJsonDesign(text, kFileName, design, error); });

    // Large designs are read in pieces on several threads; fuzzed inputs are
    // small, so read each one in pieces as well: the answer must be the same.
    JsonReadOptions inPieces;
    inPieces.piecesFrom = 0;
    inPieces.threads = 2;
    inPieces.pieces = 4;
    Design piecewise;
    std::string piecewiseError;
    const bool readInPieces =
        fuzz::ReadWithoutThrowing([&] { return ReadJsonDesign(text, kFileName, piecewise, piecewiseError, inPieces); });
    fuzz::Require(read == readInPieces, "read in pieces, the design is judged otherwise", piecewiseError);
    fuzz::Require(error == piecewiseError, "read in pieces, the design is refused with another message",
                  piecewiseError);

    if (!read) {
        fuzz::CheckRefusal(error, kFileName);
        return 0;
    }
    fuzz::Require(WriteJsonDesign(design) == WriteJsonDesign(piecewise),
                  "read in pieces, the design gives other records");
    fuzz::CheckWritesBack(design, kFileName);
    fuzz::ServeWholeDesign(std::move(design));
    return 0;
}
