#pragma once
// Pad half extents remembered by what they are computed from. Pads of a board
// come in few styles, layers and rotations, and the computation (trigonometry,
// an ellipse sampled at every degree) depends on nothing else, so a pad seen
// before costs a lookup and gives the same two integers.

#include "geometry/pad_extents.h"

#include <array>
#include <cstdint>

namespace tavrel {

class ExtentsMemo {
public:
    using Function = HalfExtents (*)(std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                                     std::int32_t rotationTenths);

    explicit ExtentsMemo(Function compute) : m_compute(compute) {}

    /// compute(shapeKind, width, height, rotationTenths), from the memo when
    /// the same four were asked for before and not displaced since.
    HalfExtents Get(std::int32_t shapeKind, std::int32_t width, std::int32_t height, std::int32_t rotationTenths);
    HalfExtents operator()(std::int32_t shapeKind, std::int32_t width, std::int32_t height, std::int32_t rotationTenths)
    {
        return Get(shapeKind, width, height, rotationTenths);
    }

private:
    struct Entry {
        std::int32_t shapeKind = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t rotation = 0;
        HalfExtents extents{0, 0};
        bool used = false;
    };
    // Direct-mapped: a board's distinct pads fit many times over, and a
    // collision only costs the computation again.
    static constexpr std::size_t kSlots = 4096;
    std::array<Entry, kSlots> m_entries{};
    Function m_compute;
};

} // namespace tavrel
