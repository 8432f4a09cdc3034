// Cost of GetRefPoint per pad, for each pad shape and for a mixed component,
// with the ellipse sampled from the table (as built) and by the direct formula
// (sin and cos of every sample angle and of the pad rotation inside the loop).
// Run from a Release build:
//   geometry_bench --benchmark_counters_tabular=true

#include "dbx/dbx.h"
#include "dbx/text.h"
#include "design/design.h"
#include "design/design_library.h"
#include "geometry/pad_extents.h"
#include "geometry/ref_point.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace tavrel {
namespace {

constexpr int kPads = 100;
constexpr std::int32_t kMixed = -1; // a quarter of the pads of each outline shape

Design PadsDesign(std::int32_t shapeKind)
{
    Design design;
    design.path = "bench.pcb";
    design.layers = {{21, "TOP SILK"}};
    struct Style {
        std::int32_t kind;
        const char* name;
    };
    for (const Style& style :
         {Style{0, "ELLIPSE"}, Style{1, "OVAL"}, Style{2, "RECT"}, Style{3, "ROUNDRECT"}, Style{5, "KIND5"}}) {
        // Not a circle: the ellipse takes its sampled path.
        design.padStyles.push_back({style.kind + 1, style.name, {{1, style.kind, 0, 200000, 100000}}});
    }
    DesignComponent component;
    component.refDes = "U1";
    component.location = {1000000, 2000000};
    component.items = {DesignItem{kItemLine, 21, 1000, 0, 0, 0, 3000000, 3000000}};
    for (int i = 0; i < kPads; ++i) {
        const std::int32_t kind = shapeKind == kMixed ? std::int32_t{i % 4} : shapeKind;
        // Rotations spread over the circle, none a multiple of 90 degrees.
        component.pads.push_back(DesignPad{kind + 1, {i * 50000, (i % 10) * 50000}, (i * 377) % 3600 + 1, i + 1});
    }
    design.components = {component};
    return design;
}

void GetRefPointPerPad(benchmark::State& state, std::int32_t shapeKind, RefPointFinder::HalfExtentsFunction halfExtents)
{
    DesignLibrary library(PadsDesign(shapeKind));
    Dbx dbx(library);
    DbxContext ctx{};
    dbx.TOpenDesign(0, 16000, "PCB", ctx);
    ComponentRecord component{};
    StoreField(component.refDes, "U1");
    component.location = {1000000, 2000000};
    RefPointFinder finder(dbx, ctx, halfExtents);
    std::int16_t smtFlag = 0;
    for (auto _ : state) {
        DbPoint point = finder.GetRefPoint(component, -1, smtFlag);
        benchmark::DoNotOptimize(point);
    }
    state.counters["per_pad"] =
        benchmark::Counter(kPads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PadHalfExtentsOnly(benchmark::State& state, std::int32_t shapeKind,
                        RefPointFinder::HalfExtentsFunction halfExtents)
{
    std::int32_t rotation = 1;
    for (auto _ : state) {
        HalfExtents e = halfExtents(shapeKind, 200000, 100000, rotation);
        benchmark::DoNotOptimize(e);
        rotation = (rotation + 377) % 3600;
    }
}

const auto kTabulated = &PadHalfExtents;
const auto kDirect = &detail::PadHalfExtentsDirect;

BENCHMARK_CAPTURE(GetRefPointPerPad, ellipse_tabulated, 0, kTabulated);
BENCHMARK_CAPTURE(GetRefPointPerPad, ellipse_direct, 0, kDirect);
BENCHMARK_CAPTURE(GetRefPointPerPad, oval, 1, kTabulated);
BENCHMARK_CAPTURE(GetRefPointPerPad, rectangle, 2, kTabulated);
BENCHMARK_CAPTURE(GetRefPointPerPad, rounded_rectangle, 3, kTabulated);
BENCHMARK_CAPTURE(GetRefPointPerPad, no_outline_kind_5, 5, kTabulated);
BENCHMARK_CAPTURE(GetRefPointPerPad, mixed_100_pads_tabulated, kMixed, kTabulated);
BENCHMARK_CAPTURE(GetRefPointPerPad, mixed_100_pads_direct, kMixed, kDirect);

BENCHMARK_CAPTURE(PadHalfExtentsOnly, ellipse_tabulated, 0, kTabulated);
BENCHMARK_CAPTURE(PadHalfExtentsOnly, ellipse_direct, 0, kDirect);
BENCHMARK_CAPTURE(PadHalfExtentsOnly, oval, 1, kTabulated);
BENCHMARK_CAPTURE(PadHalfExtentsOnly, rectangle, 2, kTabulated);
BENCHMARK_CAPTURE(PadHalfExtentsOnly, rounded_rectangle, 3, kTabulated);

} // namespace
} // namespace tavrel
