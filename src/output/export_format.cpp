/*
 * Turns placement rows into the text of a chosen export format, where a FormatDescription says how
 * the file looks. BuildExport sorts the rows into sides, drops those the format does not take, and
 * hands each list to ColumnsFile or BuildDpvFile. Both writers bring coordinates through
 * FormatPosition and then use the same length, angle and text writers, so a rule changed there
 * changes every format that uses it. The writers append to a string they are given; FormatLength,
 * FormatAngle and FormatText wrap them for callers that want a string of their own.
 */
#include "output/export_format.h"

#include "output/csv_file.h"
#include "output/export_dpv.h"
#include "base/text_helpers.h"

#include <algorithm>
#include <optional>
#include <array>
#include <cstdio>
#include <iterator>

namespace tavrel {
namespace {

using enum RowField;

// The width is a minimum and is read only when the format is aligned; ColumnsFile widens a
// left-aligned column to its longest cell.
FormatColumn Col(RowField field, std::string header, int width = 0, bool right = false)
{
    return {field, std::move(header), {}, width, right};
}

// The text is the same in every row and is written as it stands, without the format's text rule,
// so it must not hold the separator. An empty text still keeps the column's place.
FormatColumn FixedCol(std::string header, std::string text)
{
    return {Fixed, std::move(header), std::move(text), 0, false};
}

constexpr std::string_view kYy1Blank = ",,,,,,,,,,,,,";

// A field that is not set here keeps the default of FormatDescription, so changing a default there
// changes each format below that relies on it. The order of the push_back calls is the order in
// which BuiltInFormats lists the formats.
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
    // The names in braces are replaced by Filled when the file is written, once for each side's
    // file.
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
    // With RunUnits the number of decimals follows the unit, five for millimetres and four for
    // mils, and AppendLength does not read lengthDecimals.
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
    // Sign and offset in tenths of a degree: a bottom part recorded at 30.0 degrees is written as
    // 1800 - 300 = 1500 tenths, or 150 degrees.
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
    // A line of empty fields that stands between the column headings and the first part.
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
    // Together with the lower-left origin this measures a bottom part from the board's right edge.
    // On a board from x 1000 to 9000 a part at 3000 mirrors to 7000 and, less the origin, gives
    // 6000, which is 9000 - 3000.
    yy1.bottomX = BottomX::Mirrored;
    yy1.bottomAngle = {-1, 1800};
    yy1.smtOnly = true;
    yy1.perSide = true;
    yy1.holdsArray = true;
    const std::string blank(kYy1Blank);
    yy1.preamble = {"NEODEN,YY1,P&P FILE,,,,,,,,,,,",
                    blank,
                    "PanelizedPCB,UnitLength,{unitLength},UnitWidth,{unitWidth},Rows,{rows},Columns,{columns},",
                    blank,
                    "Fiducial,1-X,{mark1x},1-Y,{mark1y},OverallOffsetX,0,OverallOffsetY,0,",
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
    // Both sides turn the other way round: 90.0 degrees becomes -90.0 before the format's range is
    // applied.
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
    // Top angles lose a quarter turn and bottom ones are taken from a quarter turn, so a part
    // recorded at 90 degrees comes out as 0 on either side. One recorded at 0 comes out as -90 on
    // the top and 90 on the bottom.
    dpv.topAngle = {1, -900};
    dpv.bottomAngle = {-1, 900};
    dpv.smtOnly = true;
    dpv.perSide = true;
    // BuildExport sends this format to BuildDpvFile, so it needs no columns; the length, angle,
    // position and text rules set here still apply there.
    dpv.writer = SectionsWriter::Dpv;
    dpv.holdsArray = true;
    formats.push_back(dpv);

    return formats;
}

// n must be from 0 to 7, the indexes of the table; nothing checks it. The decimals of lengths and
// angles in a description are therefore bound to that range.
std::int64_t Power10(int n)
{
    static constexpr std::int64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    return kPowers[n];
}

// numerator / denominator rounded to the nearest integer, halves away from zero.
inline std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    const bool negative = numerator < 0;
    const std::int64_t magnitude = negative ? -numerator : numerator;
    // Equals magnitude / denominator plus a half, rounded down, with everything doubled so that an
    // odd denominator needs no fraction. For -25 by 10 it is (50 + 10) / 20 = 3, given back as -3.
    // The denominator must be positive.
    const std::int64_t q = (2 * magnitude + denominator) / (2 * denominator);
    return negative ? -q : q;
}

// The same by a constant, which the compiler turns into a multiplication.
template <std::int64_t denominator>
std::int64_t RoundedQuotientBy(std::int64_t numerator)
{
    return RoundedQuotient(numerator, denominator);
}

// scaled / 10^decimals with its point, appended; a zero has no sign. Built
// from the end in a buffer of its own and appended once: this is the writers'
// busiest step.
void AppendScaled(std::string& out, std::int64_t scaled, int decimals)
{
    char text[32];
    char* end = text + sizeof text;
    char* p = end;
    // The subtraction is done unsigned, so even the lowest 64-bit value gets its right magnitude.
    // Its 19 digits with a point and a sign fit the buffer easily.
    std::uint64_t magnitude = scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0) {
        *--p = '.';
    }
    // Runs at least once, so a digit always stands before the point: -5 with two decimals is built
    // backwards as 05, the point, 0 and the sign, giving -0.05.
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (scaled < 0) {
        *--p = '-';
    }
    out.append(p, static_cast<std::size_t>(end - p));
}

constexpr std::int64_t kUnitsPerMm = 100000;
constexpr std::int64_t kUnitsPerMil = 2540;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The white space beyond ASCII (Unicode's White_Space): a reader that splits on
// every white-space character splits a field at a no-break space too.
bool IsWideWhiteSpace(std::string_view sequence)
{
    static constexpr std::string_view kSpaces[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                                   "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                                                   "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    return std::find(std::begin(kSpaces), std::end(kSpaces), sequence) != std::end(kSpaces);
}

// Every white-space character of a UTF-8 text as '_'.
void AppendUnderscored(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        // A length of 0 is handled like a single byte; without that the loop would never move past
        // a byte that starts no sequence.
        if (length <= 1) {
            out.push_back(IsWhiteSpace(text[i]) ? '_' : text[i]);
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (IsWideWhiteSpace(sequence)) {
            out.push_back('_');
        } else {
            out += sequence;
        }
        i += length;
    }
}

// Each place in text, from `from` on, where the separator stands, as `by`.
void ReplaceSeparator(std::string& text, std::size_t from, std::string_view separator, char by)
{
    // An empty separator would be found at every position, and each replacement would lengthen the
    // text by one, so the search would never end.
    if (separator.empty()) {
        return;
    }
    // The search resumes behind the character just written, so it ends even if that character is
    // the separator itself. With a separator of two bars, a||b becomes a_b.
    for (std::size_t at = text.find(separator, from); at != std::string::npos; at = text.find(separator, at + 1)) {
        text.replace(at, separator.size(), 1, by);
    }
}

// Printable ASCII only, with the few signs that part values carry spelled out.
std::string AsciiText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // A tab or a line break becomes a space, so the words around it stay apart; other
            // control characters become a question mark.
            out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' '
                                                              : (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?'));
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        // Only the one byte is given up, and reading goes on at the next, so a damaged byte does
        // not swallow the valid characters behind it.
        if (length == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        // The micro sign and the Greek letter mu look alike but are different characters, and
        // either may be in a part value; the same goes for the ohm sign and the capital omega
        // below. The result can be longer than the input, since one such sign becomes three
        // letters.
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
        // In UTF-8 the bytes of the form 10xxxxxx continue a character, so counting the others
        // counts characters. Padding by bytes would put columns out of line after a text with a
        // letter beyond ASCII.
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
    // The sign is taken off first because division and remainder of a negative number would both
    // be negative: -330 minutes gives 330, then 05 and 30, written -0530.
    const int zoneMagnitude = zone < 0 ? -zone : zone;
    return std::to_string(t.tm_year + 1900) + '-' + TwoDigits(t.tm_mon + 1) + '-' + TwoDigits(t.tm_mday) + 'T' +
           TwoDigits(t.tm_hour) + ':' + TwoDigits(t.tm_min) + ':' + TwoDigits(t.tm_sec) + (zone < 0 ? '-' : '+') +
           TwoDigits(zoneMagnitude / 60) + TwoDigits(zoneMagnitude % 60);
}

std::string FileNameOf(std::string_view path)
{
    // Both kinds of slash count as a separator on every platform. A path without one is returned
    // whole.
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

// Copies a template line and puts values in place of the names in braces. An unknown name or a
// brace that is never closed stays in the line as it was written. Filled-in values are not scanned
// again, so a design name that holds braces is not expanded.
std::string Filled(std::string_view line, const FormatDescription& format, const ExportContext& context,
                   std::string_view side, std::string_view path, const PlacementRows& all, bool bottom)
{
    const MachinePanel& panel = all.panel;
    // A pitch of a single board is the machine's own "0"; a mark missing, 0.00.
    const auto pitch = [&](std::int32_t units) {
        return units == 0 ? std::string("0") : FormatLength(format, units, all.units);
    };
    const std::vector<DbPoint>& marks = bottom ? panel.bottomMarks : panel.topMarks;
    const auto mark = [&](bool y) {
        if (marks.empty()) {
            return FormatLength(format, 0, all.units);
        }
        // The mark passes through FormatPosition in a temporary row, so that it is measured from
        // the same origin as the parts.
        const DbPoint at = FormatPosition(format, {{}, {}, {}, marks.front(), 0, false, true}, all.extents);
        return FormatLength(format, y ? at.y : at.x, all.units);
    };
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
                } else if (key == "unitLength" || key == "unitWidth") {
                    out += pitch(key == "unitLength" ? panel.pitch.x : panel.pitch.y);
                } else if (key == "rows" || key == "columns") {
                    out += std::to_string(key == "rows" ? panel.rows : panel.columns);
                } else if (key == "mark1x" || key == "mark1y") {
                    out += mark(key == "mark1y");
                } else {
                    known = false;
                }
                if (known) {
                    // Jumps to the closing brace; the loop's own step then moves past it.
                    i = close;
                    continue;
                }
            }
        }
        out.push_back(line[i]);
    }
    return out;
}

void AppendLength(std::string& out, const FormatDescription& format, std::int64_t units, UnitsOption runUnits)
{
    LengthUnit unit = format.units;
    int decimals = format.lengthDecimals;
    // The run's own unit choice counts only here; a format with a fixed unit ignores runUnits.
    if (unit == LengthUnit::RunUnits) {
        unit = runUnits == UnitsOption::Millimetres ? LengthUnit::Millimetres : LengthUnit::Mils;
        decimals = unit == LengthUnit::Millimetres ? 5 : 4;
    }
    const std::int64_t scale = Power10(decimals);
    // Millimetres to five decimals are the database unit itself: no division;
    // the divisors are constants, which the compiler turns into multiplications.
    std::int64_t scaled = units;
    // The value is brought to a whole count of last digits before the one rounding. With two
    // decimals 1270000 units give 127000000 / 2540 = 50000, written 500.00 in mils, and 127000000
    // / 100000 = 1270, written 12.70 in millimetres.
    if (unit == LengthUnit::Mils) {
        scaled = RoundedQuotientBy<kUnitsPerMil>(units * scale);
    } else if (scale != kUnitsPerMm) {
        scaled = RoundedQuotientBy<kUnitsPerMm>(units * scale);
    }
    AppendScaled(out, scaled, decimals);
    out += format.lengthSuffix;
}

void AppendAngle(std::string& out, const FormatDescription& format, std::int32_t tenths, bool bottom,
                 std::optional<std::int64_t> angleMicro)
{
    const AngleRule& rule = bottom ? format.bottomAngle : format.topAngle;
    const int decimals = format.angleDecimals;
    // Rounded first: the range applies to the text (359.96 to one decimal is 0.0).
    std::int64_t scaled = 0;
    if (angleMicro) {
        // A corrected angle, finer than tenths: the format's rule applies to
        // it as it is, and only the text is rounded.
        const std::int64_t angle = std::int64_t{rule.sign} * *angleMicro + std::int64_t{rule.offsetTenths} * 100000;
        // The angle already counts the sixth decimal, so fewer decimals divide and more multiply:
        // 45123456 at two decimals is divided by 10000 to 4512, written 45.12.
        scaled = decimals >= 6 ? angle * Power10(decimals - 6) : RoundedQuotient(angle, Power10(6 - decimals));
    } else {
        const std::int64_t angle = std::int64_t{rule.sign} * tenths + rule.offsetTenths;
        // Tenths are exact from one decimal on; only a format without decimals rounds, and there
        // 125 becomes 13.
        scaled = decimals >= 1 ? angle * Power10(decimals - 1) : RoundedQuotientBy<10>(angle);
    }
    const std::int64_t full = 360 * Power10(decimals);
    std::int64_t ranged = scaled;
    if (format.range != AngleRange::AsRecorded) {
        // The remainder of a negative number is negative or zero, hence the added full turn and
        // the second remainder. At one decimal -900 becomes 2700, while 4500 becomes 900.
        ranged = ((scaled % full) + full) % full; // [0, 360)
        // Exactly half a turn is left alone, so the range runs from just above -180 up to and
        // including 180. At one decimal 2700 becomes -900, and 1800 stays.
        if (format.range == AngleRange::Minus180To180 && ranged > full / 2) {
            ranged -= full;
        }
    }
    AppendScaled(out, ranged, decimals);
}

// Appends one text under the format's rule, by a short way for texts that need no change and a
// long way for the rest. The table `care` must mark each byte that the long way could alter or
// that could call for quotes, because an unmarked text is not looked at again, except for a longer
// separator.
void AppendText(std::string& out, const FormatDescription& format, const std::array<bool, 256>& care,
                std::string_view text, bool designText)
{
    const bool oneCharSeparator = format.separator.size() == 1;
    const char separator = oneCharSeparator ? format.separator[0] : '\0';
    // Most texts hold no byte that needs care: they are written unchanged.
    bool plain = true;
    for (const char c : text) {
        if (care[static_cast<unsigned char>(c)]) {
            plain = false;
            break;
        }
    }
    const bool quoteAlways = designText && format.text == TextRule::QuoteDesignTexts;
    // A separator of several characters cannot be marked byte by byte in the table, so the text is
    // searched for it here.
    if (plain &&
        (oneCharSeparator || format.separator.empty() || text.find(format.separator) == std::string_view::npos)) {
        if (quoteAlways) {
            out.push_back('"');
            out += text;
            out.push_back('"');
        } else {
            out += text;
        }
        return;
    }
    // The change to ASCII comes before the rule, so separators and quotes are looked for in the
    // text that will really be written.
    std::string cleaned = format.encoding == TextEncoding::Ascii ? AsciiText(text) : std::string(text);
    switch (format.text) {
    case TextRule::Underscore: {
        // out may already hold the earlier cells and their separators; only what is appended from
        // here on may be altered.
        const std::size_t start = out.size();
        AppendUnderscored(out, cleaned);
        // A separator that is no white space would still split the row.
        ReplaceSeparator(out, start, format.separator, '_');
        return;
    }
    case TextRule::Replace:
        for (char& c : cleaned) {
            if (c == '\t' || c == '\r' || c == '\n') {
                c = ' ';
            }
            // Tested after line breaks and tabs have become spaces, so a space that arises there
            // is also replaced when the separator is a space.
            if (oneCharSeparator && c == separator) {
                c = format.replacement;
            }
        }
        if (format.separator.size() > 1) { // a one-character one is done above
            ReplaceSeparator(cleaned, 0, format.separator, format.replacement);
        }
        out += cleaned;
        return;
    case TextRule::QuoteDesignTexts:
    case TextRule::QuoteWhenNeeded: break;
    }
    // With a comma as separator, the text 0.1uF,50V is quoted even under QuoteWhenNeeded, which
    // would otherwise leave a text bare.
    const bool needed = cleaned.find_first_of("\"\r\n") != std::string::npos ||
                        (!format.separator.empty() && cleaned.find(format.separator) != std::string::npos);
    if (!needed && !quoteAlways) {
        out += cleaned;
        return;
    }
    out += CsvQuoted(cleaned);
}

// Writes one cell with no padding and no separator; those are the caller's work. The position is
// passed apart from the row because it has to be the converted one: row.position knows neither the
// format's origin nor its bottom-side rule. The angle needs no such step, as AppendAngle picks the
// rule by the row's side.
void AppendCell(std::string& out, const FormatDescription& format, const FormatTexts& texts, const FormatColumn& column,
                const PlacementRow& row, const DbPoint& position, UnitsOption runUnits)
{
    switch (column.field) {
    case Ref: texts.Append(out, row.ref, true); return;
    case Value: texts.Append(out, row.value, true); return;
    case Package: texts.Append(out, row.package, true); return;
    case X: AppendLength(out, format, position.x, runUnits); return;
    case Y: AppendLength(out, format, position.y, runUnits); return;
    case Rotation: AppendAngle(out, format, row.rotationTenths, row.bottom, row.angleMicro); return;
    case Side: out += row.bottom ? format.bottomWord : format.topWord; return;
    case Mount: out += row.smt ? format.smtWord : format.throughWord; return;
    case Skip: out += IsFiducial(row.ref) ? format.skippedWord : format.keptWord; return;
    case Fixed: out += column.fixed; return;
    }
}

// The header and the rows of a column format, one file's worth, written
// straight into the file's text.
std::string ColumnsFile(const FormatDescription& format, std::span<const PlacementRow* const> rows,
                        const PlacementRows& all, const ExportContext& context, std::string_view side,
                        std::string_view path)
{
    const std::size_t columnCount = format.columns.size();
    const FormatTexts texts(format);
    // Aligned: a text column is as wide as its longest cell (a number wider
    // than its column widens its own row only).
    std::vector<std::size_t> widths(columnCount, 0);
    if (format.aligned) {
        std::string cell;
        for (std::size_t c = 0; c < columnCount; ++c) {
            const FormatColumn& column = format.columns[c];
            widths[c] = std::max<std::size_t>(static_cast<std::size_t>(std::max(column.width, 0)),
                                              format.header ? CharacterCount(column.header) : 0);
            if (column.rightAligned) {
                continue;
            }
            // The cells are written once into a scratch string just to be measured, after the text
            // rule has been applied, since that can change their length. The position matters only
            // to X and Y cells, which kicad-pos right-aligns and which are therefore skipped
            // above.
            for (const PlacementRow* row : rows) {
                cell.clear();
                AppendCell(cell, format, texts, column, *row, row->position, all.units);
                widths[c] = std::max(widths[c], CharacterCount(cell));
            }
        }
    }

    std::string file;
    // An estimate that saves regrowth; a longer file still grows as needed.
    file.reserve(rows.size() * (columnCount * 12 + format.lineEnd.size()) + 1024);
    if (format.encoding == TextEncoding::Utf8Bom) {
        // The mark has to be the very first bytes of the file, ahead of any preamble.
        file += "\xEF\xBB\xBF";
    }
    // One line: each column's text appended by `cell`, padded where aligned.
    const auto appendLine = [&](const auto& cell) {
        const std::size_t lineStart = file.size();
        for (std::size_t c = 0; c < columnCount; ++c) {
            if (c > 0) {
                file += format.separator;
            }
            if (!format.aligned) {
                cell(c);
                continue;
            }
            const std::size_t start = file.size();
            cell(c);
            // Counted in characters of what the cell has just added, to match the widths measured
            // above.
            const std::size_t count = CharacterCount(std::string_view(file).substr(start));
            const std::size_t pad = widths[c] > count ? widths[c] - count : 0;
            if (format.columns[c].rightAligned) {
                // Right-aligned cells get their spaces in front, others behind: 12.7000 in a
                // column of 9 is preceded by two spaces, and C12 in a column of 8 is followed by
                // five. The last column gets none, as nothing follows it.
                file.insert(start, pad, ' ');
            } else if (c + 1 < columnCount) {
                file.append(pad, ' ');
            }
        }
        if (format.aligned) {
            // Empty cells at the end would leave the padding and separators before them as
            // trailing spaces. The stop at lineStart keeps an entirely blank line from eating into
            // the line before it.
            while (file.size() > lineStart && file.back() == ' ') {
                file.pop_back();
            }
        }
        file += format.lineEnd;
    };
    const auto appendLines = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            // The side only chooses which marks fill the mark fields; a file that holds both sides
            // takes the top ones.
            file += Filled(line, format, context, side, path, all, side == format.bottomWord && format.perSide);
            file += format.lineEnd;
        }
    };
    appendLines(format.preamble);
    if (format.header) {
        // The headings go through the same routine as the rows, so they get the same separators
        // and padding.
        appendLine([&](std::size_t c) { file += format.columns[c].header; });
    }
    appendLines(format.afterHeader);
    for (const PlacementRow* row : rows) {
        // Converted once a row and shared by the X and Y cells.
        const DbPoint position = FormatPosition(format, *row, all.extents);
        appendLine(
            [&](std::size_t c) { AppendCell(file, format, texts, format.columns[c], *row, position, all.units); });
    }
    appendLines(format.footer);
    return file;
}

} // namespace

std::span<const FormatDescription> BuiltInFormats()
{
    // Built at the first call and kept until the program ends, so the span and references into it
    // stay valid in between.
    static const std::vector<FormatDescription> formats = MakeBuiltIns();
    return formats;
}

bool IsFiducial(std::string_view ref)
{
    // Only the first three letters count, in either case: FID1 and fid2 match, and so does any
    // longer word that starts this way. The length is tested first, so a short or empty text is
    // not read past its end.
    return ref.size() >= 3 && AsciiUpper(ref[0]) == 'F' && AsciiUpper(ref[1]) == 'I' && AsciiUpper(ref[2]) == 'D';
}

std::string FormatLength(const FormatDescription& format, std::int64_t units, UnitsOption runUnits)
{
    std::string text;
    AppendLength(text, format, units, runUnits);
    return text;
}

std::string FormatAngle(const FormatDescription& format, std::int32_t tenths, bool bottom,
                        std::optional<std::int64_t> angleMicro)
{
    std::string text;
    AppendAngle(text, format, tenths, bottom, angleMicro);
    return text;
}

// Prepares the whole byte table for a single text; a caller with many texts should keep one
// FormatTexts, as the file writers do.
std::string FormatText(const FormatDescription& format, std::string_view text, bool designText)
{
    return FormatTexts(format)(text, designText);
}

// Marks the bytes that send a text to the long way in AppendText. A byte marked without need costs
// only time, but one left out would be written unchanged, so a new text rule that alters other
// bytes must add them here.
FormatTexts::FormatTexts(const FormatDescription& format) : m_format(format)
{
    for (std::size_t c = 0; c < m_care.size(); ++c) {
        const bool control = c < 0x20 || c == 0x7F;
        const bool separator = format.separator.size() == 1 && c == static_cast<unsigned char>(format.separator[0]);
        // The lead bytes of the white space beyond ASCII, too.
        const bool space =
            format.text == TextRule::Underscore && (c == ' ' || c == 0xC2 || c == 0xE1 || c == 0xE2 || c == 0xE3);
        const bool beyondAscii = c >= 0x80 && format.encoding == TextEncoding::Ascii;
        m_care[c] = control || separator || space || beyondAscii || c == '"';
    }
}

void FormatTexts::Append(std::string& out, std::string_view text, bool designText) const
{
    AppendText(out, m_format, m_care, text, designText);
}

DbPoint FormatPosition(const FormatDescription& format, const PlacementRow& row, const BoardExtents& extents)
{
    // The two corners may come in either order, so the lower and upper bounds are sorted out here.
    // The sums below are done in 64 bits, where doubling or adding two 32-bit coordinates cannot
    // overflow.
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
        // With the origin at 1000 and a part at 3000 this gives -1000, and -2000 after the origin
        // is taken off, the negative of the distance 2000.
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
    // A dot before the file name belongs to a folder, and one that begins the name starts no
    // suffix; in both cases the tag goes at the end. So out/board.csv becomes out/board-top.csv,
    // v1.2/board becomes v1.2/board-top, and .pos becomes .pos-top.
    if (dot == std::string_view::npos || dot <= nameStart) {
        out += tag;
    } else {
        out.insert(dot, tag);
    }
    return out;
}

// Names the files that an export can produce, top before bottom. For a format with a file per side
// both are listed whether or not there are rows for them, while BuildExport makes no file for an
// empty side. Both go through SideFilePath, so the names agree.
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
    // Pointers into rows.rows, in its order; no row is copied. A format with a single file puts
    // everything into the first list, so top and bottom parts keep their common order.
    std::vector<const PlacementRow*> sides[2];
    for (const PlacementRow& row : rows.rows) {
        // Left-out parts are counted, so the caller can tell that rows are missing from the files.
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
    // A single file is made even when no row is left, with its headings alone. A format with a
    // file per side instead reports an empty side in sidesWithoutRows and makes no file for it.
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
        // The side's word is the format's own, as its Side column writes it, whereas
        // sidesWithoutRows uses the plain words top and bottom for every format.
        result.files.push_back({file, build(sides[side], bottom ? format.bottomWord : format.topWord, file)});
    }
    return result;
}

} // namespace tavrel
