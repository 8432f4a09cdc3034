// The KiCad reader against the floor of touching the bytes at all, on one
// board of about 50 MB made here (KiCad 8 syntax, as pcbnew writes it: one list
// per line, uuids and properties on every footprint). All four run on the same
// text in one run, so their MB/s compare directly. Run from a Release build, on
// a quiet machine, and read the medians:
//   kicad_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "design/design.h"
#include "design/kicad/kicad_lexer.h"
#include "design/kicad/kicad_reader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// Decimal megabytes, so 50,000,000 bytes. BenchBoard compares against this only after every 256th
// footprint, so the finished text lands a little above it.
constexpr std::size_t kTargetBytes = 50u * 1000u * 1000u;

// Builds the board text line by line in one string. Nothing checks the nesting: each caller has to
// write the closing parenthesis for every list it opens, at the matching depth.
class BoardWriter {
public:
    // Hands over the text written so far by moving it, without a copy. The uuid counter stays, so
    // uuids written after a Take continue the same sequence.
    std::string Take() { return std::move(m_text); }

    // The implicit this counts as argument 1, so the attribute names the format as argument 3 and
    // its values from 4 on. With it the compiler can check each call's values against the format.
    // The depth becomes that many leading tabs, and a line end is added to every call.
    void Line(int depth, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        char buffer[512];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        m_text.append(static_cast<std::size_t>(depth), '\t');
        m_text.append(buffer, static_cast<std::size_t>(n));
        m_text.push_back('\n');
    }

    // The quotes are part of the result, so callers print it with a plain %s. The last group is
    // the counter itself, which keeps the uuids distinct. The first group is the counter times an
    // odd constant, wrapping at 32 bits, so that neighbours look unrelated: counter 1 gives
    // 9e3779b1 at the front and 000000000001 at the end.
    std::string Uuid()
    {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "\"%08x-1c2d-4e5f-8a9b-%012llx\"", m_next * 2654435761u,
                      static_cast<unsigned long long>(m_next));
        ++m_next;
        return buffer;
    }

    // Writes a list one level inside a footprint, with its position, layer, uuid and font. The
    // value goes between the quotes unescaped, so it must not hold a quote or a backslash. Hidden
    // properties get two more lines, unlocked and hide.
    void Property(const char* key, const std::string& value, double y, const char* layer, bool hide)
    {
        Line(2, "(property \"%s\" \"%s\"", key, value.c_str());
        Line(3, "(at 0 %.2f 0)", y);
        if (hide) {
            Line(3, "(unlocked yes)");
        }
        Line(3, "(layer \"%s\")", layer);
        if (hide) {
            Line(3, "(hide yes)");
        }
        Line(3, "(uuid %s)", Uuid().c_str());
        Line(3, "(effects");
        Line(4, "(font");
        Line(5, "(size 1 1)");
        Line(5, "(thickness 0.15)");
        Line(4, ")");
        Line(3, ")");
        Line(2, ")");
    }

    // The kind must start with "fp_", because the fourth letter selects the syntax: c for
    // fp_circle, l for fp_line, r for fp_rect.
    void Shape(const char* kind, double x1, double y1, double x2, double y2, const char* layer)
    {
        Line(2, "(%s", kind);
        // A circle is given by its centre and a point on its edge, so the end written below sets
        // the radius: centre -1.9 -1.9 with end -1.8 -1.9 is a circle of radius 0.1.
        if (kind[3] == 'c') {
            Line(3, "(center %.6g %.6g)", x1, y1);
        } else {
            Line(3, "(start %.6g %.6g)", x1, y1);
        }
        Line(3, "(end %.6g %.6g)", x2, y2);
        Line(3, "(stroke");
        Line(4, "(width 0.12)");
        Line(4, "(type solid)");
        Line(3, ")");
        // A line encloses nothing, so only circles and rectangles carry a fill.
        if (kind[3] != 'l') {
            Line(3, "(fill no)");
        }
        Line(3, "(layer \"%s\")", layer);
        Line(3, "(uuid %s)", Uuid().c_str());
        Line(2, ")");
    }

    // The pad number doubles as the net number, so pads of equal number share a net across the
    // whole board. The angle is written as given: Footprint passes the footprint's own angle, plus
    // any turn of the pad within it.
    void Pad(int number, const char* type, const char* shape, double x, double y, double angle, double w, double h,
             bool bottom)
    {
        Line(2, "(pad \"%d\" %s %s", number, type, shape);
        Line(3, "(at %.6g %.6g %.6g)", x, y, angle);
        Line(3, "(size %.6g %.6g)", w, h);
        // A drilled pad sits on every copper layer through the wildcard, so the bottom flag
        // matters only for the surface-mount branches.
        if (std::strcmp(type, "thru_hole") == 0) {
            Line(3, "(drill 1)");
            Line(3, "(layers \"*.Cu\" \"*.Mask\")");
            Line(3, "(remove_unused_layers no)");
        } else if (bottom) {
            Line(3, "(layers \"B.Cu\" \"B.Paste\" \"B.Mask\")");
        } else {
            Line(3, "(layers \"F.Cu\" \"F.Paste\" \"F.Mask\")");
        }
        if (std::strcmp(shape, "roundrect") == 0) {
            Line(3, "(roundrect_rratio 0.25)");
        }
        Line(3, "(net %d \"Net-%d\")", number, number);
        Line(3, "(pintype \"passive\")");
        Line(3, "(uuid %s)", Uuid().c_str());
        Line(2, ")");
    }

    // Everything about a part follows from its index, so the board is the same on each run. Kind
    // repeats every 4 parts and side every 5, so each kind appears on both values of the flag. The
    // angle repeats every 8, which leaves each kind two angles half a turn apart: 0 and 180 for
    // chips, 45 and 225 for SOIC-8.
    void Footprint(int index)
    {
        const int kind = index % 4; // chip, SOIC-8, QFN-16, through-hole header
        const bool bottom = index % 5 == 0;
        const double x = 10 + (index % 200) * 2.5;
        // The integer division picks the row, 200 parts to a row at a pitch of 2.5 mm: index 401
        // lands at x 12.5, y 15.
        const double y = 10 + (index / 200) * 2.5;
        const double angle = (index % 8) * 45;
        static const char* const kNames[] = {"Resistor_SMD:R_0603", "Package_SO:SOIC-8", "Package_DFN_QFN:QFN-16",
                                             "Connector:PinHeader_1x04"};
        static const char* const kPrefixes[] = {"R", "U", "U", "J"};
        const char* silk = bottom ? "B.SilkS" : "F.SilkS";
        Line(1, "(footprint \"%s\"", kNames[kind]);
        // Headers are written on F.Cu whatever the bottom flag says; their pads go through the
        // board anyway.
        Line(2, "(layer \"%s\")", bottom && kind != 3 ? "B.Cu" : "F.Cu");
        Line(2, "(uuid %s)", Uuid().c_str());
        Line(2, "(at %.6g %.6g %.6g)", x, y, angle);
        Line(2, "(descr \"A synthetic part for the benchmark\")");
        char reference[24];
        std::snprintf(reference, sizeof reference, "%s%d", kPrefixes[kind], index + 1);
        char value[24];
        // There are 97 values, V0 to V96. Since 97 shares no factor with 4, each value turns up on
        // all four kinds.
        std::snprintf(value, sizeof value, "V%d", index % 97);
        Property("Reference", reference, -1.5, silk, false);
        Property("Value", value, 1.5, "F.Fab", false);
        Property("Footprint", kNames[kind], 0, "F.Fab", true);
        Property("Datasheet", "", 0, "F.Fab", true);
        Line(2, "(path \"/%08x-0000-0000-0000-000000000000\")", index);
        Line(2, "(attr %s)", kind == 3 ? "through_hole" : "smd");
        switch (kind) {
        case 0:
            Shape("fp_line", -0.2, -0.5, 0.2, -0.5, silk);
            Shape("fp_line", -0.2, 0.5, 0.2, 0.5, silk);
            Shape("fp_rect", -1.5, -0.75, 1.5, 0.75, bottom ? "B.CrtYd" : "F.CrtYd");
            Pad(1, "smd", "roundrect", -0.8, 0, angle, 0.9, 0.95, bottom);
            Pad(2, "smd", "roundrect", 0.8, 0, angle, 0.9, 0.95, bottom);
            break;
        case 1:
            Shape("fp_line", -1.95, -2.56, 1.95, -2.56, silk);
            Shape("fp_line", -1.95, 2.56, 1.95, 2.56, silk);
            Shape("fp_rect", -3.7, -2.7, 3.7, 2.7, bottom ? "B.CrtYd" : "F.CrtYd");
            // Pads 1 to 4 take the left column and 5 to 8 the right. Both run the same way in y:
            // -1.905, -0.635, 0.635, 1.905.
            for (int i = 0; i < 8; ++i) {
                Pad(i + 1, "smd", "roundrect", i < 4 ? -2.475 : 2.475, -1.905 + 1.27 * (i % 4), angle, 1.95, 0.6,
                    bottom);
            }
            break;
        case 2:
            Shape("fp_line", -1.6, -1.6, -1.1, -1.6, silk);
            Shape("fp_line", 1.6, 1.6, 1.1, 1.6, silk);
            Shape("fp_circle", -1.9, -1.9, -1.8, -1.9, silk);
            // Four pads to a side, with t running from -0.75 to 0.75 along it. Sides 0 and 2 fix x
            // and sides 1 and 3 fix y. For i = 5 the side is 1 and t is -0.25, so the pad sits at
            // -0.25, 1.45.
            for (int i = 0; i < 16; ++i) {
                const int side = i / 4;
                const double t = -0.75 + 0.5 * (i % 4);
                const double px = side == 0 ? -1.45 : side == 2 ? 1.45 : t;
                const double py = side == 1 ? 1.45 : side == 3 ? -1.45 : t;
                // Sides 1 and 3 turn by 90 degrees so the long 0.8 edge points away from the body.
                // The sum isn't reduced: a footprint at 270 writes 360 for these pads.
                Pad(i + 1, "smd", "roundrect", px, py, angle + (side % 2) * 90, 0.8, 0.25, bottom);
            }
            Pad(17, "smd", "rect", 0, 0, angle, 1.7, 1.7, bottom);
            break;
        default:
            Shape("fp_rect", -1.33, -1.33, 1.33, 8.95, silk);
            for (int i = 0; i < 4; ++i) {
                // Only pad 1 is square. The others are ovals with equal sides, which makes them
                // round.
                Pad(i + 1, "thru_hole", i == 0 ? "rect" : "oval", 0, 2.54 * i, angle, 1.7, 1.7, false);
            }
            break;
        }
        Line(1, ")");
    }

private:
    std::string m_text;
    unsigned m_next = 1;
};

// Built on the first call and kept for the life of the program. Google Benchmark may enter a
// benchmark function several times while it settles the iteration count, and those entries all
// share this one text.
const std::string& BenchBoard()
{
    static const std::string text = [] {
        BoardWriter w;
        w.Line(0, "(kicad_pcb");
        w.Line(1, "(version 20240108)");
        w.Line(1, "(generator \"pcbnew\")");
        w.Line(1, "(generator_version \"8.0\")");
        w.Line(1, "(layers");
        w.Line(2, "(0 \"F.Cu\" signal)");
        w.Line(2, "(31 \"B.Cu\" signal)");
        w.Line(2, "(36 \"B.SilkS\" user \"B.Silkscreen\")");
        w.Line(2, "(37 \"F.SilkS\" user \"F.Silkscreen\")");
        w.Line(2, "(44 \"Edge.Cuts\" user)");
        w.Line(1, ")");
        w.Line(1, "(setup");
        w.Line(2, "(aux_axis_origin 5 1000)");
        w.Line(1, ")");
        w.Line(1, "(gr_rect (start 5 5) (end 1000 1000) (stroke (width 0.1) (type default)) (fill none) "
                  "(layer \"Edge.Cuts\") (uuid \"00000000-0000-0000-0000-000000000001\"))");
        std::string body;
        for (int index = 0;; ++index) {
            w.Footprint(index);
            // Text is collected and measured in batches. Index 0 already passes the test, so the
            // board always ends on one footprint more than a multiple of 256.
            if (index % 256 == 0) {
                std::string probe = w.Take();
                body += probe;
                if (body.size() >= kTargetBytes) {
                    break;
                }
            }
        }
        body += w.Take();
        // Closes the kicad_pcb list opened by the first line.
        body += ")\n";
        return body;
    }();
    return text;
}

// Call it after the timing loop, once the iteration count is final. It holds only for benchmarks
// that go over the whole generated board once per iteration.
void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(BenchBoard().size()));
}

// The floor: copying the bytes.
void BM_KicadCopyBytes(benchmark::State& state)
{
    const std::string& text = BenchBoard();
    // Allocated and zeroed before the loop, so the timing covers the copy alone.
    std::vector<char> copy(text.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read; without it the memcpy could be
        // dropped as a dead store.
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_KicadCopyBytes)->Unit(benchmark::kMillisecond);

// Reading every byte once and looking at it: counting line ends.
void BM_KicadCountLines(benchmark::State& state)
{
    const std::string& text = BenchBoard();
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const char c : text) {
            lines += c == '\n';
        }
        benchmark::DoNotOptimize(lines);
    }
    SetBytes(state);
}
BENCHMARK(BM_KicadCountLines)->Unit(benchmark::kMillisecond);

// Every token, nothing skipped.
void BM_KicadLex(benchmark::State& state)
{
    const std::string& text = BenchBoard();
    // Declared outside the loop so the counter can report it, and reset in each pass, so it holds
    // the tokens of one pass and not a running sum.
    std::size_t tokens = 0;
    for (auto _ : state) {
        kicad::Lexer lexer(text);
        kicad::Token token;
        tokens = 0;
        // Stops at the End token or as soon as Next returns false; the End token isn't counted.
        while (lexer.Next(token) && token.kind != kicad::TokenKind::End) {
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["tokens"] = static_cast<double>(tokens);
    SetBytes(state);
}
BENCHMARK(BM_KicadLex)->Unit(benchmark::kMillisecond);

// The whole reader: the design with its components, items, pads and styles.
void BM_KicadReadBoard(benchmark::State& state)
{
    const std::string& text = BenchBoard();
    std::size_t components = 0;
    std::size_t pads = 0;
    for (auto _ : state) {
        // A fresh design per pass, destroyed at the end of the pass, so freeing it is part of the
        // measured time.
        Design design;
        std::string error;
        if (!ReadKicadBoard(text, "bench.kicad_pcb", design, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        components = design.components.size();
        pads = 0;
        for (const DesignComponent& c : design.components) {
            pads += c.pads.size();
        }
        benchmark::DoNotOptimize(design.components.data());
    }
    state.counters["footprints"] = static_cast<double>(components);
    state.counters["pads"] = static_cast<double>(pads);
    SetBytes(state);
}
// The reader cuts large boards into pieces read on several threads: wall time, not the caller's CPU time.
BENCHMARK(BM_KicadReadBoard)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader on one thread: what a machine without spare cores sees.
void BM_KicadReadBoardOneThread(benchmark::State& state)
{
    const std::string& text = BenchBoard();
    KicadReadOptions options;
    options.threads = 1;
    for (auto _ : state) {
        Design design;
        std::string error;
        if (!ReadKicadBoard(text, "bench.kicad_pcb", design, error, options)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(design.components.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_KicadReadBoardOneThread)->Unit(benchmark::kMillisecond);

// A board of tools/make_boards.py, when there is one: TAVREL_BENCH_BOARD, else
// bench/boards/board-20000.kicad_pcb from the current folder.
const std::string& FileBoard()
{
    static const std::string text = [] {
        const char* named = std::getenv("TAVREL_BENCH_BOARD");
        // A variable that is set but empty still counts as a name; the default path is used only
        // when it is not set at all.
        std::ifstream in(named != nullptr ? named : "bench/boards/board-20000.kicad_pcb", std::ios::binary);
        // Read by size, not through stream iterators: GCC's inlined iterators
        // trip the strict build's null-dereference warning.
        std::string bytes;
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        // tellg gives -1 when the file could not be opened, so this test covers a missing file as
        // well as an empty one. Both leave the text empty, which ReadFileBoard reports as a skip.
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            // The size was taken by seeking to the end, so the position has to go back before the
            // read.
            in.seekg(0);
            in.read(bytes.data(), size);
        }
        return bytes;
    }();
    return text;
}

void ReadFileBoard(benchmark::State& state, unsigned threads)
{
    const std::string& text = FileBoard();
    if (text.empty()) {
        state.SkipWithError("no board: set TAVREL_BENCH_BOARD or run from the source folder");
        return;
    }
    KicadReadOptions options;
    options.threads = threads;
    for (auto _ : state) {
        Design design;
        std::string error;
        if (!ReadKicadBoard(text, "board.kicad_pcb", design, error, options)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(design.components.data());
    }
    // Counted from this file's own size, because SetBytes uses the size of the generated board.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_KicadReadFileOneThread(benchmark::State& state) { ReadFileBoard(state, 1); }
BENCHMARK(BM_KicadReadFileOneThread)->Unit(benchmark::kMillisecond);

// The file's bytes looked at once, the floor for the two above.
void BM_KicadFileCountLines(benchmark::State& state)
{
    const std::string& text = FileBoard();
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const char c : text) {
            lines += c == '\n';
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_KicadFileCountLines)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrel
