/*
 * Looks pad extents up in a fixed table slot chosen by hashing the four inputs, computing and
 * storing them on a miss.
 */
#include "geometry/extents_memo.h"

namespace tavrel {

HalfExtents ExtentsMemo::Get(std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                             std::int32_t rotationTenths)
{
    std::uint64_t h = static_cast<std::uint32_t>(shapeKind);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(width);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(height);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(rotationTenths);
    h *= 0x9E3779B97F4A7C15ULL;
    Entry& e = m_entries[static_cast<std::size_t>(h >> 52) % kSlots];
    // Different inputs can share a slot, so all four are compared; used keeps an empty slot from
    // matching four zeros.
    if (e.used && e.shapeKind == shapeKind && e.width == width && e.height == height && e.rotation == rotationTenths) {
        return e.extents;
    }
    e = {shapeKind, width, height, rotationTenths, m_compute(shapeKind, width, height, rotationTenths), true};
    return e.extents;
}

} // namespace tavrel
