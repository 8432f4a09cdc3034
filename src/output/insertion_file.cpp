#include "output/insertion_file.h"

#include "base/text_helpers.h"
#include "base/split_work.h"
#include "table/component_table.h"
#include "output/coord_text.h"
#include "output/file_text.h"
#include "output/number_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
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

// A row line's fields, in the order of the line, each named by its place in
// kRowFields: where it starts, its width and its side, and the column of its
// heading in the $FORMAT line.
enum RowFieldName : std::size_t { kRefDesField, kXField, kYField, kAngleField, kTypeField, kPatternField };
struct RowField {
    int column;
    int width;
    Align align;
    int headingColumn;
};
constexpr RowField kRowFields[] = {
    {1, kRefDesWidth, Align::Left, 5},        {12, kCoordinateWidth, Align::Right, 21},
    {27, kCoordinateWidth, Align::Right, 36}, {42, kRotationWidth, Align::Right, 46},
    {54, kNameWidth, Align::Left, 67},        {86, kNameWidth, Align::Left, 94},
};
constexpr std::size_t kRowFieldCount = std::size(kRowFields);
// Where the last field ends: the length of a row line whose fields all fit.
constexpr int kRowLineLength = kRowFields[kRowFieldCount - 1].column - 1 + kRowFields[kRowFieldCount - 1].width;
static_assert(
    [] {
        for (std::size_t i = 0; i + 1 < kRowFieldCount; ++i) {
            if (kRowFields[i].column + kRowFields[i].width > kRowFields[i + 1].column) {
                return false;
            }
        }
        return true;
    }(),
    "fields that fit their width never reach the next field's column");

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
    std::string_view texts[kRowFieldCount];
    texts[kRefDesField] = cell(ComponentColumn::RefDes);
    texts[kXField] = negated ? std::string_view(*negated) : cell(ComponentColumn::X);
    texts[kYField] = cell(ComponentColumn::Y);
    texts[kAngleField] = cell(ComponentColumn::Rotation);
    texts[kTypeField] = cell(ComponentColumn::Type);
    texts[kPatternField] = cell(ComponentColumn::Pattern);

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

// Rows [first, last) of the table as lines, each in its section's text.
SectionTexts RowPieceTexts(const ComponentTable& table, int first, int last, char separator)
{
    // Each section's rows counted first, so that its lines are written into
    // room made once rather than grown (and copied) as they come.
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
}

// The four sections, each its keyword and its rows' lines, with the rows
// written to each and those that ran on in `counts`; false when progress
// answers false. The
// lines are made in pieces of rows on the spare CPUs, each row's section read
// from its flags there, and joined here section by section; every row line
// starts and ends at column 1, so a piece is the same text wherever it is
// made. Progress is asked on this thread only, after the same rows as one
// pass would.
bool RowSections(LineWriter& out, const ComponentTable& table, char separator, const WriteProgress& progress,
                 SectionCounts& counts)
{
    std::array<int, std::size(kSections)> sectionRows{};
    int runOnRows = 0;
    const int rows = table.RowCount() - 1;
    const std::size_t count = static_cast<std::size_t>((rows + kRowsPerPiece - 1) / kRowsPerPiece);
    std::vector<SectionTexts> pieces(count);
    // A thread for every two pieces at most: fewer rows are made faster here.
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(WorkThreads(), count / 2 + 1));
    bool abandoned = false;
    SplitWork(
        threads, count,
        [&](std::size_t piece, std::size_t) {
            const int first = static_cast<int>(piece) * kRowsPerPiece + 1;
            pieces[piece] = RowPieceTexts(table, first, std::min(first + kRowsPerPiece, table.RowCount()), separator);
        },
        [&](SplitJob& job) {
            for (std::size_t s = 0; s < std::size(kSections); ++s) {
                out.Line(kSections[s].keyword);
                for (std::size_t piece = 0; piece < count; ++piece) {
                    if (s == 0 && !job.WaitForPiece(piece)) {
                        return; // a piece failed: SplitWork throws its exception
                    }
                    out.PutLines(pieces[piece].lines[s]);
                    sectionRows[s] += pieces[piece].rows[s];
                    runOnRows += s == 0 ? pieces[piece].runOnRows : 0;
                    const int done = static_cast<int>(piece + 1) * kRowsPerPiece;
                    const bool full = done % kRowsPerProgress == 0 && done < table.RowCount();
                    if (full && progress && !progress()) {
                        job.Stop();
                        abandoned = true;
                        return;
                    }
                }
            }
        });
    counts = {sectionRows[0], sectionRows[1], sectionRows[2], sectionRows[3], runOnRows};
    return !abandoned;
}

// The banner: the program, the date and time, the files and the origin.
void Banner(LineWriter& out, const InsertionFileInputs& inputs)
{
    const std::string originText = inputs.options.grid == GridOption::Relative ? "Relative Origin" : "Absolute Origin";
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
}

// The $FORMAT line: each row field's heading at its heading column.
void FormatLine(LineWriter& out, bool centroid)
{
    std::string_view headings[kRowFieldCount];
    headings[kRefDesField] = "REFDES";
    headings[kXField] = centroid ? "CENTX" : "PIN1X";
    headings[kYField] = centroid ? "CENTY" : "PIN1Y";
    headings[kAngleField] = "ANGLE";
    headings[kTypeField] = "TYPE";
    headings[kPatternField] = "Pattern";
    out.Line("$FORMAT");
    for (std::size_t i = 0; i < kRowFieldCount; ++i) {
        out.At(kRowFields[i].headingColumn);
        out.Put(headings[i]);
    }
    out.EndLine();
}

// A line of a keyword and its values, each right-aligned in an extent field
// from column 14 on, 12 apart.
void ExtentLine(LineWriter& out, std::string_view keyword, std::initializer_list<std::string> values)
{
    out.Line(keyword);
    int column = 14;
    for (const std::string& value : values) {
        out.At(column);
        out.Field(value, kExtentWidth, Align::Right);
        column += 12;
    }
    out.EndLine();
}

// The file's bytes, or nothing when inputs.progress answers false.
std::optional<std::string> Build(const InsertionFileInputs& inputs)
{
    const char separator = inputs.regional.decimalSeparator;
    const bool mils = inputs.options.units == UnitsOption::Mils;
    const auto length = [&](std::int32_t value) {
        return mils ? DbToMils(value, separator) : DbToMm(value, separator);
    };
    const ComponentTable empty;
    const ComponentTable& table = inputs.table != nullptr ? *inputs.table : empty;

    LineWriter out;
    out.Reserve(static_cast<std::size_t>(table.RowCount()) * 120 + 4096); // a row line is 117 bytes
    Banner(out, inputs);
    FormatLine(out, inputs.options.origin == OriginOption::Centroid);
    out.Line("$UNITS");
    out.At(10);
    out.Put(mils ? "MIL" : "MM");
    out.EndLine();
    // (min x, max y), then (max x, min y).
    ExtentLine(out, "$BOARD-EXTENT",
               {length(inputs.extents.minCorner.x), length(inputs.extents.maxCorner.y),
                length(inputs.extents.maxCorner.x), length(inputs.extents.minCorner.y)});
    ExtentLine(out, "$BOARD-ORIGIN", {"0", "0"});
    out.Line("$TARGET");

    SectionCounts counts;
    if (!RowSections(out, table, separator, inputs.progress, counts)) {
        return std::nullopt;
    }
    out.Line("$END");
    if (inputs.sectionCounts != nullptr) {
        *inputs.sectionCounts = counts;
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
