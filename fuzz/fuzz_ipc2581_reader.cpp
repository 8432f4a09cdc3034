// libFuzzer target: any bytes as an IPC-2581 design.

#include "fuzz_checks.h"

#include "design/ipc2581/ipc2581_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavrel;
    constexpr std::string_view kFileName = "fuzzed.xml";
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Design design;
    std::string error;
    const bool read = fuzz::ReadWithoutThrowing([&] { return ReadIpc2581Design(text, kFileName, design, error); });
    if (!read) {
        fuzz::CheckRefusal(error, kFileName);
        return 0;
    }
    // The design becomes the same data model as a JSON design, so it must hold
    // that model's rules too.
    fuzz::CheckWritesBack(design, kFileName);
    fuzz::ServeWholeDesign(std::move(design));
    return 0;
}
