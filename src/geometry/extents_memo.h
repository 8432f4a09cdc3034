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
    /// Inline, as it is asked once a pad: a pad seen before costs the lookup
    /// alone, without a call's saving of registers for the computation.
    HalfExtents Get(std::int32_t shapeKind, std::int32_t width, std::int32_t height, std::int32_t rotationTenths)
    {
        std::uint64_t h = static_cast<std::uint32_t>(shapeKind);
        h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(width);
        h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(height);
        h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(rotationTenths);
        h *= 0x9E3779B97F4A7C15ULL;
        Entry& e = m_entries[static_cast<std::size_t>(h >> 52) % kSlots];
        if (e.used && e.shapeKind == shapeKind && e.width == width && e.height == height &&
            e.rotation == rotationTenths) {
            return e.extents;
        }
        return Fill(e, shapeKind, width, height, rotationTenths);
    }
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

    HalfExtents Fill(Entry& e, std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                     std::int32_t rotationTenths);

    std::array<Entry, kSlots> m_entries{};
    Function m_compute;
};

} // namespace tavrel
