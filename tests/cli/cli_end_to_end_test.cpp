// Runs the built tavrel-cli on JSON designs, as a user would, and checks its exit
// status, what it prints and the insertion file it leaves.

#include "cli/corrections_cases.h"
#include "support/insertion_text.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"
#include "version/version_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include "support/run_program_win32.h"
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef TAVREL_CLI_PATH
#error "TAVREL_CLI_PATH must name the tavrel-cli binary"
#endif

namespace tavrel {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

using test::ReadFile;

// A scratch folder that also takes copies of the fixtures.
class TempDir : public test::ScratchDir {
public:
    TempDir() : ScratchDir("tavrel-cli") {}
    // A fixture from tests/cli/data, copied here so that its .INS lands here too.
    std::string Copy(const std::string& fixture, const std::string& as = {}) const
    {
        // An empty second argument keeps the fixture's own name. The name may also hold folders,
        // as in "boards/demo.json", and these have to be made first because copy_file creates no
        // missing parents.
        const fs::path target = Path() / (as.empty() ? fixture : as);
        fs::create_directories(target.parent_path());
        // Without an option to overwrite, copy_file throws when the target exists, so a test
        // copies a given name once per folder and refers to it by File() in later runs.
        fs::copy_file(fs::path(TAVREL_TEST_DATA) / fixture, target);
        return target.string();
    }
    // The names directly in the folder, subfolders included but not what they hold. Tests compare
    // the whole list, so a file that should not have been written shows up as a failure just as a
    // missing one does.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives its entries in no fixed order, while ElementsAre compares
        // position by position. The sort is by byte: '-' comes before '.' and capitals before
        // small letters, so the order is "demo-top.pos", "demo.INS", "demo.json".
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Replaces what the file held. Binary mode matters on Windows, where text mode would turn each
// "\n" into "\r\n" and change the bytes that tests later compare with ReadFile. The folder must
// already exist, as an output stream makes none.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct CliResult {
    // Stays outside the range of a POSIX exit status (0 to 255), so a run that did not end by
    // exiting matches none of the statuses the tests expect.
    int exitCode = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32
// The program's lines end in CRLF on Windows; the cases read them in LF.
std::string WithoutCr(std::string text)
{
    // Drops each '\r', wherever it stands. This is applied to the two captured streams only. The
    // files the program writes are read as they are, which is why tests split the insertion file
    // at "\r\n" on every system.
    std::erase(text, '\r');
    return text;
}

// Runs tavrel-cli with args in the folder cwd.
CliResult RunCli(const std::vector<std::string>& args, const fs::path& cwd)
{
    std::vector<std::wstring> wide;
    for (const std::string& arg : args) {
        // Goes through fs::path to turn the narrow text into the wide form that the Windows runner
        // takes.
        wide.push_back(fs::path(arg).wstring());
    }
    const test::ProgramResult run = test::RunProgram(fs::path(TAVREL_CLI_PATH), wide, cwd);
    return {static_cast<int>(run.exitCode), WithoutCr(run.out), WithoutCr(run.err)};
}
#else
// Makes one shell word of any text. Inside single quotes the shell gives no character a meaning
// except the closing quote, so blanks and '$' in a path come through unchanged. Empty text becomes
// '' and still counts as an argument, which the test with an empty design needs.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // A quote inside the text ends the quoted part, adds an escaped quote and opens a new
        // quoted part: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs tavrel-cli with args in the folder cwd. The command is appended piece
// by piece: GCC 12 at -O3 takes "cd " + ShellQuoted(...) for an overlapping
// copy (-Wrestrict, a false alarm).
CliResult RunCli(const std::vector<std::string>& args, const fs::path& cwd)
{
    // The captured streams go to a folder of their own. In cwd they would appear among the names
    // that tests list to prove that nothing else was written.
    const TempDir capture;
    std::string command = "cd ";
    // With && the program does not start if the change of folder fails. The binary's path and each
    // argument are quoted on their own, so none of them can split or join with its neighbour.
    command.append(ShellQuoted(cwd.string())).append(" && ").append(ShellQuoted(TAVREL_CLI_PATH));
    for (const std::string& arg : args) {
        command.append(" ").append(ShellQuoted(arg));
    }
    // The redirections belong to the program, the last command of the line. The two streams go to
    // separate files because tests check what is on each of them, often that one is empty.
    command.append(" >").append(ShellQuoted(capture.File("out")));
    command.append(" 2>").append(ShellQuoted(capture.File("err")));
    const int status = std::system(command.c_str());
    CliResult result;
    // On POSIX std::system returns a wait status, not the exit code. The code may be taken out
    // only after WIFEXITED says the shell exited; otherwise -1 is kept.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(capture.File("out"));
    result.err = ReadFile(capture.File("err"));
    return result;
}
#endif

// Cuts text at each ending and leaves the ending out. A final ending adds no empty line: "a\nb\n"
// gives a and b, while "a\n\n" gives a and an empty line. Text after the last ending still counts
// as a line, and empty text gives none. Since a missing final newline goes unnoticed here, tests
// that care about it compare the raw text.
std::vector<std::string> Lines(const std::string& text, const std::string& ending = "\n")
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(ending, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Steps over the whole ending, which is two bytes for "\r\n". When the text ends there,
        // start equals its size and the loop stops without adding an empty line.
        start = end + ending.size();
    }
    return lines;
}

using test::Words;

// The status line of a written file. Windows names it in lower case: file
// names are the same there whatever their case.
std::string SavedAs(std::string path)
{
#ifdef _WIN32
    for (char& c : path) {
        // The cast to unsigned char is needed because std::tolower is undefined for the negative
        // values that a plain char can have for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
#endif
    return std::string("File saved as ").append(path);
}

// "Time: 0.123 s", in seconds to the millisecond. (No regular expression:
// GoogleTest's own on Windows knows no classes or counts.)
bool IsElapsedTime(const std::string& line)
{
    // The positions below hang on this point. "Time: 0.123 s" has its point at 7 and 13
    // characters: six for "Time: ", the whole seconds from 6 up to the point, then the point,
    // three digits and " s", which make the last six.
    const std::size_t point = line.find('.');
    const auto digits = [&line](std::size_t from, std::size_t to) {
        // An empty range is refused, because all_of is true for no elements and "Time: .123 s"
        // would otherwise pass.
        return from < to && std::all_of(line.begin() + static_cast<std::ptrdiff_t>(from),
                                        line.begin() + static_cast<std::ptrdiff_t>(to),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    // The order of the conditions matters. The digit ranges are looked at only once the prefix,
    // the point and the exact length are known to be right, so the iterators stay within the line.
    return line.starts_with("Time: ") && line.ends_with(" s") && point != std::string::npos &&
           line.size() == point + 6 && digits(6, point) && digits(point + 1, point + 4);
}

// The words of the file's line that follows `keyword`, or of the row of `refDes`.
std::vector<std::string> WordsAfter(const std::vector<std::string>& lines, const std::string& keyword)
{
    // The bound is written as i + 1 < size() because size() - 1 would wrap for an empty file. It
    // also keeps a keyword on the very last line from reading past the end.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == keyword) {
            return Words(lines[i + 1]);
        }
    }
    // No match gives an empty list. A test that then uses .at(0) gets an exception, which
    // GoogleTest reports as a failure, instead of reading outside the vector.
    return {};
}

// The first row that starts with refDes, cut into words. An empty result means that the part has
// no row, and a test can ask for just that with ElementsAre().
std::vector<std::string> RowOf(const std::vector<std::string>& lines, const std::string& refDes)
{
    for (const std::string& line : lines) {
        // The blank after the designator keeps R1 from matching a row of R10.
        if (line.starts_with(refDes + " ")) {
            return Words(line);
        }
    }
    return {};
}

// The product name and the version as the project() line of CMakeLists.txt sets it.
std::string VersionText() { return std::string(kVersionInfo.productName) + " " + TAVREL_PROJECT_VERSION; }

// demo.json: origin (254000, -127000). R1 is surface-mount on top, its outline
// centred on (508000, 0), its pad 1 at (450000, 0); J1 is through-hole on the
// bottom, centred on (1397000, 254000), pad 1 at (1270000, 254000), so its X is
// negated in the file; U2 is surface-mount on the bottom, J2 through-hole on top;
// MEC1 is left out.
TEST(TavrelCli, EveryOptionCombinationOnOneDesign)
{
    // The numbers follow from 2540 design units to the mil and 100000 to the millimetre. R1
    // relative to the origin is 508000 - 254000 = 254000, so 100.00 mil or 2.54 mm; by pad 1 it is
    // 196000, so 77.17 mil or 1.96 mm. J1 is 1397000 - 254000 = 1143000, negated to -450 mil or
    // -11.43 mm. The negated X values carry no trailing zeros: -12.7 stands beside 2.54.
    struct Row {
        std::vector<std::string> options;
        const char* centX; // CENTX or PIN1X
        const char* units;
        const char* format;
        std::vector<std::string> r1;
        std::vector<std::string> j1;
    } const rows[] = {
        {{}, "CENTX", "MIL", "Relative", {"100.00", "50.00"}, {"-450", "150.00"}},
        {{"--grid", "relative", "--units", "mil", "--origin", "centroid"},
         "CENTX",
         "MIL",
         "Relative",
         {"100.00", "50.00"},
         {"-450", "150.00"}},
        {{"--grid", "relative", "--units", "mil", "--origin", "pin1"},
         "PIN1X",
         "MIL",
         "Relative",
         {"77.17", "50.00"},
         {"-400", "150.00"}},
        {{"--grid", "relative", "--units", "mm", "--origin", "centroid"},
         "CENTX",
         "MM",
         "Relative",
         {"2.54", "1.27"},
         {"-11.43", "3.81"}},
        {{"--grid", "relative", "--units=mm", "--origin=pin1"},
         "PIN1X",
         "MM",
         "Relative",
         {"1.96", "1.27"},
         {"-10.16", "3.81"}},
        {{"--grid", "absolute", "--units", "mil", "--origin", "centroid"},
         "CENTX",
         "MIL",
         "Absolute",
         {"200.00", "0.00"},
         {"-550", "100.00"}},
        {{"--grid", "absolute", "--units", "mil", "--origin", "pin1"},
         "PIN1X",
         "MIL",
         "Absolute",
         {"177.17", "0.00"},
         {"-500", "100.00"}},
        {{"--grid", "absolute", "--units", "mm", "--origin", "centroid"},
         "CENTX",
         "MM",
         "Absolute",
         {"5.08", "0.00"},
         {"-13.97", "2.54"}},
        {{"--grid=absolute", "--units", "mm", "--origin", "pin1"},
         "PIN1X",
         "MM",
         "Absolute",
         {"4.50", "0.00"},
         {"-12.7", "2.54"}},
    };
    // The first row gives no options and the second spells out relative, mil and centroid. Both
    // expect the same file, which pins down the defaults. Some rows write --units=mm and others
    // --units mm, so both spellings are covered.
    for (const Row& row : rows) {
        std::string what;
        for (const std::string& option : row.options) {
            what += option + " ";
        }
        SCOPED_TRACE(what.empty() ? "defaults" : what);
        // A new folder for each row, so that a file left by the row before cannot satisfy the
        // checks.
        const TempDir dir;
        const std::string design = dir.Copy("demo.json");
        std::vector<std::string> args = row.options;
        args.push_back(design);

        const CliResult result = RunCli(args, dir.Path());

        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The insertion file ends its lines in CRLF on every system, unlike the program's own
        // printed lines.
        const std::vector<std::string> file = Lines(ReadFile(dir.File("demo.INS")), "\r\n");
        ASSERT_FALSE(file.empty());
        // The header is checked by position, counting lines from 0, whereas units and parts are
        // looked up by keyword or designator. A line added to or taken from the header shifts all
        // these indexes.
        EXPECT_THAT(file[6], HasSubstr("File In   :  " + design));
        EXPECT_THAT(file[7], HasSubstr("File Out  :  " + dir.File("demo.INS")));
        EXPECT_THAT(file[8], HasSubstr(std::string("AUTO INSERTION FILE - ") + row.format + " Origin"));
        EXPECT_THAT(file[14], HasSubstr(row.centX));
        EXPECT_THAT(WordsAfter(file, "$UNITS"), ElementsAre(row.units));
        EXPECT_THAT(RowOf(file, "R1"), ElementsAre("R1", row.r1[0], row.r1[1], "90", "RES_0805", "R0805"));
        EXPECT_THAT(RowOf(file, "J1"), ElementsAre("J1", row.j1[0], row.j1[1], "0", "HDR_1X2", "HDR1X2"));
        // ElementsAre() without arguments matches only an empty list, so this says that the
        // mechanical part has no row in the file.
        EXPECT_THAT(RowOf(file, "MEC1"), ElementsAre());
        // The whole of standard output is compared, in order, so an extra line fails the test too.
        // The blank after "successfully!" is part of the expected text.
        EXPECT_THAT(
            Lines(result.out),
            ElementsAre("Scanning components...", "Get board extents", SavedAs(dir.File("demo.INS")),
                        "Completed successfully! ",
                        "Parts: 1 through-hole top, 1 through-hole bottom, 1 SMT top, 1 SMT bottom (4 in all)"));
    }
}

TEST(TavrelCli, SectionsAndBoardExtentsOfTheDefaultRun)
{
    const TempDir dir;
    const std::string design = dir.Copy("demo.json");
    // An ASSERT, since without a successful run there would be no insertion file worth reading
    // below.
    ASSERT_EQ(RunCli({design}, dir.Path()).exitCode, 0);
    // At 2540 units to the mil the extents come out as (0 - 254000) = -100.00, (1270000 + 127000)
    // = 550.00, (2540000 - 254000) = 900.00 and (0 + 127000) = 50.00. The origin's Y is negative,
    // so taking it away moves the board up.
    const std::vector<std::string> file = Lines(ReadFile(dir.File("demo.INS")), "\r\n");

    // The board from (0, 0) to (2540000, 1270000), shifted by the origin: min x,
    // max y, max x, min y.
    EXPECT_THAT(WordsAfter(file, "$BOARD-EXTENT"), ElementsAre("-100.00", "550.00", "900.00", "50.00"));
    // Gives only the first row below a section's keyword. That is enough here because the design
    // has one listed part for each of the four sections.
    const auto section = [&](const std::string& keyword) { return WordsAfter(file, keyword); };
    EXPECT_EQ(section("$THROUGH-TOP").at(0), "J2");
    EXPECT_EQ(section("$THROUGH-BOTTOM").at(0), "J1");
    EXPECT_EQ(section("$SMT-TOP").at(0), "R1");
    // U2 is on the bottom, so both its X and its rotation are expected negated.
    EXPECT_THAT(section("$SMT-BOTTOM"), ElementsAre("U2", "-200", "250.00", "-90", "SOIC_8", "SO8"));
    // Works because Lines() adds no empty line after the final line ending.
    EXPECT_EQ(file.back(), "$END");
}

TEST(TavrelCli, VerbosePrintsEveryListedPart)
{
    const TempDir dir;
    // The design is copied while the arguments are being built, so it is in place before the
    // program starts.
    const CliResult result = RunCli({"--verbose", "--csv", dir.File("demo.csv"), dir.Copy("demo.json")}, dir.Path());
    // The "Processing" lines do not follow the order of the file's sections: J2 is the part of the
    // top through-hole section, yet it comes last. The time differs from run to run, so a
    // predicate checks its form instead of its value.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Every part, what was written where, the counts and the time.
    EXPECT_THAT(Lines(result.out),
                ElementsAre("Scanning components...", "Get board extents", "Processing R1", "Processing J1",
                            "Processing U2", "Processing J2", SavedAs(dir.File("demo.INS")), "Completed successfully! ",
                            "Position file saved as " + dir.File("demo.csv"),
                            "Parts: 1 through-hole top, 1 through-hole bottom, 1 SMT top, 1 SMT bottom (4 in all)",
                            ::testing::Truly(IsElapsedTime)));
}

// What the summary says beyond the counts: the footprints left out and why
// (--verbose names them), and rows whose texts run past their columns; the
// same for the board as KiCad text and as IPC-2581.
TEST(TavrelCli, SummaryTellsWhatWasLeftOutAndWhatRunsOn)
{
    const TempDir dir;
    const std::string longValue = "A value much longer than thirty-two characters";
    // Builds one footprint on the top layer at the board's origin. The last argument takes
    // whatever decides its fate: pads, attributes or nothing at all.
    const auto footprint = [](const std::string& ref, const std::string& value, const std::string& rest) {
        return "(footprint \"L:P\" (layer \"F.Cu\") (at 0 0) (property \"Reference\" \"" + ref +
               "\") (property \"Value\" \"" + value + "\") " + rest + ")\n";
    };
    const std::string pad = "(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\"))";
    const std::string kicad = dir.File("board.kicad_pcb");
    // Six footprints, each for one outcome. R1, R_TERMINATION_1 and R2 are placed, which makes the
    // 3 SMT top parts. G1 has no pads and H1 only an unplated hole, the 2 with nothing to place.
    // R3 is marked dnp, the 1 not to be placed.
    WriteFile(kicad, "(kicad_pcb (version 20240108) (generator \"pcbnew\")\n" + footprint("R1", "10k", pad) +
                         footprint("R_TERMINATION_1", "10k", pad) + footprint("R2", longValue, pad) +
                         footprint("G1", "Logo", "") +
                         footprint("H1", "Hole",
                                   "(pad \"\" np_thru_hole circle (at 0 0) (size 3 3) (drill 3) (layers \"*.Cu\"))") +
                         footprint("R3", "10k", "(attr smd dnp) " + pad) + ")\n");
    // The logo's package has no pins; the hole's one pad is not plated.
    const auto component = [](const std::string& ref, const std::string& package, const std::string& part) {
        return "<Component refDes=\"" + ref + "\" packageRef=\"" + package + "\" part=\"" + part +
               "\" layerRef=\"F.Cu\"><Location x=\"0\" y=\"0\"/></Component>\n";
    };
    const auto padOf = [](const std::string& ref, const std::string& padstack) {
        return "<Pad padstackDefRef=\"" + padstack +
               "\"><Location x=\"0\" y=\"0\"/><StandardPrimitiveRef id=\"R\"/><PinRef componentRef=\"" + ref +
               "\" pin=\"1\"/></Pad>\n";
    };
    const std::string ipc = dir.File("board-ipc.xml");
    // The same six parts as in the KiCad text, so that both designs must give the same summary.
    // Here the bill of materials marks R3 with populate="false", the counterpart of dnp, and H1's
    // pad refers to the padstack with the unplated hole.
    WriteFile(ipc, "<IPC-2581 revision=\"C\"><Content><DictionaryStandard units=\"MILLIMETER\"><EntryStandard "
                   "id=\"R\"><RectCenter width=\"1\" height=\"1\"/></EntryStandard></DictionaryStandard></Content>\n"
                   "<Bom><BomItem><RefDes name=\"R3\" populate=\"false\"/></BomItem></Bom>\n"
                   "<Ecad><CadHeader units=\"MILLIMETER\"/><CadData>\n"
                   "<Layer name=\"F.Cu\" layerFunction=\"SIGNAL\" side=\"TOP\"/><Step name=\"board\">\n"
                   "<PadStackDef name=\"NP\"><PadstackHoleDef diameter=\"3\" platingStatus=\"NONPLATED\" x=\"0\" "
                   "y=\"0\"/></PadStackDef>\n"
                   "<Package name=\"P\"><Pin number=\"1\"><Location x=\"0\" y=\"0\"/></Pin></Package>\n"
                   "<Package name=\"Logo\"/>\n" +
                       component("R1", "P", "10k") + component("R_TERMINATION_1", "P", "10k") +
                       component("R2", "P", longValue) + component("G1", "Logo", "Logo") +
                       component("H1", "P", "Hole") + component("R3", "P", "10k") +
                       "<LayerFeature layerRef=\"F.Cu\"><Set>\n" + padOf("R1", "S") + padOf("R_TERMINATION_1", "S") +
                       padOf("R2", "S") + padOf("H1", "NP") + padOf("R3", "S") +
                       "</Set></LayerFeature></Step></CadData></Ecad></IPC-2581>\n");
    // The two rows are R_TERMINATION_1, whose designator is too long, and R2, whose value is. A
    // third long text among the parts would change the count.
    const std::string runOn = "tavrel-cli: warning: 2 rows have a designator or type longer than its column; the "
                              "rest of each such row is on the next line of the file";

    for (const std::string& design : {kicad, ipc}) {
        SCOPED_TRACE(design);
        const CliResult plain = RunCli({design}, dir.Path());
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        // Only these lines have to be there, in any order. The counts cover the three placed
        // parts, and the parts left out are counted apart by reason.
        EXPECT_THAT(Lines(plain.out),
                    ::testing::IsSupersetOf({
                        "Parts: 0 through-hole top, 0 through-hole bottom, 3 SMT top, 0 SMT bottom (3 in all)",
                        "Left out: 2 footprints, nothing to place",
                        "Left out: 1 footprint, not to be placed (do not populate, or kept out of "
                        "position files)",
                    }));
        // The warning is the only line on standard error, and the exit status above is still 0:
        // text that runs on does not fail the run.
        EXPECT_THAT(Lines(plain.err), ElementsAre(runOn));

        const CliResult verbose = RunCli({"--verbose", design}, dir.Path());
        ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
        EXPECT_THAT(Lines(verbose.out), ::testing::Contains("Left out: 2 footprints, nothing to place: G1 H1"));
        EXPECT_THAT(
            Lines(verbose.out),
            ::testing::Contains(
                "Left out: 1 footprint, not to be placed (do not populate, or kept out of position files): R3"));
    }
}

TEST(TavrelCli, OutputOptionChoosesTheFileAndTheFileOutLine)
{
    const TempDir dir;
    const std::string design = dir.Copy("demo.json");
    const std::string output = dir.File("placement.ins");

    const CliResult result = RunCli({"--output", output, design}, dir.Path());

    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The whole list of names shows that --output replaces the default file: no demo.INS lies
    // beside the design.
    EXPECT_THAT(dir.Names(), ElementsAre("demo.json", "placement.ins"));
    EXPECT_THAT(Lines(ReadFile(output), "\r\n").at(7), HasSubstr("File Out  :  " + output));
    EXPECT_THAT(result.out, HasSubstr(SavedAs(output) + "\n"));
}

TEST(TavrelCli, RelativePathsStayRelative)
{
    const TempDir dir;
    dir.Copy("demo.json", "boards/demo.json");

    const CliResult result = RunCli({"boards/demo.json"}, dir.Path());

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr(SavedAs("boards/demo.INS") + "\n"));
    const std::vector<std::string> file = Lines(ReadFile(dir.File("boards/demo.INS")), "\r\n");
    ASSERT_GT(file.size(), 7u);
    // The blank after the path is part of the check. HasSubstr alone would also accept a longer
    // name that merely starts with this one.
    EXPECT_THAT(file[6], HasSubstr("File In   :  boards/demo.json "));
    EXPECT_THAT(file[7], HasSubstr("File Out  :  boards/demo.INS "));
}

// A design under a folder too long for the design information: it is served by
// a relative path when that fits, else by its name from its own folder; the
// insertion file lands beside it either way, and a relative --output keeps
// naming a file in the folder where the program was started.
TEST(TavrelCli, LongDesignPathsStillOpenAndWriteBesideTheDesign)
{
    const TempDir dir;
    const TempDir elsewhere; // from here the relative path climbs too far to fit
    // Chosen to fall on both sides of the 100-byte limit. The relative path is 40 + 1 + 40
    // characters and "/demo.json", 91 in all, so it fits, while the full path does not.
    const std::string deep = std::string(40, 'f') + "/" + std::string(40, 'g');
    const std::string design = dir.Copy("demo.json", deep + "/demo.json");
    // The relative path served is in the system's own separators.
    const std::string served = fs::path(deep + "/demo.json").make_preferred().string();
    // The test's precondition. With a very short scratch path the full name would fit, and none of
    // the rows would reach the handling of long paths.
    ASSERT_GT(design.size(), 100u);
    // Takes off the four letters of "json" and keeps the point, so "demo.json" gives "demo.INS".
    const std::string beside = design.substr(0, design.size() - 4) + "INS";
    struct Row {
        const char* what;
        std::string argument; // as given on the command line, run in dir
        fs::path workingFolder;
        std::string fileIn; // what the File In line shows
        std::vector<std::string> extra;
        std::string output; // where the file must land
    } const rows[] = {
        {"relative to the working directory fits", design, dir.Path(), served, {}, beside},
        {"only the name fits", design, elsewhere.Path(), "demo.json", {}, beside},
        {"a relative --output keeps its meaning",
         design,
         dir.Path(),
         served,
         {"--output", "out.INS"},
         dir.File("out.INS")},
        {"by name, a relative --output keeps its meaning",
         design,
         elsewhere.Path(),
         "demo.json",
         {"--output", "out.INS"},
         elsewhere.File("out.INS")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> args = row.extra;
        args.push_back(row.argument);
        const CliResult result = RunCli(args, row.workingFolder);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<std::string> file = Lines(ReadFile(row.output), "\r\n");
        ASSERT_GT(file.size(), 7u);
        EXPECT_THAT(file[6], HasSubstr("File In   :  " + row.fileIn));
        // The rows share one design, and the first two write to the same place. Without the
        // removal the second could pass on the first one's file.
        fs::remove(row.output);
    }
}

// A large design is announced before it is read; a small one goes straight to
// the run's lines. (The large one is a sparse file that the reader refuses.)
TEST(TavrelCli, ALargeDesignIsAnnouncedWhileItIsRead)
{
    const TempDir dir;
    const std::string large = dir.File("large.json");
    // The file has to exist before resize_file can grow it to 32 MiB (32 << 20 bytes). The added
    // part reads as zero bytes, which is no JSON text.
    WriteFile(large, "");
    fs::resize_file(large, std::uintmax_t{32} << 20);
    const CliResult big = RunCli({large}, dir.Path());
    EXPECT_EQ(big.exitCode, 1);
    // Compared in full: the announcement is printed, and as the reader then refuses the file, none
    // of the run's own lines follow.
    EXPECT_EQ(big.out, "Reading " + large + "...\n");

    const CliResult small = RunCli({dir.Copy("demo.json")}, dir.Path());
    ASSERT_EQ(small.exitCode, 0) << small.err;
    // Looking at the first line shows that the small design was read without an announcement.
    EXPECT_EQ(Lines(small.out).at(0), "Scanning components...");
}

TEST(TavrelCli, MissingBoardLayerIsReportedAndTheRunGoesOn)
{
    const TempDir dir;
    const CliResult result = RunCli({dir.Copy("no_board.json")}, dir.Path());

    // The message on standard error does not make this a failed run. The status is 0, the closing
    // line is printed and the insertion file exists.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "tavrel-cli: DBX - Layer Not Found\n");
    EXPECT_THAT(result.out, HasSubstr("Completed successfully! \n"));
    EXPECT_TRUE(fs::exists(dir.File("no_board.INS")));
}

// A design that cannot be served writes nothing, and an insertion file that is
// already there stays as it was.
TEST(TavrelCli, FailedOpenWritesNothing)
{
    const std::string kPrevious = "the previous run's file\r\n";
    // copyFixture is false where the design must not exist on disk. The last row's name has 115
    // characters, so it is over the limit even when taken without its folder.
    struct Row {
        const char* what;
        std::string design; // a file name in the folder
        bool copyFixture;
        std::string message; // the box's text, first line on standard error
        std::string detail;  // a part of the detail that must show
    } const rows[] = {
        {"a design that does not exist", "missing.json", false, "DBX - Unable to open file", "missing.json"},
        {"a design that the reader refuses", "refused.json", true, "DBX - Unable to open file", "refused.json"},
        {"a path longer than the 100-byte field", std::string(110, 'n') + ".json", false, "DBX - Name Too Long",
         std::string(110, 'n')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TempDir dir;
        const std::string design = row.copyFixture ? dir.Copy(row.design) : dir.File(row.design);
        // Where the run would put its insertion file, for instance missing.INS for missing.json.
        // The last point of the path is the extension's, whatever the folders are called.
        const std::string output = design.substr(0, design.rfind('.')) + ".INS";
        WriteFile(output, kPrevious);
        // Taken after the old file is written, so an equal list later means that nothing was added
        // and nothing removed. The contents are compared separately, as a replaced file would keep
        // its name.
        const std::vector<std::string> before = dir.Names();

        // One line, the fault; --verbose puts the library's status above it.
        for (const bool verbose : {false, true}) {
            // Both branches name the vector type because a bare braced list cannot be an operand
            // of the conditional operator.
            const CliResult result = RunCli(
                verbose ? std::vector<std::string>{"--verbose", design} : std::vector<std::string>{design}, dir.Path());
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, "");
            const std::vector<std::string> err = Lines(result.err);
            // Stops the loop before err[0] and err.back() are used on a list that is too short.
            ASSERT_EQ(err.size(), verbose ? 2u : 1u) << result.err;
            if (verbose) {
                EXPECT_EQ(err[0], "tavrel-cli: " + row.message);
            }
            // The fault is the last line in both modes: the only one normally, the second with
            // --verbose.
            EXPECT_TRUE(err.back().starts_with("tavrel-cli: ")) << err.back();
            EXPECT_THAT(err.back(), HasSubstr(row.detail));
            EXPECT_EQ(dir.Names(), before);
            EXPECT_EQ(ReadFile(output), kPrevious);
        }
    }
}

TEST(TavrelCli, RefusedDesignNamesThePlaceOfTheFault)
{
    const TempDir dir;
    const CliResult result = RunCli({dir.Copy("refused.json")}, dir.Path());
    EXPECT_EQ(result.exitCode, 1);
    // The reader's message names the file and where in it the fault lies.
    EXPECT_THAT(result.err, HasSubstr("refused.json"));
    EXPECT_THAT(result.err, AnyOf(HasSubstr("location"), HasSubstr("line 4"), HasSubstr(":4:")));
}

TEST(TavrelCli, NoDesignFileShowsTheWindowsMessage)
{
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so nothing below runs on Windows.
    GTEST_SKIP() << "on Windows an empty design means the editor's open design, read through dbx32.dll "
                    "(tests/win32 runs that)";
#endif
    const TempDir dir;
    // One empty argument, not an empty list. It counts as a design given and fails the run with
    // status 1, while leaving the design out altogether is a usage error with status 2.
    const CliResult result = RunCli({""}, dir.Path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(Lines(result.err), ElementsAre("tavrel-cli: Please open a .PCB file before starting this program!"));
    EXPECT_TRUE(dir.Names().empty());
}

TEST(TavrelCli, FailedWriteExitsNonZeroAndSaysWhy)
{
    const TempDir dir;
    // The folder is missing on purpose, so creating the file fails. The list of names further down
    // shows that the program does not make the folder either.
    const std::string output = dir.File("no-such-folder/demo.INS");
    const CliResult result = RunCli({"--output", output, dir.Copy("demo.json")}, dir.Path());

    EXPECT_EQ(result.exitCode, 1);
    // The line ends in the system's words, which differ between Windows and Wine.
    EXPECT_THAT(Lines(result.err),
                ElementsAre(StartsWith("tavrel-cli: Cannot write " + output + ": cannot create a file in " +
                                       dir.File("no-such-folder") + ": ")));
#ifndef _WIN32
    EXPECT_THAT(result.err, EndsWith(": No such file or directory\n"));
#endif
    // The output stops after the scan: no "File saved as" line and no counts follow a write that
    // failed.
    EXPECT_THAT(Lines(result.out), ElementsAre("Scanning components...", "Get board extents"));
    EXPECT_THAT(dir.Names(), ElementsAre("demo.json"));

    // --verbose also gives the window's word and status lines.
    const CliResult verbose = RunCli({"--verbose", "--output", output, dir.File("demo.json")}, dir.Path());
    EXPECT_EQ(verbose.exitCode, 1);
    // The same order as for a design that cannot be opened: the window's text first, then the line
    // with the cause.
    EXPECT_THAT(Lines(verbose.err), ElementsAre("tavrel-cli: The insertion file " + output + " could not be written.",
                                                HasSubstr("Cannot write " + output)));
    EXPECT_THAT(verbose.out, HasSubstr("File not saved: " + output + "\n"));
    EXPECT_THAT(verbose.out, HasSubstr("Run failed! The insertion file was not written.\n"));
}

TEST(TavrelCli, HelpVersionAndUsageErrors)
{
    const TempDir dir;
    const std::string design = dir.Copy("demo.json");

    const CliResult help = RunCli({"--help"}, dir.Path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: tavrel-cli [--units mil|mm]")) << help.out;
    EXPECT_EQ(help.err, "");

    const CliResult version = RunCli({"--version"}, dir.Path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, VersionText() + "\n");

    // Each row breaks one rule of the command line. The value "Relative" shows that option values
    // are matched with their case, and "a value missing" puts --output last, where no argument
    // follows it.
    struct Row {
        const char* what;
        std::vector<std::string> args;
        const char* error;
    } const rows[] = {
        {"unknown option", {"--bogus", design}, "unknown option '--bogus'"},
        {"wrong units", {"--units", "inch", design}, "invalid value 'inch' for --units (mil or mm)"},
        {"wrong origin", {"--origin=corner", design}, "invalid value 'corner' for --origin (centroid or pin1)"},
        {"wrong grid", {"--grid", "Relative", design}, "invalid value 'Relative' for --grid (relative or absolute)"},
        {"a value missing", {design, "--output"}, "option '--output' needs a value"},
#ifndef _WIN32 // Windows reads the editor's open design then (tests/win32 covers it)
        {"no design", {"--units", "mm"}, "no design given"},
#endif
        {"two designs", {design, design}, "more than one design given"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CliResult result = RunCli(row.args, dir.Path());
        // Status 2 marks a wrong command line, as against 1 for a run that was started properly
        // and failed.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        const std::vector<std::string> err = Lines(result.err);
        // Both lines are read below, so a shorter list has to end the test here.
        ASSERT_GE(err.size(), 2u);
        EXPECT_THAT(err[0], HasSubstr(std::string("tavrel-cli: ") + row.error));
        EXPECT_TRUE(err[1].starts_with("usage: tavrel-cli ")) << err[1];
    }
    // One look after all the rows is enough, since they share the folder: had any refused command
    // line written a file, it would still be there.
    EXPECT_THAT(dir.Names(), ElementsAre("demo.json"));
}

TEST(TavrelCli, CorrectionsReachEveryOutputAndTheReportSaysWhich)
{
    namespace c = corrections_case;
    const TempDir dir;
    const std::string design = dir.Copy("demo.json");
    const std::string rules = dir.Copy("corrections.csv");
    std::vector<std::string> args = c::Options();
    args.push_back(design);
    const CliResult result = RunCli(args, dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("Completed successfully! 2 parts corrected\n"));
    EXPECT_THAT(result.out, HasSubstr(std::string(c::kSummary) + "\n"));
    EXPECT_EQ(ReadFile(dir.File("report.csv")), c::kReport);
    // The two position files end their lines differently, parts.csv in LF and cpl.csv in CRLF.
    // With the wrong ending the '\r' would stay in the lines and no expected line would match.
    const std::vector<std::string> csv = Lines(ReadFile(dir.File("parts.csv")));
    const std::vector<std::string> cpl = Lines(ReadFile(dir.File("cpl.csv")), "\r\n");
    for (const std::string_view line : c::kCsvLines) {
        EXPECT_THAT(csv, ::testing::Contains(std::string(line)));
    }
    for (const std::string_view line : c::kCplLines) {
        EXPECT_THAT(cpl, ::testing::Contains(std::string(line)));
    }
    const std::vector<std::string> file = Lines(ReadFile(dir.File("demo.INS")), "\r\n");
    // Uncorrected, R1 is at 2.54, 1.27 with angle 90 in relative millimetres, so both its X and
    // its angle have changed. U2 is at -200 and 250.00 mil, which is -5.08 and 6.35 mm, so only
    // its angle has changed, from -90 to -270.
    EXPECT_THAT(RowOf(file, "R1"), ElementsAre("R1", "2.29", "1.27", "45", "RES_0805", "R0805"));
    EXPECT_THAT(RowOf(file, "U2"), ElementsAre("U2", "-5.08", "6.35", "-270", "SOIC_8", "SO8"));

    // The picture: each side's tick along the corrected angle (y down in SVG),
    // the unmatched parts ringed, the rules file in the legend.
    const std::string svg = ReadFile(dir.File("parts.svg"));
    // Cuts out one side's drawing, from its group up to its labels, so that a match on the other
    // side does not count. If the group is missing, find gives npos and substr throws, which fails
    // the test.
    const auto sideGroup = [&svg](const std::string& id) {
        const std::size_t start = svg.find("<g id=\"" + id + "\"");
        return svg.substr(start, svg.find("<g class=\"labels\">", start) - start);
    };
    // The path draws a cross of 0.6 and returns to its centre, then draws the tick as one unit
    // along the angle. At 45 degrees that is (0.70711, 0.70711), with Y negated for SVG.
    EXPECT_THAT(sideGroup("top"), HasSubstr("M2.29 -1.27m-0.3 0h0.6m-0.3 -0.3v0.6m0 -0.3l0.70711 -0.70711"));
    // U2's X is positive here though it is negated in the insertion file. Its angle of -270 is the
    // same direction as 90, so the tick is (0, 1), written as "0 -1" with Y pointing down.
    EXPECT_THAT(sideGroup("bottom"), HasSubstr("M5.08 -6.35m-0.3 0h0.6m-0.3 -0.3v0.6m0 -0.3l0 -1"));
    // The closing quote is left out of the pattern, so the class attribute may go on with further
    // names.
    EXPECT_THAT(sideGroup("top"), HasSubstr("class=\"unmatched"));
    EXPECT_THAT(sideGroup("bottom"), HasSubstr("class=\"unmatched"));
    // Four parts are listed and two were corrected, which leaves the two ringed ones, one on each
    // side.
    EXPECT_THAT(svg, HasSubstr(">Corrections: corrections.csv | ringed: no rule (2)"));
}

TEST(TavrelCli, ABadRulesFileRefusesTheRunAndWritesNothing)
{
    // Each case pairs the text of a rules file with the error it must give. No text at all
    // (nullopt) stands for a folder in the file's place, which an empty string could not express,
    // since that is an empty file.
    std::vector<std::pair<std::optional<std::string_view>, std::string_view>> cases;
    for (const corrections_case::BadRules& bad : corrections_case::kBadRules) {
        cases.emplace_back(bad.rules, bad.error);
    }
    // A folder in its place opens as a stream and reads as nothing.
    cases.emplace_back(std::nullopt, "cannot read the rules file rules.csv: Is a directory");
    for (const auto& [rules, error] : cases) {
        SCOPED_TRACE(rules.value_or("a folder"));
        const TempDir dir;
        const std::string design = dir.Copy("demo.json");
        if (rules) {
            WriteFile(dir.File("rules.csv"), std::string(*rules));
        } else {
            std::filesystem::create_directory(dir.File("rules.csv"));
        }
        const CliResult result =
            RunCli({"--corrections", "rules.csv", "--csv", "parts.csv", "--corrections-report", "report.csv", design},
                   dir.Path());
        // A bad rules file fails the run with status 1, while a bad format file is treated like a
        // wrong command line and gives 2.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, HasSubstr("tavrel-cli: " + std::string(error)));
        EXPECT_THAT(result.err, HasSubstr("nothing written"));
        // Neither the insertion file nor any of the outputs asked for exists, so the rules are
        // judged before the first file is written.
        EXPECT_THAT(dir.Names(), ElementsAre("demo.json", "rules.csv"));
    }
}

// Every --export from one run; a side without parts and the through-hole parts
// a machine file leaves out are said.
TEST(TavrelCli, ExportsWriteEveryFileOfOneRun)
{
    const TempDir dir;
    const std::string design = dir.Copy("demo.json");
    // A small format of the test's own, with two columns. It shows that a format read from a file
    // can be used by --export in the same run and is listed with the others.
    WriteFile(dir.File("mine.fmt"), "format = mine\ncolumn = ref R\ncolumn = x X\n");
    const CliResult result =
        RunCli({"--verbose", "--format-file", "mine.fmt", "--export", "kicad-pos=demo.pos", "--export=yy1=m.csv",
                "--export", "mine=mine.txt", "--csv", "a.csv", "--export", "kicad-csv=b.csv", design},
               dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // These formats write one file per side and put the side before the extension: demo.pos
    // becomes demo-top.pos and demo-bottom.pos, and m.csv is split in the same way.
    EXPECT_THAT(result.out, HasSubstr("kicad-pos: demo-top.pos\nkicad-pos: demo-bottom.pos\n"));
    EXPECT_THAT(result.out, HasSubstr("yy1: 2 through-hole parts left out (the format lists SMT parts only)\n"));
    EXPECT_THAT(dir.Names(), ElementsAre("a.csv", "b.csv", "demo-bottom.pos", "demo-top.pos", "demo.INS", "demo.json",
                                         "m-bottom.csv", "m-top.csv", "mine.fmt", "mine.txt"));
    // --csv and the kicad-csv export are expected to give the same bytes, so a change to one has
    // to be made in the other too.
    EXPECT_EQ(ReadFile(dir.File("a.csv")), ReadFile(dir.File("b.csv")));
    EXPECT_THAT(ReadFile(dir.File("mine.txt")), ::testing::StartsWith("R,X\r\nJ1,"));

    const CliResult list = RunCli({"--list-formats", "--format-file", "mine.fmt"}, dir.Path());
    EXPECT_EQ(list.exitCode, 0);
    const std::vector<std::string> lines = Lines(list.out);
    // Eight formats of the program and the one from the file, which comes last. Adding a format
    // changes this count and the index used below.
    ASSERT_EQ(lines.size(), 9u);
    // "kicad-pos" has 9 characters and two blanks follow it, which makes the 11 compared. The
    // description after them is left open.
    EXPECT_EQ(lines[0].substr(0, 11), "kicad-pos  ");
    EXPECT_EQ(lines[8], "mine  mine");
}

TEST(TavrelCli, ExportUsageErrorsAndABadFormatFileWriteNothing)
{
    const TempDir dir;
    const std::string design = dir.Copy("demo.json");
    // The fault is on the third line, which is where the 3 in the expected "bad.fmt:3:" comes
    // from.
    WriteFile(dir.File("bad.fmt"), "format = x\ncolumn = ref R\nangle-range = 0..180\n");
    WriteFile(dir.File("good.fmt"), "format = g\ncolumn = ref R\n");
    // usageLine says whether the usage text must follow the error. It does for a wrong command
    // line, but not when the fault lies in a format file. The clashes are found by the file meant,
    // not by its spelling: x.csv and ./x.csv are one file, and kicad-pos=p.pos collides with
    // p-top.pos because of the name its top side gets.
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string error;
        bool usageLine;
    } const rows[] = {
        {"no =FILE", {"--export", "jlcpcb", design}, "option '--export' needs NAME=FILE, not 'jlcpcb'", true},
        {"an empty FILE", {"--export=jlcpcb=", design}, "option '--export' needs NAME=FILE, not 'jlcpcb='", true},
        {"an unknown name",
         {"--export", "gerber=g.txt", design},
         "unknown format 'gerber' in --export (tavrel-cli --list-formats lists them)",
         true},
        {"two exports to one file",
         {"--export", "jlcpcb=x.csv", "--export", "pcbway=./x.csv", design},
         "two outputs to one file './x.csv': --export jlcpcb=x.csv and --export pcbway=./x.csv",
         true},
        {"a side file over --csv",
         {"--csv", "p-top.pos", "--export", "kicad-pos=p.pos", design},
         "two outputs to one file 'p-top.pos': --csv and --export kicad-pos=p.pos",
         true},
        {"an export over the design",
         {"--export", "jlcpcb=" + design, design},
         "--export jlcpcb=" + design + " would replace the input '" + design + "'",
         true},
        {"an export over a format file",
         {"--format-file", "good.fmt", "--csv", "good.fmt", design},
         "--csv would replace the input 'good.fmt'",
         true},
        {"a bad format file",
         {"--format-file", "bad.fmt", "--export", "x=x.txt", design},
         "bad.fmt:3: invalid value '0..180' for angle-range (0..360, -180..180 or as-is)",
         false},
        {"a missing format file",
         {"--format-file", "none.fmt", design},
         "none.fmt: cannot read the format file: No such file or directory",
         false},
        {"a folder as a format file",
         {"--format-file", ".", design},
         ".: cannot read the format file: Is a directory",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CliResult result = RunCli(row.args, dir.Path());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        const std::vector<std::string> err = Lines(result.err);
        ASSERT_GE(err.size(), 2u);
        EXPECT_THAT(err[0], HasSubstr("tavrel-cli: " + row.error));
        // Compared with the flag in both directions, so a usage line printed after a format file's
        // fault fails the test as well.
        EXPECT_EQ(err[1].starts_with("usage: tavrel-cli "), row.usageLine) << err[1];
    }
    EXPECT_THAT(dir.Names(), ElementsAre("bad.fmt", "demo.json", "good.fmt"));
}

// An export that cannot be written fails the run as a failed --csv does: the
// exports are outputs of the run like the others, so nothing new is written,
// and every old file (the insertion file, the other outputs) is left as it was.
TEST(TavrelCli, AnExportThatCannotBeWrittenFailsTheRun)
{
    const TempDir dir;
    const std::string design = dir.Copy("demo.json");
    // Puts an old file wherever this run would write, including demo.INS, the default name for
    // demo.json. Only the target in the missing folder has none.
    for (const char* old : {"demo.INS", "j.csv", "parts.csv", "board.svg", "report.csv"}) {
        WriteFile(dir.File(old), "old");
    }
    // A valid rule that matches R1, so that the corrections are not what stops the run.
    WriteFile(dir.File("rules.csv"), "match,pattern,rotation,dx,dy\ndesignator,^R,90,0,0\n");
    const CliResult result =
        RunCli({"--export", "jlcpcb=j.csv", "--export", "pcbway=no-such-folder/p.csv", "--csv", "parts.csv",
                "--preview", "board.svg", "--corrections", "rules.csv", "--corrections-report", "report.csv", design},
               dir.Path());
    // The export that cannot be written comes after one that can. This shows that j.csv is held
    // back too, although nothing is wrong with it.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("no-such-folder/p.csv"));
    EXPECT_THAT(result.out, Not(HasSubstr("Parts:")));
    EXPECT_THAT(dir.Names(),
                ElementsAre("board.svg", "demo.INS", "demo.json", "j.csv", "parts.csv", "report.csv", "rules.csv"));
    // The names alone would not reveal a file that was replaced, so the old contents are checked
    // as well.
    for (const char* old : {"demo.INS", "j.csv", "parts.csv", "board.svg", "report.csv"}) {
        EXPECT_EQ(ReadFile(dir.File(old)), "old") << old;
    }
}

} // namespace
} // namespace tavrel
