// libFuzzer target: any bytes as a KiCad board.

#include "fuzz_checks.h"

#include "design/kicad_reader.h"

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
    if (!fuzz::ReadWithoutThrowing([&] { return ReadKicadBoard(text, kFileName, design, error); })) {
        fuzz::CheckRefusal(error, kFileName);
        return 0;
    }
    // The board becomes the same data model as a JSON design, so it must hold
    // that model's rules too.
    fuzz::CheckWritesBack(design, kFileName);
    fuzz::ServeWholeDesign(std::move(design));
    return 0;
}
