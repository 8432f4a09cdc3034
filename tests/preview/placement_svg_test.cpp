#include "corrections/correction_set.h"
#include "preview/placement_svg.h"
#include "preview_run.h"

#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace tavrel {
namespace {

using test::PreviewRun;
using test::ReadFile;
using test::ScratchDir;

// One data row of the insertion file, with the section that holds it.
struct FileRow {
    std::string ref;
    double x = 0;
    double y = 0;
    bool bottom = false;
};

// Walks the file line by line, keeping the current section in two flags that each "$" heading sets
// anew. Data lines outside the through-hole and SMT sections are skipped. A data line inside them
// must reach the Y column and hold numbers there; a shorter or malformed one throws from substr or
// stod, which fails the test instead of losing a row.
std::vector<FileRow> InsertionRows(const std::string& text)
{
    std::vector<FileRow> rows;
    std::istringstream lines(text);
    std::string line;
    bool inSections = false;
    bool bottom = false;
    while (std::getline(lines, line)) {
        // getline removes only the line feed. With a carriage return left on, "-BOTTOM" would no
        // longer end the heading, and a blank line would count as a data row.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("$")) {
            // Other headings switch collecting off, so the text beneath them is never parsed as
            // columns.
            inSections = line.starts_with("$THROUGH") || line.starts_with("$SMT");
            bottom = line.ends_with("-BOTTOM");
            continue;
        }
        if (!inSections || line.empty()) {
            continue;
        }
        // The fixed columns: designator 1-10, X 12-25, Y 27-40.
        FileRow row;
        // Reading through a stream drops the padding blanks around the designator. Columns count
        // from 1 and substr from 0, so column 12 is offset 11, and 14 characters reach column 25.
        std::istringstream cells(line.substr(0, 10));
        cells >> row.ref;
        row.x = std::stod(line.substr(11, 14));
        row.y = std::stod(line.substr(26, 14));
        row.bottom = bottom;
        rows.push_back(row);
    }
    return rows;
}

// Two opposite corners in the order the path names them, not sorted: either x or y may be the
// larger, so users take min and max themselves.
struct Box {
    double x1, y1, x2, y2;
};

// What the picture holds for one side of the board.
struct SideContent {
    // Keyed by label text, so two equal labels on one side collapse into one entry, the later
    // position winning.
    std::map<std::string, std::pair<double, double>> labels;
    std::vector<std::pair<double, double>> points; // the absolute "M" of each cross
    std::vector<Box> boxes;
};

struct Picture {
    std::map<std::string, SideContent> sides; // by group id: top, bottom, left-out
    QString style;
    QString legend;
    QString error; // the parser's, if any
};

// Gives 0 for text that is no number, including an attribute that is absent.
double Num(const QString& text) { return text.toDouble(); }

// Reads the SVG in one forward pass and files each label, cross and box under the nearest
// enclosing side group. On broken XML it returns what was read so far with `error` set, so callers
// check that before trusting the rest.
Picture ParsePicture(const std::string& svg)
{
    Picture picture;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    // Every "g" is pushed, even one without an id, so that each closing tag pops its own entry.
    std::vector<QString> groups; // ids of the open groups ("" for none)
    // Capital M only: relative moves inside a cross are not counted as further points.
    const QRegularExpression absoluteMove(QStringLiteral("M(-?[0-9.]+) (-?[0-9.]+)"));
    // Matches a closed rectangle drawn as M x1 y1, H x2, V y2, H back, z. The first four numbers
    // become the Box; the fifth is required but not compared with x1.
    const QRegularExpression box(QStringLiteral("M(-?[0-9.]+) (-?[0-9.]+)H(-?[0-9.]+)V(-?[0-9.]+)H(-?[0-9.]+)z"));
    // Searches from the innermost group outward, so content in nested groups still counts for its
    // side. Asking also creates the side's map entry, which is why a side that never held a text
    // or path is missing from `sides` and makes at() throw.
    const auto side = [&]() -> SideContent* {
        for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
            if (*it == "top" || *it == "bottom" || *it == "left-out") {
                return &picture.sides[it->toStdString()];
            }
        }
        return nullptr;
    };
    bool inLegend = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            const auto attributes = xml.attributes();
            if (name == "g") {
                groups.push_back(attributes.value("id").toString());
                inLegend = inLegend || groups.back() == "legend";
            } else if (name == "style") {
                // readElementText moves the reader past the closing tag and reports an error if it
                // meets a child element, so markup inside a style or label shows up in `error`.
                picture.style = xml.readElementText();
            } else if (name == "text" && side() != nullptr) {
                SideContent* content = side();
                const double x = Num(attributes.value("x").toString());
                const double y = Num(attributes.value("y").toString());
                content->labels[xml.readElementText().toStdString()] = {x, y};
            } else if (name == "text" && inLegend) {
                picture.legend += xml.readElementText() + "\n";
            } else if (name == "path" && side() != nullptr) {
                const QString classes = attributes.value("class").toString();
                const QString d = attributes.value("d").toString();
                // The point class must match exactly, while "box th" and "box smt" both count as
                // boxes. One path may hold many crosses or rectangles, hence the global match.
                if (classes == "point") {
                    for (const auto& match : absoluteMove.globalMatch(d)) {
                        side()->points.emplace_back(Num(match.captured(1)), Num(match.captured(2)));
                    }
                } else if (classes.startsWith("box")) {
                    for (const auto& match : box.globalMatch(d)) {
                        side()->boxes.push_back({Num(match.captured(1)), Num(match.captured(2)), Num(match.captured(3)),
                                                 Num(match.captured(4))});
                    }
                }
            }
        } else if (xml.isEndElement() && xml.name() == QStringLiteral("g")) {
            // Runs before the pop, while back() still names the group being closed; a group nested
            // in the legend therefore does not end it. The parser reports an end tag only when it
            // matches an open one, so the stack is not empty here.
            inLegend = inLegend && groups.back() != "legend";
            groups.pop_back();
        }
    }
    // atEnd() is also true after an error, so the loop above stops for good and bad input alike
    // and this is where they are told apart.
    if (xml.hasError()) {
        picture.error = xml.errorString() + " at line " + QString::number(xml.lineNumber());
    }
    return picture;
}

// One option set, with the number of database units in one unit of its output: 2540 to the mil,
// 100000 to the millimetre.
struct Case {
    const char* name;
    RunOptions options;
    double unitsPerUserUnit;
};

class PlacementSvgTest : public ::testing::TestWithParam<Case> {};

// Every listed part sits at its insertion-file row, on the side its section
// says, with a cross there and (Centroid) a box centred on it.
TEST_P(PlacementSvgTest, EveryListedPartIsWhereItsRowSays)
{
    const Case& c = GetParam();
    ScratchDir scratch("tavrel-svg");
    PreviewRun run;
    test::RunDesign(run, scratch, test::ExampleBoard(), c.options);
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    const std::vector<FileRow> rows = InsertionRows(ReadFile(run.insertionPath));
    ASSERT_EQ(rows.size(), 30U);

    const Picture picture = ParsePicture(BuildPlacementSvg(run.recorder.Record()));
    ASSERT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();

    // Rows carry two decimals of a single-precision value read at seven
    // significant digits; the picture has the value itself.
    const auto rowTolerance = [](double v) { return 0.005 + std::abs(v) * 1e-6 + 1e-9; };
    const double unit = 1 / c.unitsPerUserUnit; // one database unit
    std::size_t labelled = 0;
    for (const FileRow& row : rows) {
        SCOPED_TRACE(row.ref);
        const SideContent& mine = picture.sides.at(row.bottom ? "bottom" : "top");
        const SideContent& other = picture.sides.at(row.bottom ? "top" : "bottom");
        ASSERT_TRUE(mine.labels.contains(row.ref));
        EXPECT_FALSE(other.labels.contains(row.ref));
        const auto [x, y] = mine.labels.at(row.ref);
        // The file negates X in its bottom sections; the picture shows the board from the top.
        EXPECT_NEAR(row.bottom ? -x : x, row.x, rowTolerance(row.x));
        EXPECT_NEAR(-y, row.y, rowTolerance(row.y)); // y up
        EXPECT_THAT(mine.points, ::testing::Contains(std::pair{x, y}));
        if (c.options.origin == OriginOption::Centroid) {
            const bool centred = std::any_of(mine.boxes.begin(), mine.boxes.end(), [&](const Box& b) {
                return std::abs((b.x1 + b.x2) / 2 - x) <= unit && std::abs((b.y1 + b.y2) / 2 - y) <= unit &&
                       std::min(b.x1, b.x2) <= x && x <= std::max(b.x1, b.x2);
            });
            EXPECT_TRUE(centred);
        }
        ++labelled;
    }
    EXPECT_EQ(picture.sides.at("top").labels.size() + picture.sides.at("bottom").labels.size(), labelled);
    // The mechanical part is shown, but apart.
    EXPECT_TRUE(picture.sides.at("left-out").labels.contains("MEC1"));

    const std::string units = c.options.units == UnitsOption::Mils ? "Units: mil" : "Units: mm";
    EXPECT_THAT(picture.legend.toStdString(), ::testing::HasSubstr(units));
    // Which it says, since a bottom row's X is not where the part is drawn.
    EXPECT_THAT(picture.legend.toStdString(), ::testing::HasSubstr("| seen from the top (the insertion file negates"));
    EXPECT_THAT(picture.legend.toStdString(), ::testing::HasSubstr("SMT-BOTTOM 6"));
}

// Both grids, both units and both origins occur at least once. The case name becomes part of the
// test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Options, PlacementSvgTest,
    ::testing::Values(
        Case{"MilRelativeCentroid", {GridOption::Relative, UnitsOption::Mils, OriginOption::Centroid}, 2540},
        Case{"MmAbsoluteCentroid", {GridOption::Absolute, UnitsOption::Millimetres, OriginOption::Centroid}, 100000},
        Case{"MmRelativePin1", {GridOption::Relative, UnitsOption::Millimetres, OriginOption::Pin1}, 100000}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The two sides are told apart by their own styles, and parts left out are faint.
TEST(PlacementSvgStyle, BottomAndLeftOutPartsHaveTheirOwnStyle)
{
    ScratchDir scratch("tavrel-svg");
    PreviewRun run;
    test::RunDesign(run, scratch, test::ExampleBoard(), {});
    const std::string svg = BuildPlacementSvg(run.recorder.Record());
    const Picture picture = ParsePicture(svg);
    const std::string style = picture.style.toStdString();
    // The backreference ties both selectors to one side: ".top .pads,.top .pin1{fill:#aabbcc}"
    // matches, a rule mixing top and bottom does not.
    const QRegularExpression fill(QStringLiteral("\\.(top|bottom) \\.pads,\\.\\1 \\.pin1\\{fill:(#[0-9a-f]+)\\}"));
    std::map<std::string, std::string> fills;
    for (const auto& match : fill.globalMatch(picture.style)) {
        fills[match.captured(1).toStdString()] = match.captured(2).toStdString();
    }
    // Must come before the comparison: with one side missing, operator[] would supply an empty
    // string, and that would pass as different.
    ASSERT_EQ(fills.size(), 2U) << style;
    EXPECT_NE(fills["top"], fills["bottom"]);
    EXPECT_THAT(style, ::testing::HasSubstr(".left-out{opacity:"));
    EXPECT_THAT(svg, ::testing::HasSubstr("<g id=\"bottom\" class=\"side bottom\">"));
    // Through-hole and surface-mount parts are drawn in paths of their own.
    EXPECT_THAT(svg, ::testing::HasSubstr("<path class=\"box th\""));
    EXPECT_THAT(svg, ::testing::HasSubstr("<path class=\"box smt\""));
}

// Design texts that XML cannot take as they are still give a well-formed
// picture, and pads are turned the way the design turns them.
TEST(PlacementSvgText, DesignTextsAreEscapedAndPadsTurned)
{
    PlacementRecord record;
    record.options.units = UnitsOption::Millimetres;
    RecordedPart part;
    // U+FFFE is one character that XML cannot hold: one replacement, not one per byte.
    part.placement.refDes = "R<&>\"'\x01\xff\xEF\xBF\xBE";
    // A 2 mm x 1 mm rectangle turned by 90 degrees at (10 mm, 5 mm).
    PadPlacement pad;
    pad.location = {1000000, 500000};
    pad.rotation = 900;
    pad.shapeKind = kShapeRectangle;
    pad.width = 200000;
    pad.height = 100000;
    part.pads.push_back(pad);
    record.parts.push_back(part);

    const std::string svg = BuildPlacementSvg(record);
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    QStringList texts;
    QString pads;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == QStringLiteral("text")) {
                texts.push_back(xml.readElementText());
            } else if (xml.name() == QStringLiteral("path") &&
                       xml.attributes().value("class") == QStringLiteral("pads smt")) {
                pads = xml.attributes().value("d").toString();
            }
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("R<&>\"'\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")))
        << texts.join('|').toStdString();
    // Corners at x 10 +- 0.5 and y -(5 +- 1): the long side stands upright.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& match : QRegularExpression(QStringLiteral("[ML](-?[0-9.]+) (-?[0-9.]+)")).globalMatch(pads)) {
        minX = std::min(minX, Num(match.captured(1)));
        maxX = std::max(maxX, Num(match.captured(1)));
        minY = std::min(minY, Num(match.captured(2)));
        maxY = std::max(maxY, Num(match.captured(2)));
    }
    EXPECT_NEAR(minX, 9.5, 1e-5);
    EXPECT_NEAR(maxX, 10.5, 1e-5);
    EXPECT_NEAR(minY, -6, 1e-5);
    EXPECT_NEAR(maxY, -4, 1e-5);
}

// With corrections, a part that no rule hit is ringed, heavily when its pin 1
// lies off its centre: in Pin #1 mode too, where its point is pin 1 itself.
TEST(PlacementSvgCorrections, PolarisedPartsWithoutRuleHaveAHeavyRingInEitherMode)
{
    if (!CorrectionsAvailable()) {
        GTEST_SKIP() << "this build has no pattern engine";
    }
    const RulesText rules{"rules.csv", "match,pattern,rotation,dx,dy\ndesignator,^U,90,,\n"};
    std::string error;
    const auto set = CorrectionSet::FromTexts(std::span(&rules, 1), error);
    ASSERT_NE(set, nullptr) << error;
    for (const bool centroid : {true, false}) {
        SCOPED_TRACE(centroid ? "Centroid" : "Pin #1");
        PlacementRecord record;
        record.corrections = set.get();
        // A diode with pin 1 at its left pad, and a one-pad test point.
        const auto part = [&](const char* ref, std::vector<DbPoint> pads) {
            RecordedPart recorded;
            recorded.placement.refDes = ref;
            recorded.placement.listed = true;
            recorded.measured.centroid = centroid;
            recorded.measured.hasPin1 = true;
            recorded.measured.pin1 = pads.front();
            recorded.measured.refPoint = centroid ? DbPoint{(pads.front().x + pads.back().x) / 2, 0} : pads.front();
            recorded.placement.filePoint = recorded.measured.refPoint;
            for (const DbPoint at : pads) {
                PadPlacement pad;
                pad.location = at;
                recorded.pads.push_back(pad);
            }
            record.parts.push_back(recorded);
        };
        part("D1", {{0, 0}, {200000, 0}});
        part("TP1", {{500000, 0}});
        const std::string svg = BuildPlacementSvg(record);
        EXPECT_THAT(svg, ::testing::HasSubstr("ringed: no rule (2)"));
        const auto rings = [&svg](const std::string& classes) {
            const std::size_t at = svg.find("<path class=\"" + classes + "\" d=\"");
            return at == std::string::npos ? 0 : std::ranges::count(svg.substr(at, svg.find('>', at) - at), 'z');
        };
        EXPECT_EQ(rings("unmatched polar"), 1);
        EXPECT_EQ(rings("unmatched"), 1);
    }
}

// The picture's root element and the sizes of its texts and lines on screen.
struct ScreenSize {
    double width = 0, height = 0;     // the width and height attributes
    double viewW = 0, viewH = 0;      // of the viewBox
    double labelPx = 0, legendPx = 0; // at 100%
    double linePx = 0, pointPx = 0;   // the default stroke and the crosses', at 100%
    QString style;
    QString marks; // the texts of the marks group
};

ScreenSize MeasureScreen(const std::string& svg)
{
    ScreenSize size;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    bool inMarks = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            const auto a = xml.attributes();
            if (xml.name() == QStringLiteral("svg")) {
                size.width = Num(a.value("width").toString());
                size.height = Num(a.value("height").toString());
                const QStringList box = a.value("viewBox").toString().split(' ');
                size.viewW = Num(box.value(2));
                size.viewH = Num(box.value(3));
            } else if (xml.name() == QStringLiteral("style")) {
                size.style = xml.readElementText();
                const auto px = [&size](const char* pattern) {
                    const auto match = QRegularExpression(QString::fromLatin1(pattern)).match(size.style);
                    return Num(match.captured(1)) * size.width / size.viewW;
                };
                size.labelPx = px("\\.labels text\\{font-size:([0-9.]+)px");
                size.linePx = px("svg\\{stroke-width:([0-9.]+)\\}");
                size.pointPx = px("\\.side \\.point\\{stroke-width:([0-9.]+)\\}");
            } else if (xml.name() == QStringLiteral("g")) {
                inMarks = a.value("id") == QStringLiteral("marks");
                if (a.value("id") == QStringLiteral("legend")) {
                    size.legendPx = Num(a.value("font-size").toString()) * size.width / size.viewW;
                }
            } else if (xml.name() == QStringLiteral("text") && inMarks) {
                size.marks += xml.readElementText();
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return size;
}

// At 100% in a browser the picture is some 1600 pixels wide, whatever the
// board's size, with the coordinates of the file kept by its viewBox, and its
// texts readable.
TEST(PlacementSvgScreen, SizedForAScreenWithReadableTexts)
{
    for (const UnitsOption units : {UnitsOption::Millimetres, UnitsOption::Mils}) {
        SCOPED_TRACE(units == UnitsOption::Mils ? "mil" : "mm");
        ScratchDir scratch("tavrel-svg");
        PreviewRun run;
        test::RunDesign(run, scratch, test::ExampleBoard(), {GridOption::Relative, units, OriginOption::Centroid});
        const ScreenSize size = MeasureScreen(BuildPlacementSvg(run.recorder.Record()));
        EXPECT_EQ(size.width, 1600);
        EXPECT_NEAR(size.height, size.viewH * 1600 / size.viewW, 1);
        EXPECT_GE(size.labelPx, 10);
        EXPECT_LE(size.labelPx, 14);
        EXPECT_GE(size.legendPx, 12);
        // Lines are as thin on screen in either unit without vector-effect,
        // which librsvg ignores (a width of "1" would be a millimetre there).
        EXPECT_NEAR(size.linePx, 1, 0.01);
        EXPECT_NEAR(size.pointPx, 1.2, 0.01);
        EXPECT_FALSE(size.style.contains(QStringLiteral("vector-effect")));
    }

    // A design origin a metre from a 20 mm part: marked at the frame's edge
    // with its place, not drawn into the frame; a near one is drawn where it is.
    for (const bool far : {true, false}) {
        SCOPED_TRACE(far ? "far origin" : "near origin");
        PlacementRecord record;
        record.options.units = UnitsOption::Millimetres;
        record.options.grid = GridOption::Absolute;
        record.designOrigin = far ? DbPoint{100000000, -100000000} : DbPoint{-500000, -500000};
        RecordedPart part;
        part.placement.listed = true;
        part.placement.filePoint = {1000000, 500000};
        PadPlacement pad;
        pad.location = {1000000, 500000};
        pad.shapeKind = kShapeRectangle;
        pad.width = 2000000;
        pad.height = 1000000;
        part.pads.push_back(pad);
        record.parts.push_back(part);
        const ScreenSize size = MeasureScreen(BuildPlacementSvg(record));
        EXPECT_LT(size.viewW, 40);
        EXPECT_EQ(size.marks, far ? QStringLiteral("origin at (1000, -1000) mm") : QStringLiteral("origin"));
    }
}

TEST(PlacementPictureName, FollowsTheInsertionFile)
{
    EXPECT_EQ(PlacementPictureName("/home/u/board.INS"), "/home/u/board.svg");
    EXPECT_EQ(PlacementPictureName("out/custom.txt"), "out/custom.txt.svg");
}

// Watching the run changes nothing in what it writes.
TEST(PlacementObserver, InsertionFileIsTheSameWithAndWithoutIt)
{
    for (const OriginOption origin : {OriginOption::Centroid, OriginOption::Pin1}) {
        ScratchDir plain("tavrel-svg");
        ScratchDir watched("tavrel-svg");
        PreviewRun a;
        PreviewRun b;
        const RunOptions options{GridOption::Relative, UnitsOption::Millimetres, origin};
        test::RunDesign(a, plain, test::ExampleBoard(), options, '.', false);
        test::RunDesign(b, watched, test::ExampleBoard(), options, '.', true);
        std::string fileA = ReadFile(a.insertionPath);
        std::string fileB = ReadFile(b.insertionPath);
        // Only the folder on the File In and File Out lines differs.
        for (std::string* file : {&fileA, &fileB}) {
            const std::string folder = (file == &fileA ? plain : watched).Path().string();
            // Each search starts again from the front; it ends because "DIR" cannot bring the
            // longer folder path back.
            for (std::size_t at; (at = file->find(folder)) != std::string::npos;) {
                file->replace(at, folder.size(), "DIR");
            }
        }
        EXPECT_EQ(fileA, fileB);
        // Shows that the first run really went unobserved; otherwise the comparison would set two
        // observed runs side by side.
        EXPECT_TRUE(a.recorder.Record().parts.empty());
        EXPECT_EQ(b.recorder.Record().parts.size(), 31U); // 30 listed and MEC1
    }
}

} // namespace
} // namespace tavrel
