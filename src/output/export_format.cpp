#include "output/export_format.h"

#include "output/export_dpv.h"
#include "base/text_helpers.h"

#include <algorithm>
#include <cstdio>

namespace tavrel {
namespace {

using enum RowField;

FormatColumn Col(RowField field, std::string header, int width = 0, bool right = false)
{
    return {field, std::move(header), {}, width, right};
}

FormatColumn FixedCol(std::string header, std::string text)
{
    return {Fixed, std::move(header), std::move(text), 0, false};
}

constexpr std::string_view kYy1Blank = ",,,,,,,,,,,,,";

std::vector<FormatDescription> MakeBuiltIns()
{
    std::vector<FormatDescription> formats;

    FormatDescription pos;
    pos.name = "kicad-pos";
    pos.description = "KiCad's ASCII position file, a file per side (OpenPnP and LitePlacer read it)";
    pos.fileSuffix = ".pos";
    pos.separator = "  ";
    pos.aligned = true;
    pos.text = TextRule::Underscore;
    pos.lineEnd = "\n";
    pos.lengthDecimals = 4;
    pos.angleDecimals = 4;
    pos.bottomX = BottomX::Negated;
    pos.range = AngleRange::Minus180To180;
    pos.perSide = true;
    pos.preamble = {"### Footprint positions - created on {created} ###", "### Printed by {program}",
                    "## Unit = mm, Angle = deg.", "## Side : {side}"};
    pos.footer = {"## End"};
    pos.columns = {Col(Ref, "# Ref", 8),    Col(Value, "Val", 8),    Col(Package, "Package", 16),
                   Col(X, "PosX", 9, true), Col(Y, "PosY", 9, true), Col(Rotation, "Rot", 8, true),
                   Col(Side, "Side")};
    formats.push_back(pos);

    FormatDescription csv;
    csv.name = "kicad-csv";
    csv.description = "KiCad's CSV position file, as --csv writes it";
    csv.fileSuffix = ".csv";
    csv.text = TextRule::QuoteDesignTexts;
    csv.lineEnd = "\n";
    csv.units = LengthUnit::RunUnits;
    csv.angleDecimals = 4;
    csv.range = AngleRange::AsRecorded;
    csv.columns = {Col(Ref, "Ref"), Col(Value, "Val"),    Col(Package, "Package"), Col(X, "PosX"),
                   Col(Y, "PosY"),  Col(Rotation, "Rot"), Col(Side, "Side")};
    formats.push_back(csv);

    FormatDescription jlc;
    jlc.name = "jlcpcb";
    jlc.description = "JLCPCB component placement list (CPL)";
    jlc.fileSuffix = "-jlcpcb.csv";
    jlc.bottomAngle = {-1, 1800};
    jlc.topWord = "Top";
    jlc.bottomWord = "Bottom";
    jlc.columns = {Col(Ref, "Designator"), Col(Value, "Val"),         Col(Package, "Package"), Col(X, "Mid X"),
                   Col(Y, "Mid Y"),        Col(Rotation, "Rotation"), Col(Side, "Layer")};
    formats.push_back(jlc);

    FormatDescription pcbway;
    pcbway.name = "pcbway";
    pcbway.description = "PCBWay position file";
    pcbway.fileSuffix = "-pcbway.csv";
    pcbway.encoding = TextEncoding::Utf8Bom;
    pcbway.smtWord = "smt";
    pcbway.throughWord = "tht";
    pcbway.columns = {Col(X, "pos_x"),         Col(Y, "pos_y"),           Col(Rotation, "rotation"),
                      Col(Side, "side"),       Col(Ref, "designator"),    FixedCol("mpn", ""),
                      FixedCol("pack", ""),    Col(Package, "footprint"), Col(Value, "value"),
                      Col(Mount, "mount_type")};
    formats.push_back(pcbway);

    FormatDescription neoden;
    neoden.name = "neoden4";
    neoden.description = "Neoden 4 / 3V machine file (SMT parts)";
    neoden.fileSuffix = "-neoden4.csv";
    neoden.text = TextRule::Replace;
    neoden.encoding = TextEncoding::Ascii;
    neoden.lengthDecimals = 2;
    neoden.lengthSuffix = "mm";
    neoden.bottomX = BottomX::Negated;
    neoden.range = AngleRange::Minus180To180;
    neoden.bottomAngle = {-1, 1800};
    neoden.topWord = "T";
    neoden.bottomWord = "B";
    neoden.smtOnly = true;
    neoden.afterHeader = {",,,,,,"};
    neoden.columns = {Col(Ref, "Designator"), Col(Package, "Footprint"), Col(X, "Mid X"),      Col(Y, "Mid Y"),
                      Col(Side, "Layer"),     Col(Rotation, "Rotation"), Col(Value, "Comment")};
    formats.push_back(neoden);

    FormatDescription yy1;
    yy1.name = "yy1";
    yy1.description = "Neoden YY1 work file, a file per side (SMT parts)";
    yy1.fileSuffix = "-yy1.csv";
    yy1.text = TextRule::Replace;
    yy1.encoding = TextEncoding::Ascii;
    yy1.lengthDecimals = 2;
    yy1.origin = FormatOrigin::BoardLowerLeft;
    yy1.bottomX = BottomX::Mirrored;
    yy1.bottomAngle = {-1, 1800};
    yy1.smtOnly = true;
    yy1.perSide = true;
    const std::string blank(kYy1Blank);
    yy1.preamble = {"NEODEN,YY1,P&P FILE,,,,,,,,,,,",
                    blank,
                    "PanelizedPCB,UnitLength,0,UnitWidth,0,Rows,1,Columns,1,",
                    blank,
                    "Fiducial,1-X,0.00,1-Y,0.00,OverallOffsetX,0,OverallOffsetY,0,",
                    blank,
                    "NozzleChange,OFF,BeforeComponent,1,Head1,Drop,Station2,PickUp,Station1,",
                    "NozzleChange,OFF,BeforeComponent,2,Head2,Drop,Station3,PickUp,Station2,",
                    "NozzleChange,OFF,BeforeComponent,1,Head1,Drop,Station1,PickUp,Station1,",
                    "NozzleChange,OFF,BeforeComponent,1,Head1,Drop,Station1,PickUp,Station1,",
                    blank};
    yy1.columns = {Col(Ref, "Designator"),
                   Col(Value, "Comment"),
                   Col(Package, "Footprint"),
                   Col(X, "Mid X(mm)"),
                   Col(Y, "Mid Y(mm) "),
                   Col(Rotation, "Rotation"),
                   FixedCol("Head ", "0"),
                   FixedCol("FeederNo", "1"),
                   FixedCol("Mount Speed(%)", "100"),
                   FixedCol("Pick Height(mm)", "0.0"),
                   FixedCol("Place Height(mm)", "0.0"),
                   FixedCol("Mode", "1"),
                   Col(Skip, "Skip")};
    formats.push_back(yy1);

    FormatDescription xyrs;
    xyrs.name = "macrofab";
    xyrs.description = "MacroFab XYRS, tab-separated, mils from the board's lower-left corner";
    xyrs.fileSuffix = ".xyrs";
    xyrs.separator = "\t";
    xyrs.text = TextRule::Replace;
    xyrs.replacement = ' ';
    xyrs.lineEnd = "\n";
    xyrs.units = LengthUnit::Mils;
    xyrs.lengthDecimals = 2;
    xyrs.origin = FormatOrigin::BoardLowerLeft;
    xyrs.topAngle = {-1, 0};
    xyrs.bottomAngle = {-1, 0};
    xyrs.topWord = "1";
    xyrs.bottomWord = "2";
    xyrs.smtWord = "1";
    xyrs.throughWord = "2";
    xyrs.columns = {Col(Ref, "#Designator"),
                    Col(X, "X-Loc"),
                    Col(Y, "Y-Loc"),
                    Col(Rotation, "Rotation"),
                    Col(Side, "Side"),
                    Col(Mount, "Type"),
                    FixedCol("X-Size", "0.00"),
                    FixedCol("Y-Size", "0.00"),
                    Col(Value, "Value"),
                    Col(Package, "Footprint"),
                    FixedCol("Populate", "1")};
    formats.push_back(xyrs);

    FormatDescription dpv;
    dpv.name = "dpv";
    dpv.description = "Charmhigh CHM-T36VA / T48VA work file, a file per side (SMT parts)";
    dpv.fileSuffix = ".dpv";
    dpv.text = TextRule::Replace;
    dpv.encoding = TextEncoding::Ascii;
    dpv.lengthDecimals = 2;
    dpv.bottomX = BottomX::Mirrored;
    dpv.range = AngleRange::Minus180To180;
    dpv.topAngle = {1, -900};
    dpv.bottomAngle = {-1, 900};
    dpv.smtOnly = true;
    dpv.perSide = true;
    dpv.writer = SectionsWriter::Dpv;
    formats.push_back(dpv);

    return formats;
}

std::int64_t Power10(int n)
{
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

// numerator / denominator rounded to the nearest integer, halves away from zero.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    const bool negative = numerator < 0;
    const std::int64_t magnitude = negative ? -numerator : numerator;
    const std::int64_t q = (2 * magnitude + denominator) / (2 * denominator);
    return negative ? -q : q;
}

// scaled / 10^decimals with its point; a zero has no sign.
std::string ScaledText(std::int64_t scaled, int decimals)
{
    const bool negative = scaled < 0;
    std::string digits = std::to_string(negative ? -scaled : scaled);
    if (decimals > 0) {
        if (digits.size() <= static_cast<std::size_t>(decimals)) {
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    if (negative) {
        digits.insert(0, 1, '-');
    }
    return digits;
}

constexpr std::int64_t kUnitsPerMm = 100000;
constexpr std::int64_t kUnitsPerMil = 2540;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Printable ASCII only, with the few signs that part values carry spelled out.
std::string AsciiText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' '
                                                              : (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?'));
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (sequence == "\u00B5" || sequence == "\u03BC") {
            out.push_back('u');
        } else if (sequence == "\u03A9" || sequence == "\u2126") {
            out += "Ohm";
        } else if (sequence == "\u00B0") {
            out += "deg";
        } else {
            out.push_back('?');
        }
        i += length;
    }
    return out;
}

std::size_t CharacterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string TwoDigits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string CreatedText(const ExportContext& context)
{
    const std::tm& t = context.localTime;
    const int zone = context.utcOffsetMinutes;
    const int zoneMagnitude = zone < 0 ? -zone : zone;
    return std::to_string(t.tm_year + 1900) + '-' + TwoDigits(t.tm_mon + 1) + '-' + TwoDigits(t.tm_mday) + 'T' +
           TwoDigits(t.tm_hour) + ':' + TwoDigits(t.tm_min) + ':' + TwoDigits(t.tm_sec) + (zone < 0 ? '-' : '+') +
           TwoDigits(zoneMagnitude / 60) + TwoDigits(zoneMagnitude % 60);
}

std::string FileNameOf(std::string_view path)
{
    const std::size_t separator = path.find_last_of("\\/");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// A text filled into a preamble line: in the file's encoding, on one line.
std::string LineText(const FormatDescription& format, std::string_view text)
{
    std::string out = format.encoding == TextEncoding::Ascii ? AsciiText(text) : std::string(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

std::string Filled(std::string_view line, const FormatDescription& format, const ExportContext& context,
                   std::string_view side, std::string_view path)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '{') {
            const std::size_t close = line.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view key = line.substr(i + 1, close - i - 1);
                bool known = true;
                if (key == "created") {
                    out += CreatedText(context);
                } else if (key == "program") {
                    out += LineText(format, context.program);
                } else if (key == "side") {
                    out += side;
                } else if (key == "board") {
                    out += LineText(format, context.designFileName);
                } else if (key == "file") {
                    out += LineText(format, FileNameOf(path));
                } else {
                    known = false;
                }
                if (known) {
                    i = close;
                    continue;
                }
            }
        }
        out.push_back(line[i]);
    }
    return out;
}

std::string Cell(const FormatDescription& format, const FormatColumn& column, const PlacementRow& row,
                 const DbPoint& position, UnitsOption runUnits)
{
    switch (column.field) {
    case Ref: return FormatText(format, row.ref, true);
    case Value: return FormatText(format, row.value, true);
    case Package: return FormatText(format, row.package, true);
    case X: return FormatLength(format, position.x, runUnits);
    case Y: return FormatLength(format, position.y, runUnits);
    case Rotation: return FormatAngle(format, row.rotationTenths, row.bottom);
    case Side: return row.bottom ? format.bottomWord : format.topWord;
    case Mount: return row.smt ? format.smtWord : format.throughWord;
    case Skip: return IsFiducial(row.ref) ? format.skippedWord : format.keptWord;
    case Fixed: return column.fixed;
    }
    return {};
}

// The header and the rows of a column format, one file's worth.
std::string ColumnsFile(const FormatDescription& format, std::span<const PlacementRow* const> rows,
                        const PlacementRows& all, const ExportContext& context, std::string_view side,
                        std::string_view path)
{
    const std::size_t columnCount = format.columns.size();
    std::vector<std::string> cells;
    cells.reserve(rows.size() * columnCount);
    for (const PlacementRow* row : rows) {
        const DbPoint position = FormatPosition(format, *row, all.extents);
        for (const FormatColumn& column : format.columns) {
            cells.push_back(Cell(format, column, *row, position, all.units));
        }
    }

    std::vector<std::size_t> widths(columnCount, 0);
    if (format.aligned) {
        for (std::size_t c = 0; c < columnCount; ++c) {
            const FormatColumn& column = format.columns[c];
            widths[c] = std::max<std::size_t>(static_cast<std::size_t>(std::max(column.width, 0)),
                                              format.header ? CharacterCount(column.header) : 0);
            if (!column.rightAligned) {
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    widths[c] = std::max(widths[c], CharacterCount(cells[r * columnCount + c]));
                }
            }
        }
    }

    std::string file;
    file.reserve(rows.size() * (columnCount * 10 + 8) + 256);
    if (format.encoding == TextEncoding::Utf8Bom) {
        file += "\xEF\xBB\xBF";
    }
    const auto appendLine = [&](const auto& cellOf) {
        const std::size_t start = file.size();
        for (std::size_t c = 0; c < columnCount; ++c) {
            if (c > 0) {
                file += format.separator;
            }
            const std::string_view text = cellOf(c);
            if (!format.aligned) {
                file += text;
                continue;
            }
            const std::size_t count = CharacterCount(text);
            const std::size_t pad = widths[c] > count ? widths[c] - count : 0;
            if (format.columns[c].rightAligned) {
                file.append(pad, ' ');
                file += text;
            } else {
                file += text;
                if (c + 1 < columnCount) {
                    file.append(pad, ' ');
                }
            }
        }
        if (format.aligned) {
            while (file.size() > start && file.back() == ' ') {
                file.pop_back();
            }
        }
        file += format.lineEnd;
    };
    for (const std::string& line : format.preamble) {
        file += Filled(line, format, context, side, path);
        file += format.lineEnd;
    }
    if (format.header) {
        appendLine([&](std::size_t c) -> std::string_view { return format.columns[c].header; });
    }
    for (const std::string& line : format.afterHeader) {
        file += Filled(line, format, context, side, path);
        file += format.lineEnd;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        appendLine([&](std::size_t c) -> std::string_view { return cells[r * columnCount + c]; });
    }
    for (const std::string& line : format.footer) {
        file += Filled(line, format, context, side, path);
        file += format.lineEnd;
    }
    return file;
}

} // namespace

std::span<const FormatDescription> BuiltInFormats()
{
    static const std::vector<FormatDescription> formats = MakeBuiltIns();
    return formats;
}

bool IsFiducial(std::string_view ref)
{
    return ref.size() >= 3 && AsciiUpper(ref[0]) == 'F' && AsciiUpper(ref[1]) == 'I' && AsciiUpper(ref[2]) == 'D';
}

std::string FormatLength(const FormatDescription& format, std::int64_t units, UnitsOption runUnits)
{
    LengthUnit unit = format.units;
    int decimals = format.lengthDecimals;
    if (unit == LengthUnit::RunUnits) {
        unit = runUnits == UnitsOption::Millimetres ? LengthUnit::Millimetres : LengthUnit::Mils;
        decimals = unit == LengthUnit::Millimetres ? 5 : 4;
    }
    const std::int64_t perUnit = unit == LengthUnit::Millimetres ? kUnitsPerMm : kUnitsPerMil;
    std::string text = ScaledText(RoundedQuotient(units * Power10(decimals), perUnit), decimals);
    text += format.lengthSuffix;
    return text;
}

std::string FormatAngle(const FormatDescription& format, std::int32_t tenths, bool bottom)
{
    const AngleRule& rule = bottom ? format.bottomAngle : format.topAngle;
    const std::int64_t angle = std::int64_t{rule.sign} * tenths + rule.offsetTenths;
    const int decimals = format.angleDecimals;
    // Rounded first: the range applies to the text (359.96 to one decimal is 0.0).
    const std::int64_t scaled = decimals >= 1 ? angle * Power10(decimals - 1) : RoundedQuotient(angle, 10);
    const std::int64_t full = 360 * Power10(decimals);
    std::int64_t ranged = scaled;
    if (format.range == AngleRange::From0To360) {
        ranged = ((scaled % full) + full) % full;
    } else if (format.range == AngleRange::Minus180To180) {
        ranged = ((scaled % full) + full) % full; // [0, 360)
        if (ranged > full / 2) {
            ranged -= full;
        }
    }
    return ScaledText(ranged, decimals);
}

std::string FormatText(const FormatDescription& format, std::string_view text, bool designText)
{
    std::string out = format.encoding == TextEncoding::Ascii ? AsciiText(text) : std::string(text);
    switch (format.text) {
    case TextRule::Underscore: std::replace_if(out.begin(), out.end(), IsWhiteSpace, '_'); return out;
    case TextRule::Replace:
        for (char& c : out) {
            if (c == '\t' || c == '\r' || c == '\n') {
                c = ' ';
            }
            if (format.separator.size() == 1 && c == format.separator[0]) {
                c = format.replacement;
            }
        }
        return out;
    case TextRule::QuoteDesignTexts:
    case TextRule::QuoteWhenNeeded: break;
    }
    const bool needed = out.find_first_of("\"\r\n") != std::string::npos ||
                        (!format.separator.empty() && out.find(format.separator) != std::string::npos);
    if (!needed && !(designText && format.text == TextRule::QuoteDesignTexts)) {
        return out;
    }
    std::string quoted;
    quoted.reserve(out.size() + 2);
    quoted.push_back('"');
    for (const char c : out) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

DbPoint FormatPosition(const FormatDescription& format, const PlacementRow& row, const BoardExtents& extents)
{
    const std::int64_t minX = std::min(extents.minCorner.x, extents.maxCorner.x);
    const std::int64_t maxX = std::max(extents.minCorner.x, extents.maxCorner.x);
    const std::int64_t minY = std::min(extents.minCorner.y, extents.maxCorner.y);
    const bool lowerLeft = format.origin == FormatOrigin::BoardLowerLeft;
    const std::int64_t originX = lowerLeft ? minX : 0;
    const std::int64_t originY = lowerLeft ? minY : 0;
    std::int64_t x = row.position.x;
    if (row.bottom) {
        switch (format.bottomX) {
        case BottomX::Kept: break;
        case BottomX::Negated: x = 2 * originX - x; break; // -(x - origin) once the origin is taken off
        case BottomX::Mirrored: x = minX + maxX - x; break;
        }
    }
    return {static_cast<std::int32_t>(x - originX), static_cast<std::int32_t>(std::int64_t{row.position.y} - originY)};
}

std::string SideFilePath(std::string_view path, bool bottom)
{
    const std::string_view tag = bottom ? "-bottom" : "-top";
    const std::size_t separator = path.find_last_of("\\/");
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t dot = path.rfind('.');
    std::string out(path);
    if (dot == std::string_view::npos || dot <= nameStart) {
        out += tag;
    } else {
        out.insert(dot, tag);
    }
    return out;
}

std::vector<std::string> ExportPaths(const FormatDescription& format, std::string_view path)
{
    if (!format.perSide) {
        return {std::string(path)};
    }
    return {SideFilePath(path, false), SideFilePath(path, true)};
}

ExportResult BuildExport(const FormatDescription& format, const PlacementRows& rows, const ExportContext& context,
                         std::string_view path)
{
    ExportResult result;
    std::vector<const PlacementRow*> sides[2];
    for (const PlacementRow& row : rows.rows) {
        if (format.smtOnly && !row.smt) {
            ++result.throughHoleLeftOut;
            continue;
        }
        sides[format.perSide && row.bottom ? 1 : 0].push_back(&row);
    }
    const auto build = [&](std::span<const PlacementRow* const> list, std::string_view side, const std::string& file) {
        if (format.writer == SectionsWriter::Dpv) {
            return BuildDpvFile(format, list, rows, context, FileNameOf(file));
        }
        return ColumnsFile(format, list, rows, context, side, file);
    };
    if (!format.perSide) {
        const std::string file(path);
        result.files.push_back({file, build(sides[0], format.topWord, file)});
        return result;
    }
    for (int side = 0; side < 2; ++side) {
        const bool bottom = side == 1;
        if (sides[side].empty()) {
            result.sidesWithoutRows.push_back(bottom ? "bottom" : "top");
            continue;
        }
        const std::string file = SideFilePath(path, bottom);
        result.files.push_back({file, build(sides[side], bottom ? format.bottomWord : format.topWord, file)});
    }
    return result;
}

} // namespace tavrel
