// libFuzzer target: any bytes as a JSON design description.

#include "fuzz_checks.h"

#include "design/json_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Refused bytes end the run once the message has been checked. An accepted design is checked by
// CheckWritesBack first, because ServeWholeDesign takes it by move and leaves nothing to compare.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavrel;
    constexpr std::string_view kFileName = "fuzzed.json";
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Design design;
    std::string error;
    if (!fuzz::ReadWithoutThrowing([&] { return ReadJsonDesign(text, kFileName, design, error); })) {
        fuzz::CheckRefusal(error, kFileName);
        return 0;
    }
    fuzz::CheckWritesBack(design, kFileName);
    fuzz::ServeWholeDesign(std::move(design));
    return 0;
}
