// The run's hot paths at scale, on designs built in memory: reading a JSON design
// text into the design, the replacement library's walks (designator lookups
// included) and the whole run from an open design to the written file. Each takes
// the component count as its argument, and the fitted complexity shows whether
// the cost per component stays flat from 1,000 to 100,000 components. Ordering
// and the writer alone are in output_bench, the reference point in
// geometry_bench.

#include "app/app_core.h"
#include "base/usable_cpus.h"
#include "dbx/dbx.h"
#include "design/design.h"
#include "design/design_library.h"
#include "design/json/json_reader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavrel {
namespace {

constexpr std::int32_t kMm = 100000; // database units per millimetre

// The layer and pad style ids of the synthetic designs.
enum : std::int32_t { kTop = 1, kBottom = 2, kBoard = 3, kTopSilk = 6, kBotSilk = 7, kTopFab = 10 };
enum : std::int32_t { kChipPad = 1, kSoicPad = 2, kBallPad = 3, kThroughPad = 4, kQfnPad = 5, kExposedPad = 6 };

struct PackageShape {
    const char* prefix;
    const char* type;
    const char* pattern;
    int columns; // pads on a grid of columns x rows; rows of 1 make two-row parts
    int rows;
    std::int32_t pitch;
    std::int32_t padStyle;
    int weight;
};

// A mix near that of a large board: mostly two-pad passives, some ICs, a few BGAs.
constexpr std::array kPackages = {
    PackageShape{"R", "10k", "R_0603_1608Metric", 2, 1, 165000, kChipPad, 40},
    PackageShape{"C", "100nF", "C_0402_1005Metric", 2, 1, 102000, kChipPad, 35},
    PackageShape{"U", "OPAMP-DUAL", "SOIC-8_3.9x4.9mm_P1.27mm", 2, 4, 127000, kSoicPad, 10},
    PackageShape{"U", "PMIC-BUCK", "QFN-32-1EP_5x5mm_P0.5mm", 8, 4, 50000, kQfnPad, 6},
    PackageShape{"J", "Conn_02x10", "PinHeader_2x10_P2.54mm_Vertical", 2, 10, 254000, kThroughPad, 6},
    PackageShape{"U", "FPGA-256", "BGA-256_17x17mm_P1mm", 16, 16, 100000, kBallPad, 1},
};

DesignPadStyle Style(std::int32_t id, const char* name, std::int32_t kind, std::int32_t width, std::int32_t height,
                     std::int32_t hole, bool bothSides)
{
    DesignPadStyle style{id, name, {}};
    style.shapes.push_back({kTop, kind, hole, width, height});
    if (bothSides) {
        style.shapes.push_back({kBottom, kind, hole, width, height});
    }
    return style;
}

// A deterministic design of `count` components with designators in an order
// unrelated to the walk order, as boards are saved.
Design MakeDesign(int count)
{
    Design design;
    design.path = "/tmp/tavrel-pipeline-bench.json";
    design.origin = {-10 * kMm, -10 * kMm};
    design.layers = {{kTop, "TOP"},          {kBottom, "BOTTOM"},    {kBoard, "BOARD"},
                     {kTopSilk, "TOP SILK"}, {kBotSilk, "BOT SILK"}, {kTopFab, "F.Fab"}};
    design.padStyles = {
        Style(kChipPad, "P:RRECT0.8X0.95", 3, 80000, 95000, 0, false),
        Style(kSoicPad, "P:RRECT1.95X0.6", 3, 195000, 60000, 0, false),
        Style(kBallPad, "P:CIRCLE0.45X0.45", 0, 45000, 45000, 0, false),
        Style(kThroughPad, "P:OVAL1.7X1.7D1", 1, 170000, 170000, 100000, true),
        Style(kQfnPad, "P:RRECT0.875X0.25", 3, 87500, 25000, 0, false),
        Style(kExposedPad, "P:RECT3.45X3.45", 2, 345000, 345000, 0, false),
    };

    std::mt19937 random(12345);
    std::vector<int> weights;
    for (const PackageShape& p : kPackages) {
        weights.push_back(p.weight);
    }
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::vector<int> kinds(static_cast<std::size_t>(count));
    for (int& kind : kinds) {
        kind = pick(random);
    }
    // Designator numbers per prefix, shuffled.
    std::vector<std::string> refs(kinds.size());
    for (const char* prefix : {"R", "C", "U", "J"}) {
        std::vector<int> members;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (std::string(kPackages[static_cast<std::size_t>(kinds[i])].prefix) == prefix) {
                members.push_back(static_cast<int>(i));
            }
        }
        std::vector<int> order(members.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = static_cast<int>(i) + 1;
        }
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t i = 0; i < members.size(); ++i) {
            refs[static_cast<std::size_t>(members[i])] = prefix + std::to_string(order[i]);
        }
    }

    const int perRow = 400;
    design.components.reserve(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const PackageShape& p = kPackages[static_cast<std::size_t>(kinds[i])];
        DesignComponent c;
        c.refDes = refs[i];
        c.type = p.type;
        c.pattern = p.pattern;
        c.location = {static_cast<std::int32_t>(i % perRow) * 5 * kMm, static_cast<std::int32_t>(i / perRow) * 5 * kMm};
        c.rotation = static_cast<std::int32_t>((i * 7 % 4) * 900);
        c.flipped = (i % 3 == 0 && p.columns * p.rows <= 8) ? 1 : 0;
        const std::int32_t silk = c.flipped ? kBotSilk : kTopSilk;
        const std::int32_t w = (p.columns - 1) * p.pitch / 2 + 60000;
        const std::int32_t h = (p.rows - 1) * p.pitch / 2 + 60000;
        const std::int32_t x = c.location.x;
        const std::int32_t y = c.location.y;
        c.items = {
            {kItemLine, silk, 12000, 0, x - w, y + h, x + w, y + h},
            {kItemLine, silk, 12000, 0, x - w, y - h, x + w, y - h},
            {kItemLine, kTopFab, 10000, 0, x - w, y - h, x - w, y + h},
            {kItemLine, kTopFab, 10000, 0, x + w, y - h, x + w, y + h},
            {kItemRect, kTopFab, 0, 0, x - w - 25000, y - h - 25000, x + w + 25000, y + h + 25000},
        };
        if (p.columns * p.rows > 20) {
            c.items.push_back({kItemArc, silk, 12000, 0, x - w - 30000, y + h, x - w, y + h + 30000});
        }
        std::int32_t pin = 1;
        for (int row = 0; row < p.rows; ++row) {
            for (int column = 0; column < p.columns; ++column) {
                c.pads.push_back({p.padStyle,
                                  {x - (p.columns - 1) * p.pitch / 2 + column * p.pitch,
                                   y - (p.rows - 1) * p.pitch / 2 + row * p.pitch},
                                  c.rotation,
                                  pin++});
            }
        }
        if (p.padStyle == kQfnPad) {
            c.pads.push_back({kExposedPad, {x, y}, 0, pin});
        }
        design.components.push_back(std::move(c));
    }
    const std::int32_t right = perRow * 5 * kMm;
    const std::int32_t top = static_cast<std::int32_t>(kinds.size() / perRow + 1) * 5 * kMm;
    design.items = {
        {kItemLine, kBoard, 5000, 0, -5 * kMm, -5 * kMm, right, -5 * kMm},
        {kItemLine, kBoard, 5000, 0, right, -5 * kMm, right, top},
        {kItemLine, kBoard, 5000, 0, right, top, -5 * kMm, top},
        {kItemLine, kBoard, 5000, 0, -5 * kMm, top, -5 * kMm, -5 * kMm},
    };
    return design;
}

// Designs are costly to build at 100,000 components: build each size once.
const Design& CachedDesign(int count)
{
    static std::vector<std::pair<int, Design>> cache;
    for (const auto& [n, design] : cache) {
        if (n == count) {
            return design;
        }
    }
    cache.emplace_back(count, MakeDesign(count));
    return cache.back().second;
}

std::int64_t PadCount(const Design& design)
{
    std::int64_t pads = 0;
    for (const DesignComponent& c : design.components) {
        pads += static_cast<std::int64_t>(c.pads.size());
    }
    return pads;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// JSON design text to the in-memory design: the JSON reader's whole cost, on
// the usable CPUs as the program reads (large designs in pieces on several
// threads, hence timed by the clock; pin it with taskset for one thread).
void BM_ReadJsonDesign(benchmark::State& state)
{
    const std::string text = WriteJsonDesign(CachedDesign(static_cast<int>(state.range(0))));
    JsonReadOptions options;
    options.threads = std::min(UsableCpus(), 16u);
    for (auto _ : state) {
        Design design;
        std::string error;
        const bool ok = ReadJsonDesign(text, "bench.json", design, error, options);
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(design.components.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadJsonDesign)->Apply(Sizes)->UseRealTime();

// What the run asks of the library for every component, without the geometry:
// the component walk, then the item and pad walks by designator and the pad
// style and top-shape lookups of each pad.
void BM_LibraryWalk(benchmark::State& state)
{
    DesignLibrary library(CachedDesign(static_cast<int>(state.range(0))));
    Dbx dbx(library);
    DbxContext ctx{};
    dbx.TOpenDesign(0, 16000, "PCB", ctx);
    ComponentRecord component{};
    ItemRecord item{};
    PadRecord pad{};
    PadStyleRecord style{};
    PadShapeRecord shape{};
    std::int64_t records = 0;
    for (auto _ : state) {
        for (dbx.TGetFirstComponent(ctx, component); dbx.LastStatus() == DbxStatus::Ok;
             dbx.TGetNextComponent(ctx, component)) {
            for (dbx.TGetFirstCompItem(ctx, component.refDes, item); dbx.LastStatus() == DbxStatus::Ok;
                 dbx.TGetNextCompItem(ctx, item)) {
                ++records;
            }
            for (dbx.TGetFirstCompPad(ctx, component.refDes, pad); dbx.LastStatus() == DbxStatus::Ok;
                 dbx.TGetNextCompPad(ctx, pad)) {
                const std::int32_t styleId = pad.padStyleId;
                dbx.TGetPadStyle(ctx, styleId, style);
                dbx.TGetPadShapeByLayer(ctx, styleId, 1, shape);
                ++records;
            }
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LibraryWalk)->Apply(Sizes);

// A window that shows nothing: the run's cost without drawing.
class SilentPort final : public WindowPort {
public:
    void ShowMessage(std::string_view, std::string_view, std::string_view) override {}
    void SetCaption(std::string_view) override {}
    void SetTitleLabel(std::string_view) override {}
    void SetVersionLabel(std::string_view) override {}
    void SetAboutMenuText(std::string_view) override {}
    void SetDesignName(std::string_view) override {}
    void SetStatusLine(int, std::string_view text) override { m_lines += text.size() > 0 ? 1 : 0; }
    void SetTimeLabel(std::string_view) override {}
    void SetWindowPointer(Pointer) override {}
    void SetStatusFramePointer(Pointer) override {}
    void SetEnabled(Control, bool) override {}
    void SetTimerRunning(bool) override {}
    void Repaint() override {}
    void ShowWindow() override {}
    void EndProgram() override {}
    RunOptions SelectedOptions() const override { return {}; }
    std::int64_t m_lines = 0;
};

// Start-up and the whole run on a design in memory: board extents, every
// reference point, the rows, the ordering and the written file.
void BM_WholeRun(benchmark::State& state)
{
    const Design& design = CachedDesign(static_cast<int>(state.range(0)));
    const std::string output =
        (std::filesystem::temp_directory_path() / ("tavrel-pipeline-bench-" + std::to_string(getpid()) + ".INS"))
            .string();
    SilentPort port;
    AppCoreSettings settings;
    settings.outputPath = output;
    std::optional<DesignLibrary> library;
    std::optional<AppCore> core;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous run's design is freed outside the timing, as the program
        // leaves that to its exit.
        core.reset();
        library.reset();
        library.emplace(Design(design));
        core.emplace(port, *library, settings);
        state.ResumeTiming();
        core->StartUp();
        const RunResult result = core->StartRun();
        if (result.outcome != RunOutcome::Completed) {
            state.SkipWithError(("run failed: " + result.error).c_str());
            break;
        }
    }
    std::remove(output.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    state.counters["pads"] = static_cast<double>(PadCount(design));
}
BENCHMARK(BM_WholeRun)->Apply(Sizes);

} // namespace
} // namespace tavrel
