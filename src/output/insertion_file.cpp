#include "output/insertion_file.h"

#include "base/text_helpers.h"
#include "base/pooled_thread.h"
#include "base/usable_cpus.h"
#include "table/component_table.h"
#include "output/coord_text.h"
#include "output/file_text.h"
#include "output/number_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrel {
namespace {

enum class Align { Left, Right };

// Builds the file line by line, keeping the column (from 1) of the next character.
class LineWriter {
public:
    // Text already in the file's 8-bit form.
    void Put(std::string_view text)
    {
        m_bytes.append(text);
        m_column += static_cast<int>(text.size());
    }

    void EndLine()
    {
        m_bytes.append("\r\n");
        m_column = 1;
    }

    int Column() const { return m_column; }

    void At(int column)
    {
        if (m_column > column) {
            EndLine();
        }
        if (m_column < column) {
            m_bytes.append(static_cast<std::size_t>(column - m_column), ' ');
            m_column = column;
        }
    }

    // A field of `width` characters filled with spaces; a longer text is written whole.
    void Field(std::string_view text, int width, Align align)
    {
        const int pad = width - static_cast<int>(text.size());
        if (align == Align::Right && pad > 0) {
            Spaces(pad);
        }
        Put(text);
        if (align == Align::Left && pad > 0) {
            Spaces(pad);
        }
    }

    // The same for a UTF-8 text, converted first so that the width counts characters.
    void TextField(std::string_view utf8, int width, Align align)
    {
        m_scratch.clear();
        AppendFileText(m_scratch, utf8);
        Field(m_scratch, width, align);
    }

    void Line(std::string_view text)
    {
        Put(text);
        EndLine();
    }

    // Whole lines built by another writer: the column stays at 1.
    void PutLines(std::string_view lines) { m_bytes.append(lines); }

    void Reserve(std::size_t bytes) { m_bytes.reserve(bytes); }

    std::string Take() { return std::move(m_bytes); }

private:
    void Spaces(int count)
    {
        m_bytes.append(static_cast<std::size_t>(count), ' ');
        m_column += count;
    }

    std::string m_bytes;
    std::string m_scratch;
    int m_column = 1;
};

constexpr int kExtentWidth = 10;
constexpr int kRefDesWidth = 10;
constexpr int kCoordinateWidth = 14;
constexpr int kRotationWidth = 9;
constexpr int kNameWidth = 30;

// A banner line: "%", a label at 7 with its ":" at 17, the value at 20, "**" at 80.
void BannerLine(LineWriter& out, std::string_view label, std::string_view value)
{
    out.Put("%");
    if (!label.empty()) {
        out.At(7);
        out.Put(label);
        out.At(17);
        out.Put(":");
    }
    out.At(20);
    out.Put(value);
    out.At(80);
    out.Put("**");
    out.EndLine();
}

std::string TwoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string DateText(const std::tm& clock)
{
    char year[32];
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(clock.tm_year) + 1900);
    return TwoDigits(clock.tm_mon + 1) + "-" + TwoDigits(clock.tm_mday) + "-" + year;
}

// The sections in the order of the file.
struct Section {
    InsertionSection section;
    std::string_view keyword;
    bool top;
};

constexpr Section kSections[] = {
    {InsertionSection::ThroughTop, "$THROUGH-TOP", true},
    {InsertionSection::ThroughBottom, "$THROUGH-BOTTOM", false},
    {InsertionSection::SmtTop, "$SMT-TOP", true},
    {InsertionSection::SmtBottom, "$SMT-BOTTOM", false},
};
// A section's place in kSections is its value.
static_assert([] {
    for (std::size_t s = 0; s < std::size(kSections); ++s) {
        if (static_cast<std::size_t>(kSections[s].section) != s) {
            return false;
        }
    }
    return true;
}());

// A row line's fields: where each starts, its width and its side.
struct RowField {
    int column;
    int width;
    Align align;
};
constexpr RowField kRowFields[] = {
    {1, kRefDesWidth, Align::Left},         {12, kCoordinateWidth, Align::Right}, {27, kCoordinateWidth, Align::Right},
    {42, kRotationWidth, Align::Right},     {54, kNameWidth, Align::Left},        {86, kNameWidth, Align::Left},
};
constexpr std::size_t kRowFieldCount = std::size(kRowFields);
// Where the last field ends: the length of a row line whose fields all fit.
constexpr int kRowLineLength = kRowFields[kRowFieldCount - 1].column - 1 + kRowFields[kRowFieldCount - 1].width;
static_assert([] {
    for (std::size_t i = 0; i + 1 < kRowFieldCount; ++i) {
        if (kRowFields[i].column + kRowFields[i].width > kRowFields[i + 1].column) {
            return false;
        }
    }
    return true;
}(), "fields that fit their width never reach the next field's column");

// Printable ASCII: the file's 8-bit form of the text is the text itself.
bool IsPlainAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return true;
}

// Whether a field ran past the next one's column (the rest of the row then
// starts a new line).
bool RowLine(LineWriter& out, const ComponentTable& table, int row, bool negateX, char separator)
{
    const auto cell = [&](ComponentColumn column) -> const std::string& { return table.CellText(row, column); };

    std::optional<std::string> negated;
    if (negateX) {
        // A text that does not read as a number (the run never writes one) is kept as it is.
        negated = NegatedGeneralNumber(cell(ComponentColumn::X), separator);
    }
    const std::string_view texts[kRowFieldCount] = {
        cell(ComponentColumn::RefDes),   negated ? std::string_view(*negated) : cell(ComponentColumn::X),
        cell(ComponentColumn::Y),        cell(ComponentColumn::Rotation),
        cell(ComponentColumn::Type),     cell(ComponentColumn::Pattern),
    };

    // The usual row, every text plain ASCII and within its field (the last
    // may run on: nothing follows it): each field at its own column, so the
    // line is laid out in place.
    bool fits = true;
    for (std::size_t i = 0; i < kRowFieldCount; ++i) {
        fits = fits && (i + 1 == kRowFieldCount || static_cast<int>(texts[i].size()) <= kRowFields[i].width) &&
               IsPlainAscii(texts[i]);
    }
    if (fits) {
        constexpr std::size_t kLastStart = static_cast<std::size_t>(kRowFields[kRowFieldCount - 1].column - 1);
        const std::size_t length = std::max<std::size_t>(kRowLineLength, kLastStart + texts[kRowFieldCount - 1].size());
        char fixed[kRowLineLength + 2];
        std::string longer;
        char* line = fixed;
        if (length > kRowLineLength) {
            longer.resize(length + 2);
            line = longer.data();
        }
        std::memset(line, ' ', length);
        line[length] = '\r';
        line[length + 1] = '\n';
        for (std::size_t i = 0; i < kRowFieldCount; ++i) {
            const RowField& field = kRowFields[i];
            const int pad = field.align == Align::Right ? field.width - static_cast<int>(texts[i].size()) : 0;
            std::memcpy(line + field.column - 1 + pad, texts[i].data(), texts[i].size());
        }
        out.PutLines(std::string_view(line, length + 2));
        return false;
    }

    bool runOn = false;
    for (std::size_t i = 0; i < kRowFieldCount; ++i) {
        runOn = runOn || out.Column() > kRowFields[i].column;
        out.At(kRowFields[i].column);
        out.TextField(texts[i], kRowFields[i].width, kRowFields[i].align);
    }
    out.EndLine();
    return runOn;
}

// A design path's folder (with its final separator) and file name; a backslash and a
// slash both separate, whatever the system.
struct DesignPathParts {
    std::string_view folder;
    std::string_view name;
};

DesignPathParts SplitDesignPath(std::string_view path)
{
    const std::size_t separator = path.find_last_of("\\/");
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    return {path.substr(0, nameStart), path.substr(nameStart)};
}

} // namespace

InsertionSection SectionOfRow(const ComponentTable& table, int row, char decimalSeparator)
{
    const bool smt = ReadsAsTrue(table.CellText(row, ComponentColumn::SmtFlag), decimalSeparator);
    const bool top = ReadsAsTrue(table.CellText(row, ComponentColumn::TopFlag), decimalSeparator);
    if (smt) {
        return top ? InsertionSection::SmtTop : InsertionSection::SmtBottom;
    }
    return top ? InsertionSection::ThroughTop : InsertionSection::ThroughBottom;
}

std::string InsertionFileName(std::string_view designPath)
{
    const DesignPathParts parts = SplitDesignPath(designPath);
    std::string result(parts.folder);
    const std::size_t dot = parts.name.find('.');
    if (dot == std::string_view::npos) {
        result += parts.name;
        result += ".INS";
    } else {
        result += parts.name.substr(0, dot + 1);
        result += "INS";
    }
    return result;
}

std::string FileNamePart(std::string_view designPath)
{
    const std::string_view name = SplitDesignPath(designPath).name;
    return std::string(name.substr(0, name.find('.')));
}

namespace {

// Rows between two questions to inputs.progress.
constexpr int kRowsPerProgress = 4096;

// Rows are made into lines in pieces of this many, each piece in one pass
// that sorts its lines into the four sections.
constexpr int kRowsPerPiece = 1024;
static_assert(kRowsPerProgress % kRowsPerPiece == 0);

// A piece's lines of each section and how many rows they are, in kSections' order.
struct SectionTexts {
    std::array<std::string, 4> lines;
    std::array<int, 4> rows{};
    int runOnRows = 0;
};

struct RowPiece {
    SectionTexts texts;
    bool done = false; // under PieceBuilder's mutex
};

// Builds the pieces on worker threads, handed out in order, while the caller
// takes them in the same order, building a piece itself when no worker has
// taken it yet (so one CPU builds everything on the calling thread). The
// destructor stops the workers and waits for them, so an abandoned build
// leaves no thread reading the table.
class PieceBuilder {
public:
    PieceBuilder(std::vector<RowPiece>& pieces, std::function<SectionTexts(std::size_t)> build)
        : m_pieces(pieces),
          m_build(std::move(build))
    {
        // At most 16 threads; where the CPUs are not known, the calling thread alone.
        const unsigned cpus = std::min(UsableCpus(), 16u);
        const std::size_t workers = std::min<std::size_t>(cpus > 1 ? cpus - 1 : 0, pieces.size() / 2);
        for (std::size_t i = 0; i < workers; ++i) {
            m_workers.emplace_back([this, i] {
                m_spread.Place(i);
                std::size_t index = 0;
                while (Claim(index)) {
                    Finish(index, m_build(index));
                }
            });
        }
    }

    ~PieceBuilder()
    {
        m_stop.store(true);
        for (PooledThread& worker : m_workers) {
            worker.join();
        }
    }

    PieceBuilder(const PieceBuilder&) = delete;
    PieceBuilder& operator=(const PieceBuilder&) = delete;

    // Piece `index`'s texts, taken in order 0, 1, 2, ...
    SectionTexts Take(std::size_t index)
    {
        std::size_t claimed = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                if (m_pieces[index].done) {
                    return std::move(m_pieces[index].texts);
                }
            }
            if (!Claim(claimed)) {
                break; // every piece is taken: ours is on its way
            }
            Finish(claimed, m_build(claimed));
        }
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_pieces[index].done; });
        return std::move(m_pieces[index].texts);
    }

private:
    bool Claim(std::size_t& index)
    {
        if (m_stop.load()) {
            return false;
        }
        index = m_next.fetch_add(1);
        return index < m_pieces.size();
    }

    void Finish(std::size_t index, SectionTexts texts)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pieces[index].texts = std::move(texts);
            m_pieces[index].done = true;
        }
        m_ready.notify_all();
    }

    std::vector<RowPiece>& m_pieces;
    std::function<SectionTexts(std::size_t)> m_build;
    std::atomic<std::size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    const CpuSpread m_spread; // made on the calling thread
    std::vector<PooledThread> m_workers;
};

// The file's bytes, or nothing when inputs.progress answers false.
std::optional<std::string> Build(const InsertionFileInputs& inputs)
{
    const char separator = inputs.regional.decimalSeparator;
    const bool mils = inputs.options.units == UnitsOption::Mils;
    const bool centroid = inputs.options.origin == OriginOption::Centroid;
    const auto length = [&](std::int32_t value) {
        return mils ? DbToMils(value, separator) : DbToMm(value, separator);
    };
    const std::string originText = inputs.options.grid == GridOption::Relative ? "Relative Origin" : "Absolute Origin";

    LineWriter out;
    const std::string stars(80, '*');
    out.Line("%" + stars);
    BannerLine(out, "", "");
    // The description is followed by one space; the room after it holds no second text.
    BannerLine(out, "Program", ToFileText(inputs.fileDescription) + " ");
    BannerLine(out, "", ToFileText(inputs.legalCopyright) + " by " + ToFileText(inputs.companyName));
    BannerLine(out, "Date", DateText(inputs.clock));
    BannerLine(
        out, "Time",
        ToFileText(FormatTimeOfDay(inputs.regional, inputs.clock.tm_hour, inputs.clock.tm_min, inputs.clock.tm_sec)));
    BannerLine(out, "File In", ToFileText(inputs.designInfoPath));
    BannerLine(out, "File Out", ToFileText(inputs.outputPath));
    BannerLine(out, "Format", "AUTO INSERTION FILE - " + originText);
    BannerLine(out, "", "");
    out.Line("%" + stars);
    out.EndLine();
    out.EndLine();

    out.Line("$FORMAT");
    out.At(5);
    out.Put("REFDES");
    out.At(21);
    out.Put(centroid ? "CENTX" : "PIN1X");
    out.At(36);
    out.Put(centroid ? "CENTY" : "PIN1Y");
    out.At(46);
    out.Put("ANGLE");
    out.At(67);
    out.Put("TYPE");
    out.At(94);
    out.Put("Pattern");
    out.EndLine();

    out.Line("$UNITS");
    out.At(10);
    out.Put(mils ? "MIL" : "MM");
    out.EndLine();

    // (min x, max y), then (max x, min y).
    out.Line("$BOARD-EXTENT");
    out.At(14);
    out.Field(length(inputs.extents.minCorner.x), kExtentWidth, Align::Right);
    out.At(26);
    out.Field(length(inputs.extents.maxCorner.y), kExtentWidth, Align::Right);
    out.At(38);
    out.Field(length(inputs.extents.maxCorner.x), kExtentWidth, Align::Right);
    out.At(50);
    out.Field(length(inputs.extents.minCorner.y), kExtentWidth, Align::Right);
    out.EndLine();

    out.Line("$BOARD-ORIGIN");
    out.At(14);
    out.Field("0", kExtentWidth, Align::Right);
    out.At(26);
    out.Field("0", kExtentWidth, Align::Right);
    out.EndLine();
    out.Line("$TARGET");

    const ComponentTable empty;
    const ComponentTable& table = inputs.table != nullptr ? *inputs.table : empty;
    out.Reserve(static_cast<std::size_t>(table.RowCount()) * 120 + 4096); // a row line is 117 bytes
    // The row lines in pieces of rows, built on the spare CPUs, each row's
    // section read from its flags there, and joined here section by section;
    // every row line starts and ends at column 1, so a piece is the same text
    // wherever it is built. Progress is asked on this thread only, after the
    // same rows as one pass would.
    const int rows = table.RowCount() - 1;
    const std::size_t count = static_cast<std::size_t>((rows + kRowsPerPiece - 1) / kRowsPerPiece);
    std::vector<RowPiece> pieces(count);
    PieceBuilder builder(pieces, [&](std::size_t index) {
        const int first = static_cast<int>(index) * kRowsPerPiece + 1;
        const int last = std::min(first + kRowsPerPiece, table.RowCount());
        // Each section's rows counted first, so that its lines are written
        // into room made once rather than grown (and copied) as they come.
        std::array<std::uint8_t, kRowsPerPiece> sectionOf{};
        SectionTexts texts;
        for (int row = first; row < last; ++row) {
            const auto s = static_cast<std::size_t>(SectionOfRow(table, row, separator));
            sectionOf[static_cast<std::size_t>(row - first)] = static_cast<std::uint8_t>(s);
            ++texts.rows[s];
        }
        std::array<LineWriter, std::size(kSections)> lines;
        for (std::size_t s = 0; s < lines.size(); ++s) {
            lines[s].Reserve(static_cast<std::size_t>(texts.rows[s]) * (kRowLineLength + 2));
        }
        for (int row = first; row < last; ++row) {
            const std::size_t s = sectionOf[static_cast<std::size_t>(row - first)];
            if (RowLine(lines[s], table, row, !kSections[s].top, separator)) {
                ++texts.runOnRows;
            }
        }
        for (std::size_t s = 0; s < lines.size(); ++s) {
            texts.lines[s] = lines[s].Take();
        }
        return texts;
    });
    std::vector<SectionTexts> taken(count);
    std::array<int, std::size(kSections)> sectionRows{};
    int runOnRows = 0;
    for (std::size_t s = 0; s < std::size(kSections); ++s) {
        out.Line(kSections[s].keyword);
        for (std::size_t piece = 0; piece < count; ++piece) {
            if (s == 0) {
                taken[piece] = builder.Take(piece);
            }
            out.PutLines(taken[piece].lines[s]);
            sectionRows[s] += taken[piece].rows[s];
            runOnRows += s == 0 ? taken[piece].runOnRows : 0;
            const int done = static_cast<int>(piece + 1) * kRowsPerPiece;
            const bool full = done % kRowsPerProgress == 0 && done < table.RowCount();
            if (full && inputs.progress && !inputs.progress()) {
                return std::nullopt;
            }
        }
    }
    out.Line("$END");
    if (inputs.sectionCounts != nullptr) {
        *inputs.sectionCounts = {sectionRows[0], sectionRows[1], sectionRows[2], sectionRows[3], runOnRows};
    }
    return out.Take();
}

} // namespace

std::string BuildInsertionFile(const InsertionFileInputs& inputs)
{
    InsertionFileInputs whole = inputs;
    whole.progress = {};
    return *Build(whole);
}

std::optional<std::string> BuildInsertionFileWithProgress(const InsertionFileInputs& inputs) { return Build(inputs); }

WriteOutcome WriteInsertionFile(const InsertionFileInputs& inputs)
{
    const std::optional<std::string> bytes = Build(inputs);
    if (!bytes) {
        return {false, "Cannot write " + inputs.outputPath + ": the write was abandoned", true};
    }
    return WriteFileAtomically(inputs.outputPath, *bytes, inputs.progress);
}

std::string SavedStatusText(std::string_view outputPath)
{
    std::string path(outputPath);
#ifdef _WIN32
    for (char& c : path) {
        c = AsciiLower(c);
    }
#endif
    return "File saved as " + path;
}

} // namespace tavrel
