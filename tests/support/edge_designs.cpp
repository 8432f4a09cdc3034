/*
 * Builds Design values in memory at the limits of the data model: long rows, int32 extremes,
 * zero-sized pads and one component with tens of thousands of pads. Each builder adds pad styles
 * and then components whose pads refer to those styles by id, so the two numberings must change
 * together. The builders share no state, and the same arguments give the same design each time.
 */
#include "support/edge_designs.h"
#include "support/numbered.h"

#include <cstdint>
#include <limits>
#include <string>

namespace tavrel::test {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Texts built by construction, not assigned: GCC 12 at -O3 takes assigning a
// literal to a default-made member for an overlapping copy (-Wrestrict, a false alarm).
DesignComponent Part(std::string refDes, DbPoint location)
{
    // Members not named here, such as rotation and flipped, keep their defaults; callers add pads
    // and items afterwards.
    return {.refDes = std::move(refDes), .type = "T", .pattern = "P", .location = location, .items = {}, .pads = {}};
}

} // namespace

Design RowsDesign(int count, std::string_view refDes)
{
    Design design;
    design.padStyles.push_back({1, "S", {{1, kShapeRectangle, 0, 2540, 2540}}});
    // count must not be negative: the cast would turn it into a huge size and reserve would throw.
    design.components.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // 2540 units make one mil, so i = 2 gives R3 at x = 5080. The product fits an int32 up to
        // i = 845466.
        const std::int32_t x = i * 2540;
        DesignComponent component = Part(refDes.empty() ? Numbered("R", i + 1) : std::string(refDes), {x, 0});
        component.pads.push_back({1, {x, 0}, 0, 1});
        design.components.push_back(std::move(component));
    }
    return design;
}

Design LimitsDesign()
{
    Design design;
    design.origin = {kMin, kMax};
    design.layers = {{3, "BOARD"}, {6, "TOP SILK"}};
    design.items = {
        {kItemLine, 3, kMax, 0, kMin, kMin, kMax, kMax},
        {kItemArc, 3, kMin, 0, kMax, kMax, kMin, kMin},
    };
    // 99 and -1 are the unknown kinds.
    const std::int32_t shapeKinds[] = {
        kShapeEllipse, kShapeOval, kShapeRectangle, kShapeRoundedRectangle, kShapeEllipseToo, 99, -1};
    for (std::int32_t i = 0; i < 7; ++i) {
        const std::int32_t kind = shapeKinds[i];
        design.padStyles.push_back({i + 1, "L", {{1, kind, i % 2 ? kMax : 0, kMax, kMax}, {2, kind, 0, kMin, kMax}}});
    }
    const DbPoint corners[] = {{kMax, kMax}, {kMin, kMin}, {kMax, kMin}, {kMin, kMax}, {0, 0}};
    const std::int32_t rotations[] = {kMax, kMin, 450, -3599, 0};
    for (std::int32_t i = 0; i < 5; ++i) {
        DesignComponent component = Part(Numbered("X", i + 1), corners[i]);
        component.rotation = rotations[i];
        component.flipped = i % 2;
        // The last two items are on layer 0, which design.layers does not list.
        component.items = {
            {kItemLine, 6, kMax, 0, kMin, kMax, kMax, kMin},
            {kItemArc, 0, kMax, 0, kMin, kMin, kMax, kMax},
            {kItemRect, 0, 0, 0, kMin, kMin, kMax, kMax},
        };
        for (std::int32_t s = 0; s < 7; ++s) {
            // Every component uses all seven styles. The corners wrap round: for i = 3 they run 3,
            // 4, 0, 1, 2, 3, 4. Only the first pad is numbered 1; the other six share kMax.
            component.pads.push_back({s + 1, corners[(i + s) % 5], rotations[s % 5], s == 0 ? 1 : kMax});
        }
        design.components.push_back(std::move(component));
    }
    return design;
}

Design ZeroSizePadsDesign()
{
    Design design;
    DesignComponent withPads = Part("Z1", {0, 0});
    const std::int32_t shapeKinds[] = {kShapeEllipse, kShapeOval, kShapeRectangle, kShapeRoundedRectangle,
                                       kShapeEllipseToo};
    for (std::int32_t i = 0; i < 5; ++i) {
        // Styles 1, 3 and 5 get a hole value of 1, styles 2 and 4 get 0.
        design.padStyles.push_back({i + 1, "Z", {{1, shapeKinds[i], i % 2 ? 0 : 1, 0, 0}}});
        withPads.pads.push_back({i + 1, {i * 2540, 0}, i * 450, i + 1});
    }
    design.components.push_back(std::move(withPads));
    design.components.push_back(Part("Z2", {2540, 2540}));
    return design;
}

Design ManyPadsDesign()
{
    constexpr std::int32_t kPads = 40000;
    Design design;
    design.padStyles.push_back({1, "S", {{1, kShapeRectangle, 0, 1000, 1000}}});
    DesignComponent component = Part("U1", {0, 0});
    component.pads.reserve(kPads);
    // Stops one short of kPads: 39,999 pads numbered 2 to 40000, leaving room for pad 1 after the
    // loop.
    for (std::int32_t i = 0; i + 1 < kPads; ++i) {
        component.pads.push_back({1, {i * 100, -i * 100}, 0, i + 2});
    }
    component.pads.push_back({1, {254000, 508000}, 0, 1});
    design.components.push_back(std::move(component));
    return design;
}

} // namespace tavrel::test
