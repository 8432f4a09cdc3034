#pragma once
// Position files and machine work files as data: a FormatDescription says what
// a reader expects (columns, separator and quoting, units and decimals, side
// words, origin, the rotation rule of each side, which parts, one file or one
// per side), and BuildExport turns a run's rows into the file's bytes from it.
// The built-in formats are rows of one table (export_format.cpp); a user's own
// come from a format file (format_file.h) in the same terms.

#include "output/placement_rows.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

enum class RowField {
    Ref,
    Value,
    Package,
    X,
    Y,
    Rotation,
    Side,  // the side words
    Mount, // the SMT / through-hole words
    Skip,  // the skip words: the second one for a fiducial (FID...)
    Fixed, // the column's own text in every row
};

struct FormatColumn {
    RowField field = RowField::Fixed;
    std::string header;
    std::string fixed;         // Fixed: the text of every row
    int width = 0;             // aligned layout: the least width in characters
    bool rightAligned = false; // aligned layout
};

enum class LengthUnit {
    Millimetres,
    Mils,
    RunUnits, // as the CSV position file writes them: the run's --units, mm with 5 decimals, mil with 4
};

enum class TextRule {
    QuoteWhenNeeded,  // a field holding the separator, '"', CR or LF in quotes, inner quotes doubled
    QuoteDesignTexts, // designator, value and package always quoted, as the CSV position file does
    Replace,          // TAB, CR, LF become a space; the separator becomes `replacement`
    Underscore,       // every white-space character becomes '_' (readers that split on white space)
};

enum class TextEncoding {
    Utf8,
    Utf8Bom,
    Ascii, // printable ASCII only: µ/μ become "u", Ω "Ohm", ° "deg", anything else '?'
};

enum class FormatOrigin { RunFrame, BoardLowerLeft };

enum class BottomX {
    Kept,
    Negated,  // -x
    Mirrored, // minx + maxx - x: the board turned over about its vertical centre line
};

enum class AngleRange { AsRecorded, From0To360, Minus180To180 };

// The angle written for a side: range(sign * angle + offset).
struct AngleRule {
    int sign = 1;
    std::int32_t offsetTenths = 0;
};

enum class SectionsWriter {
    Columns, // a line per row under one header line
    Dpv,     // the feeder, component and calibration tables of that machine
};

struct FormatDescription {
    std::string name;
    std::string description; // one line, for --list-formats and the window
    std::string fileSuffix;  // the window's file name after the board's: "-jlcpcb.csv", ".pos"
    std::string separator = ",";
    bool aligned = false; // columns padded to their widths; `separator` goes between them
    TextRule text = TextRule::QuoteWhenNeeded;
    char replacement = ';';
    TextEncoding encoding = TextEncoding::Utf8;
    std::string lineEnd = "\r\n";
    LengthUnit units = LengthUnit::Millimetres;
    int lengthDecimals = 4;
    std::string lengthSuffix; // after every length ("mm")
    int angleDecimals = 2;
    FormatOrigin origin = FormatOrigin::RunFrame;
    BottomX bottomX = BottomX::Kept;
    AngleRange range = AngleRange::From0To360;
    AngleRule topAngle;
    AngleRule bottomAngle;
    std::string topWord = "top";
    std::string bottomWord = "bottom";
    std::string smtWord = "smt";
    std::string throughWord = "th";
    std::string keptWord = "0";
    std::string skippedWord = "1";
    bool smtOnly = false;
    bool perSide = false;
    bool header = true;
    std::vector<std::string> preamble;    // before the header; {created} {program} {side} {board} filled in
    std::vector<std::string> afterHeader; // between the header and the first row
    std::vector<std::string> footer;
    std::vector<FormatColumn> columns;
    SectionsWriter writer = SectionsWriter::Columns;
    // The machine steps a panel's copies itself: the file lists the board once
    // with the array (unless --panel-expand) and carries the panel's marks.
    bool holdsArray = false;
};

// The eight formats Tavrel knows, in the order --list-formats prints them.
std::span<const FormatDescription> BuiltInFormats();

// What a file's texts may take from outside the rows.
struct ExportContext {
    std::tm localTime{};        // when the files are made
    int utcOffsetMinutes = 0;   // of that local time
    std::string program;        // "Tavrel version 1.0.5"
    std::string designFileName; // the design's file name without folders
};

struct ExportFile {
    std::string path;
    std::string bytes;
};

struct ExportResult {
    std::vector<ExportFile> files;
    std::vector<std::string> sidesWithoutRows; // a per-side format's sides that got no file ("bottom")
    int throughHoleLeftOut = 0;                // SMT-only formats: the through-hole parts not listed
};

// FILE with "-top" / "-bottom" before the file name's last dot (a dot that
// begins the name does not count; no dot: appended): out/board.pos -> out/board-top.pos.
std::string SideFilePath(std::string_view path, bool bottom);

// The file names a format writes for FILE: FILE itself, or its two side files.
std::vector<std::string> ExportPaths(const FormatDescription& format, std::string_view path);

// The files of one format for `path` (both sides in one file, or one per side
// that has rows).
ExportResult BuildExport(const FormatDescription& format, const PlacementRows& rows, const ExportContext& context,
                         std::string_view path);

// The pieces the writers share, for the Dpv writer and the tests' readers.
std::string FormatLength(const FormatDescription& format, std::int64_t units, UnitsOption runUnits);
// A row's angle: its tenths, or its corrected angle in millionths of a degree
// where a correction set one.
std::string FormatAngle(const FormatDescription& format, std::int32_t tenths, bool bottom,
                        std::optional<std::int64_t> angleMicro = {});
std::string FormatText(const FormatDescription& format, std::string_view text, bool designText);
// The same for many texts of one format: the rule prepared once.
class FormatTexts {
public:
    explicit FormatTexts(const FormatDescription& format);
    void Append(std::string& out, std::string_view text, bool designText) const;
    std::string operator()(std::string_view text, bool designText) const
    {
        std::string out;
        Append(out, text, designText);
        return out;
    }

private:
    const FormatDescription& m_format;
    std::array<bool, 256> m_care{}; // the bytes a text must not carry as they are
};
// A row's X and Y in the format's frame (database units).
DbPoint FormatPosition(const FormatDescription& format, const PlacementRow& row, const BoardExtents& extents);
bool IsFiducial(std::string_view ref);

} // namespace tavrel
