#pragma once
// How the KiCad reader's parts report a fault: a throw that the entry point
// (ReadKicadBoard) turns into "file:line:column: expected ...". Nothing outside
// the reader sees it.

#include "design/kicad/kicad_number.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace tavrel::kicad {

struct ParseFault {
    std::size_t offset;
    std::string expected; // empty for a fault in a piece: the one-piece reading words it
};

[[noreturn]] inline void Fail(std::size_t offset, std::string expected)
{
    throw ParseFault{offset, std::move(expected)};
}

inline constexpr const char* kCoordinateRange = "a value within 32-bit database units (-21474.83648 to 21474.83647 mm)";

/// Billionths of a millimetre as database units; a value outside 32 bits is a
/// fault of the list at offset.
inline std::int32_t Units(double billionths, std::size_t offset)
{
    const double units = RoundBillionthsToUnits(billionths);
    if (!(units >= std::numeric_limits<std::int32_t>::min() && units <= std::numeric_limits<std::int32_t>::max())) {
        Fail(offset, kCoordinateRange);
    }
    return static_cast<std::int32_t>(units);
}

} // namespace tavrel::kicad
