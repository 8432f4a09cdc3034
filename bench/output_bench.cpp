// Ordering and writing at the size of a large panel: 100,000 components.
#include "table/component_table.h"
#include "output/coord_text.h"
#include "output/export_format.h"
#include "output/insertion_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace tavrel {
namespace {

constexpr int kRows = 100000;

// Designators in walk order, which is not designator order: a few prefixes,
// numbers up to 5 digits, some with a unit letter.
ComponentTable MakeTable(int rows)
{
    // The seed is fixed, so repeated calls in one build give the same table and timings compare
    // like with like. Numbers run from 0 to 49999 and nothing filters repeats, so designators can
    // occur more than once.
    std::mt19937 random(42);
    const char* prefixes[] = {"R", "C", "U", "L", "D", "Q", "J", "TP", "FB", "Y"};
    ComponentTable table;
    for (int i = 0; i < rows; ++i) {
        std::string refDes = prefixes[random() % 10] + std::to_string(random() % 50000);
        if (random() % 8 == 0) {
            refDes.push_back(static_cast<char>('A' + random() % 4));
        }
        const bool smt = random() % 4 != 0;
        const bool top = random() % 3 != 0;
        // The row text below has eight fields parted by tabs, matching this count. Its two flag
        // fields are written as -1 for yes and 0 for no.
        table.SetColumnCount(8);
        table.AppendRow(refDes + "\tRES_0805\t" + DbToMils(static_cast<std::int32_t>(random() % 20000000), '.') + "\t" +
                        DbToMils(static_cast<std::int32_t>(random() % 20000000), '.') + "\t 90\t" + (smt ? "-1" : "0") +
                        "\t" + (top ? "-1" : "0") + "\tR0805");
    }
    return table;
}

void BM_OrderRows(benchmark::State& state)
{
    const ComponentTable original = MakeTable(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Copying and freeing the table stay out of the timing.
        state.PauseTiming();
        // OrderRows sorts the table in place, so each pass needs a fresh unsorted copy; a second
        // pass on the same table would time sorting what is already sorted.
        auto table = std::make_unique<ComponentTable>(original);
        state.ResumeTiming();
        table->OrderRows();
        benchmark::DoNotOptimize(table->CellText(1, 0).data());
        state.PauseTiming();
        // Freed by hand while the clock is stopped. Left to the end of the scope, the release
        // would fall inside the timing.
        table.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrderRows)->Arg(10000)->Arg(kRows)->Unit(benchmark::kMillisecond)->Complexity();

// The result keeps a pointer to the table, not a copy, so the table must outlive it. Don't pass a
// temporary.
InsertionFileInputs Inputs(const ComponentTable& table, const std::string& output)
{
    InsertionFileInputs inputs;
    inputs.outputPath = output;
    inputs.designInfoPath = "/boards/panel.kicad_pcb";
    inputs.extents.maxCorner = {50800000, 25400000};
    inputs.table = &table;
    inputs.fileDescription = "Tavrel";
    inputs.legalCopyright = "(c)";
    inputs.companyName = "Tavrel";
    return inputs;
}

void BM_BuildInsertionFile(benchmark::State& state)
{
    ComponentTable table = MakeTable(kRows);
    // Ordered once before the loop, so only building the text is timed.
    table.OrderRows();
    const InsertionFileInputs inputs = Inputs(table, "panel.INS");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string file = BuildInsertionFile(inputs);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    // The bytes of the last pass times the number of passes, which holds because every pass builds
    // from the same inputs.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_BuildInsertionFile)->Unit(benchmark::kMillisecond);

// Build, write to a temporary, fsync and rename, in the system's temp folder.
void BM_WriteInsertionFile(benchmark::State& state)
{
    ComponentTable table = MakeTable(kRows);
    table.OrderRows();
    // The process id in the name keeps two benchmark runs at the same time from writing to one
    // file.
    const std::string output =
        (std::filesystem::temp_directory_path() / ("tavrel-bench-" + std::to_string(::getpid()) + ".INS")).string();
    const InsertionFileInputs inputs = Inputs(table, output);
    for (auto _ : state) {
        const WriteOutcome outcome = WriteInsertionFile(inputs);
        if (!outcome.ok) {
            state.SkipWithError(outcome.error.c_str());
            // Leaves the loop and not the function, so the file is still removed below.
            break;
        }
    }
    std::remove(output.c_str());
}
BENCHMARK(BM_WriteInsertionFile)->Unit(benchmark::kMillisecond);

// Every built-in format of the same 100,000 parts, beside BM_BuildInsertionFile:
// the rows a run hands the writers, in designator order.
void BM_BuildEveryExport(benchmark::State& state)
{
    std::mt19937 random(42);
    PlacementRows rows;
    rows.units = UnitsOption::Millimetres;
    rows.extents.maxCorner = {50800000, 25400000};
    for (int i = 0; i < kRows; ++i) {
        // Braces evaluate their elements from left to right, so the random draws are taken in a
        // fixed order: x, y, rotation, then the two flags, true for about one in three and three
        // in four.
        rows.rows.push_back(
            {"R" + std::to_string(i + 1), "10k", "R_0805",
             DbPoint{static_cast<std::int32_t>(random() % 50800000), static_cast<std::int32_t>(random() % 25400000)},
             static_cast<std::int32_t>(random() % 3600), random() % 3 == 0, random() % 4 != 0});
    }
    const ExportContext context;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset in each pass, so it ends as the total over every file of every format for one
        // pass. A format may return several files.
        bytes = 0;
        for (const FormatDescription& format : BuiltInFormats()) {
            const ExportResult result = BuildExport(format, rows, context, "panel.txt");
            for (const ExportFile& file : result.files) {
                bytes += file.bytes.size();
                benchmark::DoNotOptimize(file.bytes.data());
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_BuildEveryExport)->Unit(benchmark::kMillisecond);

// The input steps by 7919 between calls, 3135795 and then 3143714, so the compiler can't work out
// one result and reuse it.
void BM_DbToMils(benchmark::State& state)
{
    std::int32_t value = 3135795;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DbToMils(value, '.'));
        value += 7919;
    }
}
BENCHMARK(BM_DbToMils);

} // namespace
} // namespace tavrel
