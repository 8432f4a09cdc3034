#include "preview/placement_svg.h"

#include "corrections/correction_set.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace tavrel {
namespace {

constexpr double kUnitsPerMm = 100000.0;
constexpr double kUnitsPerMil = 2540.0;
constexpr double kPi = 3.14159265358979;
// Path data per element, in bytes, before the next subpath starts a new element.
constexpr std::size_t kPathPiece = 1 << 16;
// The picture's width on screen at 100%, in CSS pixels; the board is scaled
// into it and the texts are sized in pixels so that they stay readable.
constexpr double kScreenWidth = 1600;
constexpr double kLabelMinPx = 10;
constexpr double kLabelMaxPx = 14;
constexpr double kLegendPx = 15;
constexpr double kMarkPx = 13;

// Database units to the picture's user unit (the file's unit), y turned up.
class Frame {
public:
    Frame(const PlacementRecord& record)
        : m_mm(record.options.units == UnitsOption::Millimetres),
          m_scale(m_mm ? kUnitsPerMm : kUnitsPerMil),
          m_offset(record.originOffset)
    {
    }

    bool Millimetres() const { return m_mm; }
    // A length in user units.
    double Length(double units) const { return units / m_scale; }
    // A design point (not yet shifted) in user units.
    double X(double designX) const { return (designX - m_offset.x) / m_scale; }
    // The sign turns because SVG's y runs down the page. With an offset of 100000 in mm, a design
    // y of 300000 becomes -2, two millimetres above the file's zero line.
    double Y(double designY) const { return -(designY - m_offset.y) / m_scale; }
    // A point already shifted by the run (the row's X and Y).
    double FileX(std::int32_t x) const { return x / m_scale; }
    // No offset comes off here, as that would shift the point twice. y is divided as a double
    // before the sign turns, so even the lowest 32-bit value can be negated.
    double FileY(std::int32_t y) const { return -(y / m_scale); }
    // User units per millimetre, for sizes that are fixed on paper.
    double PerMm() const { return kUnitsPerMm / m_scale; }

private:
    // Stays above m_scale: members are set in the order declared here, and m_scale is chosen by
    // reading m_mm.
    bool m_mm;
    // Database units in one user unit, so PerMm gives 1 in mm and about 39.37 in mils.
    double m_scale;
    DbPoint m_offset;
};

// Fixed decimals without trailing zeros, "." whatever the locale.
class NumberWriter {
public:
    explicit NumberWriter(int decimals) : m_decimals(decimals) {}

    // Rounds to m_decimals, then cuts needless zeros: with 3 decimals 1.5004 becomes "1.500" and
    // then "1.5", and 2 becomes "2".
    void Put(std::string& out, double value) const
    {
        std::array<char, 64> buffer{};
        // Infinity and NaN become 0 too, since to_chars would spell them as words that path data
        // cannot hold.
        if (value == 0 || !std::isfinite(value)) {
            value = 0; // no "-0"
        }
        auto [end, error] =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, m_decimals);
        // A value too long for the buffer is written as 0 rather than as half a number.
        if (error != std::errc()) {
            out.push_back('0');
            return;
        }
        char* last = end;
        // Zeros are cut only behind a point, so a whole number such as 100 cannot shrink to 1. The
        // point itself stops the loop.
        if (std::find(buffer.data(), end, '.') != end) {
            while (last[-1] == '0') {
                --last;
            }
            if (last[-1] == '.') {
                --last;
            }
        }
        // A small negative value rounds to zero but keeps its sign: -0.0001 with 3 decimals gives
        // "-0.000", which the cut above leaves as "-0".
        if (last - buffer.data() == 2 && buffer[0] == '-' && buffer[1] == '0') {
            out.push_back('0');
            return;
        }
        out.append(buffer.data(), last);
    }

private:
    int m_decimals;
};

// The area drawn so far, in user units with y down, so minY is the top edge. It starts from
// reversed infinities: the first Take sets both ends, and until then Empty is true.
struct Bounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    // Corners may come in either order. Turning y gives a box's lower corner the larger y, and min
    // and max sort that out.
    void Take(double x, double y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    bool Empty() const { return minX > maxX; }
};

// Texts of the design go into XML: the five special characters escaped, bytes
// that XML 1.0 cannot hold (controls, broken UTF-8) shown as U+FFFD.
void PutEscaped(std::string& out, std::string_view text)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    out += kReplacement;
                } else {
                    out.push_back(static_cast<char>(c));
                }
            }
            ++i;
            continue;
        }
        // The length of a well-formed sequence, or 0.
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        }
        bool ok = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and beyond U+10FFFF are no UTF-8; U+FFFE/FFFF
        // are characters, but not of XML: one replacement for the whole of one.
        ok = ok && !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
             !(code >= 0xD800 && code <= 0xDFFF);
        if (ok && (code == 0xFFFE || code == 0xFFFF)) {
            out += kReplacement;
            i += length;
        } else if (ok) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kReplacement;
            ++i;
        }
    }
}

// The paths of one side of the board.
struct SidePaths {
    std::string padsSmt, padsTh, boxSmt, boxTh, point, pin1, labels;
    // With corrections: rings around the parts that no rule hit, those with a
    // pin 1 away from their point (polarised, most likely turned) apart.
    std::string unmatched, unmatchedPolar;
    int count = 0;
};

class PictureWriter {
public:
    explicit PictureWriter(const PlacementRecord& record)
        : m_record(record),
          m_frame(record),
          m_number(m_frame.Millimetres() ? 5 : 4),
          m_padNumber(m_frame.Millimetres() ? 3 : 2)
    {
    }

    std::string Build();

private:
    void Num(std::string& out, double value) const { (m_coarse ? m_padNumber : m_number).Put(out, value); }
    void Point(std::string& out, double x, double y) const
    {
        Num(out, x);
        out.push_back(' ');
        Num(out, y);
    }
    // Local pad coordinates (y up), turned by the pad's rotation, to user units.
    void PadPoint(std::string& out, const PadPlacement& pad, double c, double s, double lx, double ly) const
    {
        const double x = pad.location.x + lx * c - ly * s;
        const double y = pad.location.y + lx * s + ly * c;
        Point(out, m_frame.X(x), m_frame.Y(y));
    }
    void PadOutline(std::string& out, const PadPlacement& pad);
    void Arc(std::string& out, double radius, const PadPlacement& pad, double c, double s, double lx, double ly) const;
    void Circle(std::string& out, double cx, double cy, double r) const;
    // An axis-parallel rectangle from one corner to the other, closed.
    void Rect(std::string& out, double x1, double y1, double x2, double y2) const
    {
        out += 'M';
        Point(out, x1, y1);
        out += 'H';
        Num(out, x2);
        out += 'V';
        Num(out, y2);
        out += 'H';
        Num(out, x1);
        out += 'z';
    }
    void Part(const RecordedPart& part);
    void Outline(std::string& out);
    void Marks(std::string& out, double viewX, double viewY, double viewW, double viewH);
    // A panel's marks (a ring with a cross each), in the rows' frame.
    void PanelMarks(std::string& out);
    // A cross of arms 1.5 r through (x, y): the origin's and the panel marks'.
    void Cross(std::string& out, double x, double y, double r) const;
    // Each copy's move from the board: the board alone without a panel.
    std::span<const DbPoint> CopyMoves() const
    {
        static constexpr DbPoint kBoardOnly[] = {{0, 0}};
        return m_record.copyMoves.empty() ? std::span<const DbPoint>(kBoardOnly)
                                          : std::span<const DbPoint>(m_record.copyMoves);
    }
    // The box that the insertion file's $BOARD-EXTENT gives: with a panel,
    // its upper-right corner moved as the last copy is, around every copy.
    BoardExtents FileExtents() const
    {
        BoardExtents e = m_record.extents;
        if (!m_record.copyMoves.empty()) {
            const DbPoint last = m_record.copyMoves.back();
            const auto moved = [](std::int32_t value, std::int32_t move) {
                return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{value} + move,
                                                                          std::numeric_limits<std::int32_t>::min(),
                                                                          std::numeric_limits<std::int32_t>::max()));
            };
            e = {{std::min(e.minCorner.x, e.maxCorner.x), std::min(e.minCorner.y, e.maxCorner.y)},
                 {moved(std::max(e.minCorner.x, e.maxCorner.x), last.x),
                  moved(std::max(e.minCorner.y, e.maxCorner.y), last.y)}};
        }
        return e;
    }
    void Crosses(SidePaths& side, const RecordedPart& part);
    void Legend(std::string& out, double x, double y, double size);
    void Side(std::string& out, const char* id, const char* className, const SidePaths& paths) const;

    const PlacementRecord& m_record;
    Frame m_frame;
    NumberWriter m_number;
    // Pad outlines to a micrometre (mm) or a hundredth of a mil: finer than a
    // screen shows, and a large board's picture stays a third smaller. Points
    // and boxes keep the unit's full precision, so they read as the file's rows.
    NumberWriter m_padNumber;
    bool m_coarse = false;
    // User units per screen pixel: known once the picture's frame is, so the
    // marks whose size is fixed on screen are drawn after the parts.
    double m_unitsPerPx = 0;
    Bounds m_bounds;
    SidePaths m_top, m_bottom, m_leftOut;
    int m_counts[4] = {0, 0, 0, 0}; // through top, through bottom, SMT top, SMT bottom
    int m_unmatched = 0;            // listed parts that no rule hit
};

void PictureWriter::Arc(std::string& out, double radius, const PadPlacement& pad, double c, double s, double lx,
                        double ly) const
{
    // Counter-clockwise with y up is sweep 0 once y points down.
    out += 'A';
    // A radius is a length, so it is scaled but not shifted. The arc starts wherever the path
    // stands, so the caller must have drawn up to its first point.
    Num(out, m_frame.Length(radius));
    out.push_back(' ');
    Num(out, m_frame.Length(radius));
    out += " 0 0 0 ";
    PadPoint(out, pad, c, s, lx, ly);
}

void PictureWriter::Circle(std::string& out, double cx, double cy, double r) const
{
    // Two half circles, from the leftmost point to the rightmost and back, because SVG draws
    // nothing for an arc that ends where it starts. For a radius of 2 the steps are 4 and -4.
    out += 'M';
    Point(out, cx - r, cy);
    out += 'a';
    Num(out, r);
    out.push_back(' ');
    Num(out, r);
    out += " 0 1 0 ";
    Num(out, 2 * r);
    out += " 0a";
    Num(out, r);
    out.push_back(' ');
    Num(out, r);
    out += " 0 1 0 ";
    Num(out, -2 * r);
    out += " 0z";
}

void PictureWriter::PadOutline(std::string& out, const PadPlacement& pad)
{
    // Rotation comes in tenths of a degree: 900 is 90 degrees, about 1.5708 radians.
    const double angle = pad.rotation / 10.0 * kPi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double hw = pad.width / 2.0;
    const double hh = pad.height / 2.0;
    // Half the longer side counts on both axes, so a pad given a quarter turn is still covered:
    // 200 by 100 units reaches 100 units each way.
    const double reach = std::max(hw, hh);
    m_bounds.Take(m_frame.X(pad.location.x - reach), m_frame.Y(pad.location.y - reach));
    m_bounds.Take(m_frame.X(pad.location.x + reach), m_frame.Y(pad.location.y + reach));

    switch (pad.shapeKind) {
    case kShapeEllipse:
    case kShapeEllipseToo: {
        // Two half ellipses; the axis turns the other way once y points down.
        out += 'M';
        PadPoint(out, pad, c, s, hw, 0);
        // From the right end of the axis over to the left end, then back to the start.
        for (const double end : {-hw, hw}) {
            out += 'A';
            Num(out, m_frame.Length(hw));
            out.push_back(' ');
            Num(out, m_frame.Length(hh));
            out.push_back(' ');
            Num(out, -pad.rotation / 10.0);
            out += " 0 0 ";
            PadPoint(out, pad, c, s, end, 0);
        }
        out += 'z';
        break;
    }
    case kShapeOval: {
        // Two half circles joined by straight sides, along the longer axis.
        const bool alongX = hw >= hh;
        // cr is the radius of the round ends and r the distance from the centre to where the
        // straight sides stop. A pad of 200 by 100 has cr 50 and r 50, so each end reaches 100.
        // With equal sides r is 0 and the half circles form a full circle.
        const double cr = alongX ? hh : hw;
        const double r = (alongX ? hw : hh) - cr;
        if (alongX) {
            out += 'M';
            PadPoint(out, pad, c, s, -r, -cr);
            out += 'L';
            PadPoint(out, pad, c, s, r, -cr);
            Arc(out, cr, pad, c, s, r, cr);
            out += 'L';
            PadPoint(out, pad, c, s, -r, cr);
            Arc(out, cr, pad, c, s, -r, -cr);
        } else {
            // The same walk for a tall pad: up the right side, over the top, down the left side
            // and round the bottom, counter-clockwise as Arc expects.
            out += 'M';
            PadPoint(out, pad, c, s, cr, -r);
            out += 'L';
            PadPoint(out, pad, c, s, cr, r);
            Arc(out, cr, pad, c, s, -cr, r);
            out += 'L';
            PadPoint(out, pad, c, s, -cr, -r);
            Arc(out, cr, pad, c, s, cr, -r);
        }
        out += 'z';
        break;
    }
    case kShapeRectangle:
        out += 'M';
        PadPoint(out, pad, c, s, -hw, -hh);
        out += 'L';
        PadPoint(out, pad, c, s, hw, -hh);
        out += 'L';
        PadPoint(out, pad, c, s, hw, hh);
        out += 'L';
        PadPoint(out, pad, c, s, -hw, hh);
        out += 'z';
        break;
    case kShapeRoundedRectangle: {
        // Corner radius a quarter of the smaller side, as the pad is measured.
        const double cr = std::min(hw, hh) / 2;
        // Walked counter-clockwise because Arc has a fixed sweep; the other way round, the corners
        // would curve inwards. For a pad of 40 by 20 the radius is 5 and the bottom edge runs from
        // -15 to 15.
        out += 'M';
        PadPoint(out, pad, c, s, -hw + cr, -hh);
        out += 'L';
        PadPoint(out, pad, c, s, hw - cr, -hh);
        Arc(out, cr, pad, c, s, hw, -hh + cr);
        out += 'L';
        PadPoint(out, pad, c, s, hw, hh - cr);
        Arc(out, cr, pad, c, s, hw - cr, hh);
        out += 'L';
        PadPoint(out, pad, c, s, -hw + cr, hh);
        Arc(out, cr, pad, c, s, -hw, hh - cr);
        out += 'L';
        PadPoint(out, pad, c, s, -hw, -hh + cr);
        Arc(out, cr, pad, c, s, -hw + cr, -hh);
        out += 'z';
        break;
    }
    default: return; // no outline: only its location counted
    }
    if (pad.holeSize > 0) {
        // Cut out by the even-odd fill.
        Circle(out, m_frame.X(pad.location.x), m_frame.Y(pad.location.y), m_frame.Length(pad.holeSize / 2.0));
    }
}

void PictureWriter::Part(const RecordedPart& part)
{
    const ComponentPlacement& placement = part.placement;
    const PartMeasurement& measured = part.measured;
    SidePaths& side = !placement.listed ? m_leftOut : (placement.bottom ? m_bottom : m_top);
    ++side.count;
    if (placement.listed) {
        ++m_counts[(measured.smt ? 2 : 0) + (placement.bottom ? 1 : 0)];
    }

    // A panel's later copies are drawn as their points: copy 1 shows the board in full.
    const bool full = part.copy <= 1;
    std::string& pads = measured.smt ? side.padsSmt : side.padsTh;
    m_coarse = true;
    for (const PadPlacement& pad : part.pads) {
        PadOutline(pads, pad);
    }
    m_coarse = false;

    if (measured.centroid && full) {
        std::string& box = measured.smt ? side.boxSmt : side.boxTh;
        const double x1 = m_frame.X(measured.boxMin.x);
        const double y1 = m_frame.Y(measured.boxMin.y);
        const double x2 = m_frame.X(measured.boxMax.x);
        const double y2 = m_frame.Y(measured.boxMax.y);
        Rect(box, x1, y1, x2, y2);
        m_bounds.Take(x1, y1);
        m_bounds.Take(x2, y2);
    }

    m_bounds.Take(m_frame.FileX(placement.filePoint.x), m_frame.FileY(placement.filePoint.y));
}

void PictureWriter::Crosses(SidePaths& side, const RecordedPart& part)
{
    const ComponentPlacement& placement = part.placement;
    const PartMeasurement& measured = part.measured;
    // The point as the row has it, then a cross and a tick along the rotation:
    // their size on the board, but never too small to see.
    const double x = m_frame.FileX(placement.filePoint.x);
    const double y = m_frame.FileY(placement.filePoint.y);
    const double arm = std::max(0.3 * m_frame.PerMm(), 3 * m_unitsPerPx);
    const double tick = std::max(1.0 * m_frame.PerMm(), 8 * m_unitsPerPx);
    // With a rule, the part as the house will turn it: the exact corrected
    // angle, and pin 1 turned by the rule about the moved point.
    const bool corrected = placement.listed && placement.rule >= 0;
    const double angle =
        (corrected ? static_cast<double>(placement.angleMicro) / 1e6 : placement.rotation / 10.0) * kPi / 180.0;
    side.point += 'M';
    Point(side.point, x, y);
    side.point += 'm';
    Num(side.point, -arm);
    side.point += " 0h";
    Num(side.point, 2 * arm);
    side.point += 'm';
    Point(side.point, -arm, -arm);
    side.point += 'v';
    Num(side.point, 2 * arm);
    side.point += 'm';
    Point(side.point, 0, -arm);
    side.point += 'l';
    Point(side.point, tick * std::cos(angle), -tick * std::sin(angle));

    if (part.copy > 1) {
        return; // a later copy of a panel: its point only
    }
    const double pin1Radius = std::max(0.15 * m_frame.PerMm(), 2 * m_unitsPerPx);
    if (measured.hasPin1 && corrected) {
        const double turn =
            (static_cast<double>(placement.angleMicro) / 1e6 - placement.uncorrectedRotation / 10.0) * kPi / 180.0;
        // From the unmoved point to pin 1, in user units with y up.
        const double ux = m_frame.Length(measured.pin1.x - m_record.originOffset.x - placement.uncorrectedPoint.x);
        const double uy = m_frame.Length(measured.pin1.y - m_record.originOffset.y - placement.uncorrectedPoint.y);
        const double tx = ux * std::cos(turn) - uy * std::sin(turn);
        const double ty = ux * std::sin(turn) + uy * std::cos(turn);
        Circle(side.pin1, x + tx, y - ty, pin1Radius);
    } else if (measured.hasPin1) {
        Circle(side.pin1, m_frame.X(measured.pin1.x), m_frame.Y(measured.pin1.y), pin1Radius);
    }
    if (m_record.corrections != nullptr && placement.listed && placement.rule < 0) {
        // Off the centre that Centroid measured; in Pin #1 mode, where the
        // point is pin 1, off the middle of the part's pads.
        bool polar =
            measured.hasPin1 && (measured.pin1.x != measured.refPoint.x || measured.pin1.y != measured.refPoint.y);
        if (measured.hasPin1 && !measured.centroid) {
            Bounds pads;
            for (const PadPlacement& pad : part.pads) {
                pads.Take(pad.location.x, pad.location.y);
            }
            polar = !pads.Empty() &&
                    (2.0 * measured.pin1.x != pads.minX + pads.maxX || 2.0 * measured.pin1.y != pads.minY + pads.maxY);
        }
        Circle(polar ? side.unmatchedPolar : side.unmatched, x, y, 0.6 * m_frame.PerMm());
        ++m_unmatched;
    }

    side.labels += "<text x=\"";
    Num(side.labels, x);
    side.labels += "\" y=\"";
    Num(side.labels, y);
    side.labels += "\">";
    PutEscaped(side.labels, placement.refDes);
    side.labels += "</text>\n";
}

void PictureWriter::Outline(std::string& out)
{
    // One path per width: the width is drawn as it is on the board.
    std::vector<std::int32_t> widths;
    for (const BoardStroke& stroke : m_record.outline) {
        widths.push_back(stroke.width);
    }
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    out += "<g id=\"outline\">\n";
    for (const int kind : {kItemLine, kItemArc}) {
        for (const std::int32_t width : widths) {
            std::string d;
            // Every copy of a panel has its outline, moved as its parts are.
            for (const DbPoint move : CopyMoves()) {
                for (const BoardStroke& stroke : m_record.outline) {
                    if (stroke.kind != kind || stroke.width != width) {
                        continue;
                    }
                    const double x1 = m_frame.X(static_cast<double>(stroke.first.x) + move.x);
                    const double y1 = m_frame.Y(static_cast<double>(stroke.first.y) + move.y);
                    const double x2 = m_frame.X(static_cast<double>(stroke.second.x) + move.x);
                    const double y2 = m_frame.Y(static_cast<double>(stroke.second.y) + move.y);
                    m_bounds.Take(x1, y1);
                    m_bounds.Take(x2, y2);
                    if (kind == kItemLine) {
                        d += 'M';
                        Point(d, x1, y1);
                        d += 'L';
                        Point(d, x2, y2);
                    } else {
                        Rect(d, x1, y1, x2, y2);
                    }
                }
            }
            if (d.empty()) {
                continue;
            }
            out += kind == kItemLine ? "<path class=\"line\" stroke-width=\"" : "<path class=\"arc\" stroke-width=\"";
            Num(out, std::max(m_frame.Length(width), m_unitsPerPx));
            out += "\" d=\"" + d + "\"/>\n";
        }
    }
    out += "</g>\n";
}

void PictureWriter::Marks(std::string& out, double viewX, double viewY, double viewW, double viewH)
{
    const BoardExtents e = FileExtents();
    const double x1 = m_frame.FileX(e.minCorner.x);
    const double y1 = m_frame.FileY(e.minCorner.y);
    const double x2 = m_frame.FileX(e.maxCorner.x);
    const double y2 = m_frame.FileY(e.maxCorner.y);
    out += "<g id=\"marks\">\n<path class=\"extents\" d=\"";
    Rect(out, x1, y1, x2, y2);
    out += "\"/>\n";
    // The design's origin point, where the file's coordinates start in
    // Relative mode. Far from the board it is not drawn to scale: a mark at
    // the frame's edge points to it and says where it is.
    const double ox = m_frame.X(m_record.designOrigin.x);
    const double oy = m_frame.Y(m_record.designOrigin.y);
    const double r = 6 * m_unitsPerPx;
    const double inset = 2 * r;
    const double mx = std::clamp(ox, viewX + inset, viewX + viewW - inset);
    const double my = std::clamp(oy, viewY + inset, viewY + viewH - inset);
    const bool inside = mx == ox && my == oy;
    out += "<path class=\"origin\" d=\"";
    Circle(out, mx, my, r);
    if (inside) {
        Cross(out, mx, my, r);
    } else {
        // A line from the mark towards the origin.
        const double dx = ox - mx;
        const double dy = oy - my;
        const double length = std::hypot(dx, dy);
        out += 'M';
        Point(out, mx, my);
        out += 'l';
        Point(out, 2.5 * r * dx / length, 2.5 * r * dy / length);
    }
    out += "\"/>\n<text class=\"mark-label\" x=\"";
    // The label inside the frame, on the side away from the edge.
    const bool right = mx > viewX + viewW / 2;
    const bool below = my < viewY + viewH / 2;
    Num(out, right ? mx - 1.5 * r : mx + 1.5 * r);
    out += "\" y=\"";
    Num(out, below ? my + 2.5 * r : my - 1.5 * r);
    out += "\" font-size=\"";
    Num(out, kMarkPx * m_unitsPerPx);
    out += right ? "\" text-anchor=\"end\">" : "\">";
    if (inside) {
        out += "origin";
    } else {
        const std::string_view unit = m_frame.Millimetres() ? " mm" : " mil";
        out += "origin at (";
        NumberWriter(m_frame.Millimetres() ? 2 : 0).Put(out, ox);
        out += ", ";
        NumberWriter(m_frame.Millimetres() ? 2 : 0).Put(out, -oy);
        out += ')';
        out += unit;
    }
    out += "</text>\n</g>\n";
}

void PictureWriter::PanelMarks(std::string& out)
{
    if (m_record.panelFiducials.empty()) {
        return;
    }
    out += "<g id=\"panel\">\n<path class=\"fiducial\" d=\"";
    const double r = std::max(0.5 * m_frame.PerMm(), 5 * m_unitsPerPx);
    for (const DbPoint mark : m_record.panelFiducials) {
        const double x = m_frame.FileX(mark.x);
        const double y = m_frame.FileY(mark.y);
        Circle(out, x, y, r);
        Cross(out, x, y, r);
    }
    out += "\"/>\n</g>\n";
}

void PictureWriter::Cross(std::string& out, double x, double y, double r) const
{
    out += 'M';
    Point(out, x - 1.5 * r, y);
    out += 'h';
    Num(out, 3 * r);
    out += 'M';
    Point(out, x, y - 1.5 * r);
    out += 'v';
    Num(out, 3 * r);
}

void PictureWriter::Side(std::string& out, const char* id, const char* className, const SidePaths& paths) const
{
    out += "<g id=\"";
    out += id;
    out += "\" class=\"side ";
    out += className;
    out += "\">\n";
    const std::pair<const char*, const std::string*> parts[] = {
        {"pads smt", &paths.padsSmt},    {"pads th", &paths.padsTh},
        {"box smt", &paths.boxSmt},      {"box th", &paths.boxTh},
        {"point", &paths.point},         {"pin1", &paths.pin1},
        {"unmatched", &paths.unmatched}, {"unmatched polar", &paths.unmatchedPolar},
    };
    for (const auto& [name, d] : parts) {
        // libxml2-based viewers (librsvg, the desktop's image viewer) refuse an
        // attribute of 10 MB or more: a long path goes out in pieces, each
        // ending where a subpath begins.
        std::string_view rest(*d);
        while (!rest.empty()) {
            std::size_t cut = rest.size();
            if (cut > kPathPiece) {
                cut = rest.find('M', kPathPiece);
                cut = cut == std::string_view::npos ? rest.size() : cut;
            }
            out += "<path class=\"";
            out += name;
            out += "\" d=\"";
            out += rest.substr(0, cut);
            out += "\"/>\n";
            rest.remove_prefix(cut);
        }
    }
    out += "<g class=\"labels\">\n";
    out += paths.labels;
    out += "</g>\n</g>\n";
}

void PictureWriter::Legend(std::string& out, double x, double y, double size)
{
    const RunOptions& options = m_record.options;
    std::vector<std::string> lines = {
        std::string("Units: ") + (options.units == UnitsOption::Mils ? "mil" : "mm") +
            " | Grid: " + (options.grid == GridOption::Relative ? "Relative" : "Absolute") +
            " | Origin: " + (options.origin == OriginOption::Centroid ? "Centroid" : "Pin #1") +
            " | y up | seen from the top (the insertion file negates a bottom part's X)",
        "THROUGH-TOP " + std::to_string(m_counts[0]) + " | THROUGH-BOTTOM " + std::to_string(m_counts[1]) +
            " | SMT-TOP " + std::to_string(m_counts[2]) + " | SMT-BOTTOM " + std::to_string(m_counts[3]) +
            " | left out (MEC) " + std::to_string(m_leftOut.count) +
            (m_record.copyMoves.empty() ? std::string()
                                        : " | panel of " + std::to_string(m_record.copyMoves.size()) + " copies") +
            (m_record.panelFiducials.empty() ? std::string()
                                             : " | " + std::to_string(m_record.panelFiducials.size()) + " marks"),
    };
    if (m_record.corrections != nullptr) {
        std::string files;
        for (const std::string& name : m_record.corrections->FileNames()) {
            files += (files.empty() ? "" : ", ") + name;
        }
        std::string line = "Corrections: ";
        PutEscaped(line, files);
        line += " | ringed: no rule (" + std::to_string(m_unmatched) + "), heavy: pin 1 off centre";
        lines.push_back(std::move(line));
    }
    out += "<g id=\"legend\" font-size=\"";
    Num(out, size);
    out += "\">\n";
    double line = y + size * 1.5;
    for (const std::string& text : lines) {
        out += "<text x=\"";
        Num(out, x);
        out += "\" y=\"";
        Num(out, line);
        out += "\">" + text + "</text>\n";
        line += size * 1.5;
    }
    // Swatches, each followed by its meaning.
    struct Key {
        const char* classes;
        const char* text;
    };
    static constexpr Key kKeys[] = {
        {"side top", "top side"},
        {"side bottom", "bottom side"},
        {"side left-out", "left out (MEC)"},
        {"side top th", "through-hole (dashed box)"},
    };
    double keyX = x;
    for (const Key& key : kKeys) {
        out += "<g class=\"";
        out += key.classes;
        out += "\"><path class=\"pads\" d=\"M";
        Point(out, keyX, line - size);
        out += 'h';
        Num(out, size);
        out += 'v';
        Num(out, size);
        out += 'h';
        Num(out, -size);
        out += "z\"/><path class=\"box";
        out += std::string_view(key.classes).ends_with(" th") ? " th" : " smt";
        out += "\" d=\"M";
        Point(out, keyX, line - size);
        out += 'h';
        Num(out, size);
        out += 'v';
        Num(out, size);
        out += 'h';
        Num(out, -size);
        out += "z\"/></g><text x=\"";
        Num(out, keyX + size * 1.4);
        out += "\" y=\"";
        Num(out, line);
        out += "\">";
        out += key.text;
        out += "</text>\n";
        keyX += size * (static_cast<double>(std::string_view(key.text).size()) * 0.6 + 3);
    }
    out += "</g>\n";
}

std::string PictureWriter::Build()
{
    for (const RecordedPart& part : m_record.parts) {
        Part(part);
    }
    // The frame: the board and its parts; the origin too when it is near.
    const BoardExtents e = FileExtents();
    Bounds board = m_bounds;
    for (const DbPoint move : CopyMoves()) {
        for (const BoardStroke& stroke : m_record.outline) {
            board.Take(m_frame.X(static_cast<double>(stroke.first.x) + move.x),
                       m_frame.Y(static_cast<double>(stroke.first.y) + move.y));
            board.Take(m_frame.X(static_cast<double>(stroke.second.x) + move.x),
                       m_frame.Y(static_cast<double>(stroke.second.y) + move.y));
        }
    }
    for (const DbPoint mark : m_record.panelFiducials) {
        board.Take(m_frame.FileX(mark.x), m_frame.FileY(mark.y));
    }
    if (!m_record.outline.empty()) {
        board.Take(m_frame.FileX(e.minCorner.x), m_frame.FileY(e.minCorner.y));
        board.Take(m_frame.FileX(e.maxCorner.x), m_frame.FileY(e.maxCorner.y));
    }
    if (board.Empty()) {
        board.Take(0, 0);
    }
    const double perMm = m_frame.PerMm();
    const double ox = m_frame.X(m_record.designOrigin.x);
    const double oy = m_frame.Y(m_record.designOrigin.y);
    const double reach = std::max({board.maxX - board.minX, board.maxY - board.minY, 20 * perMm}) * 0.25;
    if (ox >= board.minX - reach && ox <= board.maxX + reach && oy >= board.minY - reach && oy <= board.maxY + reach) {
        board.Take(ox, oy);
    }
    m_bounds = board;
    const double width = std::max(m_bounds.maxX - m_bounds.minX, 20 * perMm);
    const double margin = std::max(width, m_bounds.maxY - m_bounds.minY) * 0.04 + perMm;
    const double viewX = m_bounds.minX - margin;
    const double viewY = m_bounds.minY - margin;
    const double viewW = width + 2 * margin;
    m_unitsPerPx = viewW / kScreenWidth;
    const double legendSize = kLegendPx * m_unitsPerPx;
    const double legendHeight = legendSize * (m_record.corrections != nullptr ? 7.5 : 6);
    const double boardH = m_bounds.maxY - m_bounds.minY + 2 * margin;
    const double viewH = boardH + legendHeight;
    const double labelSize = std::clamp(0.7 * perMm, kLabelMinPx * m_unitsPerPx, kLabelMaxPx * m_unitsPerPx);

    for (const RecordedPart& part : m_record.parts) {
        Crosses(!part.placement.listed ? m_leftOut : (part.placement.bottom ? m_bottom : m_top), part);
    }
    std::string body;
    Outline(body);
    Marks(body, viewX, viewY, viewW, boardH);
    PanelMarks(body);
    Side(body, "left-out", "left-out", m_leftOut);
    Side(body, "bottom", "bottom", m_bottom);
    Side(body, "top", "top", m_top);
    Legend(body, m_bounds.minX, m_bounds.maxY + margin, legendSize);

    std::string out;
    out.reserve(body.size() + 2048);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    // Sized for a screen; the user units stay the file's (mm or mils).
    out += " width=\"";
    NumberWriter(0).Put(out, kScreenWidth);
    out += "\" height=\"";
    NumberWriter(0).Put(out, std::ceil(viewH / m_unitsPerPx));
    out += "\" viewBox=\"";
    Point(out, viewX, viewY);
    out.push_back(' ');
    Point(out, viewW, viewH);
    out += "\">\n<title>Placements: ";
    PutEscaped(out, m_record.insertionPath);
    out += "</title>\n<style>\n";
    // Strokes in user units, a pixel or so at 100%: librsvg (the desktop's
    // image viewer) ignores vector-effect, and would draw a "1" a millimetre wide.
    const auto px = [this](double pixels) {
        std::string text;
        Num(text, pixels * m_unitsPerPx);
        return text;
    };
    out += "svg{stroke-width:" + px(1) +
           "}\n"
           "path{fill:none;stroke-linecap:round;stroke-linejoin:round}\n"
           "#outline path{stroke:#1f7a3a}\n"
           "#outline .arc{stroke-dasharray:";
    Num(out, 0.3 * perMm);
    out += "}\n"
           "#marks .extents{stroke:#888;stroke-dasharray:" +
           px(6) + ' ' + px(4) +
           "}\n"
           "#marks .origin{stroke:#000}\n"
           "#panel .fiducial{stroke:#000;stroke-width:" +
           px(1.2) +
           "}\n"
           ".mark-label{fill:#000}\n"
           ".side .pads{fill-rule:evenodd;fill-opacity:.45;stroke-width:" +
           px(0.5) + "}\n.side .box{stroke-width:" + px(1) + "}\n.side .box.th{stroke-dasharray:" + px(4) + ' ' +
           px(3) + "}\n.side .point{stroke-width:" + px(1.2) +
           "}\n"
           ".top .pads,.top .pin1{fill:#c8372d}.top .pads{stroke:#c8372d}.top .box,.top .point{stroke:#8c1d16}"
           ".top text{fill:#8c1d16}\n"
           ".bottom .pads,.bottom .pin1{fill:#2d6cc8}.bottom .pads{stroke:#2d6cc8}"
           ".bottom .box,.bottom .point{stroke:#16438c}.bottom text{fill:#16438c;font-style:italic}\n"
           ".left-out{opacity:.3}.left-out .pads,.left-out .pin1{fill:#666}.left-out .pads{stroke:#666}"
           ".left-out .box,.left-out .point{stroke:#444}.left-out text{fill:#444}\n"
           "text{font-family:sans-serif}\n"
           ".labels text{font-size:";
    Num(out, labelSize);
    out += "px;dominant-baseline:hanging}\n.labels{transform:translate(";
    Num(out, labelSize * 0.35);
    out += "px,";
    Num(out, labelSize * 0.35);
    out += "px)}\n#legend text{fill:#000}\n";
    if (m_record.corrections != nullptr) {
        out += ".side .unmatched{stroke:#d98c00;stroke-width:" + px(0.8) +
               "}.side .unmatched.polar{stroke:#e05000;stroke-width:" + px(1.6) + "}\n";
    }
    out += "</style>\n<rect x=\"";
    Num(out, viewX);
    out += "\" y=\"";
    Num(out, viewY);
    out += "\" width=\"";
    Num(out, viewW);
    out += "\" height=\"";
    Num(out, viewH);
    out += "\" fill=\"#fff\"/>\n";
    out += body;
    out += "</svg>\n";
    return out;
}

} // namespace

std::string BuildPlacementSvg(const PlacementRecord& record) { return PictureWriter(record).Build(); }

std::string PlacementPictureName(std::string_view insertionPath)
{
    // The ending must match in case: board.ins gives board.ins.svg.
    if (insertionPath.ends_with("INS")) {
        return std::string(insertionPath.substr(0, insertionPath.size() - 3)) + "svg";
    }
    return std::string(insertionPath) + ".svg";
}

} // namespace tavrel
