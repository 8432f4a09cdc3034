// tavrel-cli.exe as a Windows user runs it: with the test dbx32.dll beside it
// (the editor's open design), with a design argument, in a comma locale, over
// a read-only file, and with paths outside ASCII.

#include "cli/corrections_cases.h"
#include "cli/platform_cases.h"
#include "support/insertion_text.h"
#include "version/version_info.h"
#include "win32_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;

// A folder holding a copy of tavrel-cli.exe, and a dbx32.dll variant beside it
// unless variant is empty.
class ProgramFolder : public test::ScratchDir {
public:
    // Null, not an empty string, is what leaves the folder without a dbx32.dll. The library is
    // copied beside the program because Windows looks in a program's own folder early when a DLL
    // is asked for by bare name.
    explicit ProgramFolder(const char* variant) : ScratchDir("tavrel-win")
    {
        // This form of copy_file throws on failure, so a program that was not built stops the test
        // here and not later as a puzzling exit code.
        fs::copy_file(test::CliProgram(), Path() / "tavrel-cli.exe");
        if (variant != nullptr) {
            fs::copy_file(test::TestLibrary(variant), Path() / "dbx32.dll");
        }
    }
    // Copies a design of the source tree here, as `as` when given.
    fs::path Design(const std::string& source, const std::wstring& as = {}) const
    {
        const fs::path from = fs::path(TAVREL_SOURCE_DIR) / source;
        const fs::path target = Path() / (as.empty() ? from.filename().wstring() : as);
        // copy_file without options throws when the target exists. A test that copies the same
        // name twice into one folder has to remove the first copy, or give another name through
        // `as`.
        fs::copy_file(from, target);
        return target;
    }
    // The folder is handed over as well as the program's path, so that relative arguments such as
    // rules.csv or parts.csv mean files in it. Each environment pair is a name and its value.
    test::ProgramResult Run(const std::vector<std::wstring>& args,
                            std::vector<std::pair<std::wstring, std::wstring>> environment = {}) const
    {
        return RunProgram(Path() / "tavrel-cli.exe", args, Path(), environment);
    }
    // Looks for an insertion file under whatever base name, so a refused run cannot hide one under
    // an unexpected name. Only the two spellings .INS and .ins count, and only in the folder
    // itself, not in folders below it.
    bool AnyInsertionFile() const
    {
        for (const auto& entry : fs::directory_iterator(Path())) {
            const std::wstring extension = entry.path().extension().wstring();
            if (extension == L".INS" || extension == L".ins") {
                return true;
            }
        }
        return false;
    }
};

// Widens one char at a time, which is right for ASCII only: the two UTF-8 bytes of an accented
// letter would become two wrong UTF-16 units. Arguments outside ASCII are written as wide literals
// in the tests instead.
std::vector<std::wstring> Wide(const std::vector<std::string>& args)
{
    std::vector<std::wstring> wide;
    for (const std::string& arg : args) {
        wide.emplace_back(arg.begin(), arg.end());
    }
    return wide;
}

// No design argument is given: the path goes to the test library through TAVREL_TEST_DBX_DESIGN,
// so the run takes the editor's route. Each design is copied under the one name case.design, which
// is why each case is expected to write case.INS.
TEST(CliWin32, TheEditorsDesignThroughDbx32GivesTheLinuxFiles)
{
    const ProgramFolder folder("plain");
    for (const PlatformCase& c : PlatformCases()) {
        SCOPED_TRACE(c.ExpectedName());
        const fs::path design = folder.Design(c.design, L"case.design");
        const auto result = folder.Run(Wide(c.Options()), {{L"TAVREL_TEST_DBX_DESIGN", design.wstring()}});
        ASSERT_EQ(result.exitCode, 0u) << result.err;
        EXPECT_THAT(result.out, HasSubstr("Completed successfully! "));
        const fs::path written = folder.Path() / "case.INS";
        EXPECT_EQ(test::FromFileInLine(ReadFile(written.string())), ReadFile(PlatformExpectedPath(c)));
        // Both files go before the next case: the next copy to case.design would throw if the old
        // one were there, and a leftover case.INS could pass for the output of a run that wrote
        // none.
        fs::remove(written);
        fs::remove(design);
    }
}

TEST(CliWin32, TheServerTerminatedOpenIsRetriedOnceWithACloseBetween)
{
    const ProgramFolder folder("plain");
    const fs::path design = folder.Design("examples/demo.json");
    const fs::path log = folder.Path() / "calls.log";
    // With @1 only the first TOpenDesign answers 32102 and the next one 0, as the log lines below
    // confirm. The failure test further down leaves out @1, and there the run ends in an error.
    const auto result = folder.Run({}, {{L"TAVREL_TEST_DBX_DESIGN", design.wstring()},
                                        {L"TAVREL_TEST_DBX_SCRIPT", L"TOpenDesign=32102@1"},
                                        {L"TAVREL_TEST_DBX_LOG", log.wstring()}});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_TRUE(fs::exists(folder.Path() / "demo.INS"));
    // The close after the failed open answers what it answers; one reopen follows.
    const std::string calls = ReadFile(log.string());
    std::vector<std::string> lines;
    std::istringstream in(calls);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // An assertion and not an expectation, because the lines after it index up to lines[3] and
    // would read past the end of a shorter log.
    ASSERT_GE(lines.size(), 4u) << calls;
    EXPECT_EQ(lines[0], "TOpenDesign 32102");
    EXPECT_THAT(lines[1], ::testing::StartsWith("TCloseDesign "));
    EXPECT_EQ(lines[2], "TOpenDesign 0");
    EXPECT_EQ(lines[3], "TGetDesignInfo 0");
}

#if TAVREL_HAVE_RE2
// The Linux run's corrections and refusals (cli/corrections_cases.h), read and
// written by tavrel-cli.exe.
TEST(CliWin32, CorrectionsGiveTheLinuxResults)
{
    namespace c = corrections_case;
    // No library is needed, since the design is passed as an argument. The design and the rules
    // are copied in before the run, because the options name their files relative to this folder.
    const ProgramFolder folder(nullptr);
    const fs::path design = folder.Design("tests/cli/data/demo.json");
    folder.Design("tests/cli/data/corrections.csv");
    std::vector<std::string> args = c::Options();
    args.push_back(design.string());
    const auto result = folder.Run(Wide(args));
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_THAT(result.out, HasSubstr(std::string(c::kSummary) + "\r\n"));
    EXPECT_EQ(ReadFile((folder.Path() / "report.csv").string()), c::kReport);
    const std::string csv = ReadFile((folder.Path() / "parts.csv").string());
    // The two CSV outputs differ in their line ends: these lines must be followed directly by a
    // bare line feed, those of cpl.csv below by carriage return and line feed. A change of either
    // line end fails the test although the text is the same.
    for (const std::string_view line : c::kCsvLines) {
        EXPECT_THAT(csv, HasSubstr(std::string(line) + "\n"));
    }
    const std::string cpl = ReadFile((folder.Path() / "cpl.csv").string());
    for (const std::string_view line : c::kCplLines) {
        EXPECT_THAT(cpl, HasSubstr(std::string(line) + "\r\n"));
    }
    const std::string file = ReadFile((folder.Path() / "demo.INS").string());
    // The columns are padded with spaces, so each gap is matched as one or more of them and a
    // change of width alone does not fail the test. The dots are escaped to match only a decimal
    // point.
    EXPECT_THAT(file, ::testing::ContainsRegex("R1 +2\\.29 +1\\.27 +45 +RES_0805 +R0805"));
    EXPECT_THAT(file, ::testing::ContainsRegex("U2 +-5\\.08 +6\\.35 +-270 +SOIC_8 +SO8"));

    // A rules file named outside ASCII is read by its UTF-16 name.
    const fs::path named = folder.Design("tests/cli/data/corrections.csv", L"r\u00e8gles-\u03a9.csv");
    // Only the bare file name is passed. Code page 1252 has the first accented letter but not the
    // Greek one, so a detour through that code page would lose the name. This run overwrites the
    // demo.INS of the first.
    const auto again = folder.Run({L"--corrections", named.filename().wstring(), design.wstring()});
    ASSERT_EQ(again.exitCode, 0u) << again.err;
    EXPECT_THAT(again.out, HasSubstr("Completed successfully! 2 parts corrected"));

    for (const auto& [rules, error] : c::kBadRules) {
        SCOPED_TRACE(rules);
        // A fresh folder for each faulty rules text: the shared one already holds demo.INS and
        // parts.csv from the good runs, so the checks that neither exists would fail there.
        const ProgramFolder bad(nullptr);
        const fs::path other = bad.Design("tests/cli/data/demo.json");
        // The stream is a temporary, destroyed at the end of the statement. The text is therefore
        // flushed and the file closed before the program opens it.
        std::ofstream(bad.Path() / "rules.csv", std::ios::binary) << rules;
        const auto refused = bad.Run({L"--corrections", L"rules.csv", L"--csv", L"parts.csv", other.wstring()});
        EXPECT_EQ(refused.exitCode, 1u);
        EXPECT_THAT(refused.err, HasSubstr("tavrel-cli: " + std::string(error)));
        EXPECT_THAT(refused.err, HasSubstr("nothing written"));
        EXPECT_FALSE(bad.AnyInsertionFile());
        EXPECT_FALSE(fs::exists(bad.Path() / "parts.csv"));
    }
}
#else
// Built without RE2 (its source could not be fetched): a rules file is refused
// plainly, before anything is read or written.
TEST(CliWin32, CorrectionsAreRefusedAndNothingIsWritten)
{
    // The design itself is good and is given as an argument, so the refusal can only come from the
    // corrections option.
    const ProgramFolder folder(nullptr);
    const fs::path design = folder.Design("examples/demo.json");
    const fs::path rules = folder.Design("examples/corrections.csv");
    const auto result = folder.Run({L"--corrections", rules.wstring(), design.wstring()});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(result.err, HasSubstr("corrections are not available in this build"));
    EXPECT_THAT(result.err, HasSubstr("nothing written"));
    EXPECT_FALSE(folder.AnyInsertionFile());
}
#endif

TEST(CliWin32, AFailedOpenShowsTheDbxMessageAndWritesNothing)
{
    const ProgramFolder folder("plain");
    const fs::path design = folder.Design("examples/demo.json");
    // Neither script has a count, so for 32102 the one retry fails as well and the message reaches
    // the user. The second code shows that another failure gets its own text and not that of the
    // first.
    for (const auto& [script, message] : std::vector<std::pair<std::wstring, std::string>>{
             {L"TOpenDesign=32102", "DBX - Server Terminated"}, {L"TOpenDesign=32239", "DBX - Unable to open file"}}) {
        const auto result =
            folder.Run({}, {{L"TAVREL_TEST_DBX_DESIGN", design.wstring()}, {L"TAVREL_TEST_DBX_SCRIPT", script}});
        EXPECT_EQ(result.exitCode, 1u);
        EXPECT_THAT(result.err, HasSubstr(message));
        EXPECT_FALSE(folder.AnyInsertionFile());
    }
}

TEST(CliWin32, NoLibraryOrALibraryWithoutAnOperationIsRefusedClearly)
{
    const ProgramFolder alone(nullptr);
    auto result = alone.Run({});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(result.err, HasSubstr("Cannot load the design library dbx32.dll: "));
    EXPECT_THAT(result.err, HasSubstr("nothing written"));

    // This variant can be loaded but lacks one operation, so the error must name that operation
    // and not report a failed load. The design is a good one, which leaves the library as the only
    // reason to refuse.
    const ProgramFolder lacking("lacking");
    const fs::path design = lacking.Design("examples/demo.json");
    result = lacking.Run({}, {{L"TAVREL_TEST_DBX_DESIGN", design.wstring()}});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(result.err, HasSubstr("The design library dbx32.dll lacks the operation TGetPadShapeByLayer"));
    EXPECT_FALSE(lacking.AnyInsertionFile());
}

TEST(CliWin32, ADesignArgumentIsServedByOurReplacementEvenBesideTheLibrary)
{
    // The deficient library is chosen on purpose. The test before shows that a run using it ends
    // with exit code 1, so exit code 0 here proves that the design argument was served without it.
    const ProgramFolder folder("lacking");
    const fs::path design = folder.Design("examples/demo.kicad_pcb");
    const auto result = folder.Run({design.wstring()});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    // Status line 0 shows the path in lower case, as the editor's users know it.
    std::string saved = fs::path(design).replace_extension(".ins").string();
    // For demo.kicad_pcb the expected name ends in demo.ins. The cast to unsigned char is needed
    // because tolower is undefined for negative values, which a plain char above 127 can have.
    for (char& c : saved) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_THAT(result.out, HasSubstr("File saved as " + saved + "\r\n"));
}

// The user's decimal separator, set as Control Panel sets it.
class CommaLocale {
public:
    // This changes the setting of the whole user account, not only of this process, which is how
    // the separately started program gets to see it. The old separator has to be read before the
    // new one is set.
    CommaLocale()
    {
        wchar_t old[16] = {};
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, old, 16);
        m_old = old;
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L",");
    }
    // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
    // Without it the comma would stay in the user's settings and affect later tests and other
    // programs.
    ~CommaLocale() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, m_old.c_str()); }

private:
    std::wstring m_old;
};

TEST(CliWin32, ACommaLocaleGivesTheComma)
{
    const ProgramFolder folder(nullptr);
    const fs::path design = folder.Design("examples/demo.json");
    // Has to exist before the program starts and live until it has ended. Being a named local it
    // lasts to the end of the test; an unnamed temporary would restore the separator at once.
    const CommaLocale comma;
    const auto result = folder.Run({design.wstring()});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    const std::string written = ReadFile((folder.Path() / "demo.INS").string());
    EXPECT_THAT(written, HasSubstr(" 3147,64 "));
    EXPECT_THAT(written, HasSubstr(" 787,40 "));
    // The comma forms above could be present while another place still writes a point, so the same
    // number is also checked not to appear in its point form.
    EXPECT_THAT(written, Not(HasSubstr(" 787.40 ")));
}

TEST(CliWin32, AFileThatCannotBeReplacedKeepsItsOldBytes)
{
    const ProgramFolder folder(nullptr);
    const fs::path design = folder.Design("examples/demo.json");
    const fs::path target = folder.Path() / "demo.INS";
    const std::string old = "an older insertion file\r\n";
    std::ofstream(target, std::ios::binary) << old;
    // Windows refuses to replace a file that has the read-only attribute, while new files can
    // still be made in the folder. The failure thus comes at the replacement, and not at creating
    // a temporary as in the next test.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto result = folder.Run({design.wstring()});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(result.err, HasSubstr("Cannot write " + target.string() + ": "));
    EXPECT_EQ(ReadFile(target.string()), old);
    // A plain delete also refuses a read-only file, so the attribute is cleared to let the scratch
    // folder be emptied. The checks above are EXPECT and not ASSERT, so this line is reached even
    // when they fail.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A folder that refuses new files: the temporary cannot be made, the old file stays.
TEST(CliWin32, AReadOnlyFolderKeepsTheOldFile)
{
    const ProgramFolder folder(nullptr);
    const fs::path design = folder.Design("examples/demo.json");
    const std::string old = "an older insertion file\r\n";
    const fs::path locked = folder.Path() / "locked";
    fs::create_directory(locked);
    // The design is copied into the locked folder because the insertion file is written beside its
    // design. Both files must be in place before the permissions are taken away.
    const fs::path lockedDesign = locked / "demo.json";
    fs::copy_file(design, lockedDesign);
    const fs::path lockedTarget = locked / "demo.INS";
    std::ofstream(lockedTarget, std::ios::binary) << old;
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Real Windows ignores the read-only attribute of a folder when files are created in it, so
    // the test tries it out. If the probe opens, the folder refuses nothing and the run would
    // prove nothing.
    const bool refuses = !std::ofstream(locked / "probe").is_open();
    if (refuses) {
        const auto lockedResult = folder.Run({lockedDesign.wstring()});
        EXPECT_EQ(lockedResult.exitCode, 1u);
        EXPECT_THAT(lockedResult.err, HasSubstr("cannot create a file in"));
        EXPECT_EQ(ReadFile(lockedTarget.string()), old);
    }
    // Write access is given back before the skip below, because GTEST_SKIP returns from the test
    // at once and would leave a locked folder that may not be removable.
    fs::permissions(locked, fs::perms::owner_all);
    if (!refuses) {
        GTEST_SKIP() << "this system lets us create files in a read-only folder (running as root?)";
    }
}

// Our library's records carry UTF-8: a path need not fit the code page.
TEST(CliWin32, PathsInsideAndOutsideTheCodePageWork)
{
    const ProgramFolder folder(nullptr);
    // Code page 1252 can hold the first name; the second, in Chinese characters, it cannot. The
    // names differ, so both cases can share one folder without the copies or the outputs
    // colliding.
    for (const std::wstring name : {L"d\u00e9sign \u00e9t\u00e9", L"\u8bbe\u8ba1"}) {
        const fs::path design = folder.Design("examples/demo.json", name + L".json");
        const auto result = folder.Run({design.wstring()});
        ASSERT_EQ(result.exitCode, 0u) << result.err;
        EXPECT_TRUE(fs::exists(folder.Path() / (name + L".INS")));
    }
}

// "major.minor.revision" of the project, as the build made it.
std::string ProjectVersion()
{
    // A project version 1.2.3 gives "1.2.3". The --version test uses it as it is, and the manifest
    // test adds ".0", since a manifest's version has four parts.
    return std::to_string(kBuiltInVersionInfo.major) + "." + std::to_string(kBuiltInVersionInfo.minor) + "." +
           std::to_string(kBuiltInVersionInfo.revision);
}

TEST(CliWin32, VersionTextsComeFromTheVersionResource)
{
    VersionInfo read{};
    ASSERT_TRUE(ReadVersionResource(test::CliProgram().c_str(), read));
    // The literal name is checked besides the built-in one: comparing only the resource with the
    // built-in constants would also pass if both were empty or wrong in the same way.
    EXPECT_EQ(read.productName, "Tavrel");
    EXPECT_EQ(read.productName, kBuiltInVersionInfo.productName);
    EXPECT_EQ(read.major, kBuiltInVersionInfo.major);
    EXPECT_EQ(read.minor, kBuiltInVersionInfo.minor);
    EXPECT_EQ(read.revision, kBuiltInVersionInfo.revision);
    EXPECT_EQ(read.fileDescription, kBuiltInVersionInfo.fileDescription);
    EXPECT_EQ(read.legalCopyright, kBuiltInVersionInfo.legalCopyright);
    EXPECT_EQ(read.companyName, kBuiltInVersionInfo.companyName);
    EXPECT_EQ(read.comments, kBuiltInVersionInfo.comments);

    const ProgramFolder folder(nullptr);
    EXPECT_EQ(folder.Run({L"--version"}).out,
              std::string(kBuiltInVersionInfo.productName) + " " + ProjectVersion() + "\r\n");
}

// The editor's library gives its texts in the system code page: each output
// gets them as the user wrote them, the insertion file in the code page, the
// CSV and the picture in UTF-8; so does a folder outside ASCII.
TEST(CliWin32, CodePageTextsReachEveryOutputAsWritten)
{
    // An assertion, since under another code page the single bytes expected in the insertion file
    // would stand for other characters and the failures below would mislead.
    ASSERT_EQ(GetACP(), 1252u) << "the bytes below are those of code page 1252";
    const ProgramFolder folder("plain");
    const fs::path inner = folder.Path() / L"caf\u00e9";
    fs::create_directory(inner);
    std::string design = ReadFile((fs::path(TAVREL_SOURCE_DIR) / "examples/demo.json").string());
    const std::string from = R"({"refDes": "R1", "type": "10k", "pattern": "R_0402")";
    // The literals are split because a hex escape takes in all hex digits that follow: "\xA9"
    // directly before "1" would be read as \xA91, which does not fit a char. The same holds before
    // "F" and "5"; before a space or a quote no split is needed.
    const std::string to = "{\"refDes\": \"R\xC3\xA9"
                           "1\", \"type\": \"10\xC2\xB5"
                           "F \xC2\xB1"
                           "5%\", "
                           "\"pattern\": \"R_0402 90\xC2\xB0\"";
    // Guards the next line: replace with npos as its position throws. It fails when the R1 entry
    // of demo.json is edited, and then the text above has to follow.
    ASSERT_NE(design.find(from), std::string::npos);
    design.replace(design.find(from), from.size(), to);
    std::ofstream(inner / L"board.json", std::ios::binary) << design;

    // The CSV and the picture get explicit paths. The insertion file gets none and is expected
    // beside the design, in the folder whose own name is outside ASCII.
    const auto result =
        folder.Run({L"--csv", (inner / L"board.csv").wstring(), L"--preview", (inner / L"board.svg").wstring()},
                   {{L"TAVREL_TEST_DBX_DESIGN", (inner / L"board.json").wstring()}});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_THAT(result.out, HasSubstr("\\caf\xC3\xA9\\board.ins")) << "a pipe gets UTF-8";
    const std::string insertion = ReadFile(inner / L"board.INS");
    // One byte, E9, stands for the accented letter here, where UTF-8 has C3 A9 as in the CSV
    // below. A file written in UTF-8 would have A9 before the "1" and not match.
    EXPECT_THAT(insertion, HasSubstr("R\xE9"
                                     "1 "));
    EXPECT_THAT(insertion, HasSubstr("10\xB5"
                                     "F \xB1"
                                     "5%"));
    EXPECT_THAT(insertion, HasSubstr("R_0402 90\xB0"));
    EXPECT_THAT(insertion, HasSubstr("\\caf\xE9\\board.json"));
    const std::string csv = ReadFile(inner / L"board.csv");
    EXPECT_THAT(csv, HasSubstr("R\xC3\xA9"
                               "1"));
    EXPECT_THAT(csv, HasSubstr("10\xC2\xB5"
                               "F \xC2\xB1"
                               "5%"));
    EXPECT_THAT(csv, HasSubstr("R_0402 90\xC2\xB0"));
    const std::string picture = ReadFile(inner / L"board.svg");
    EXPECT_THAT(picture, HasSubstr("R\xC3\xA9"
                                   "1"));
    EXPECT_THAT(picture, HasSubstr("\\caf\xC3\xA9\\board.INS"));
}

// Without the flag a 32-bit program gets 2 GB of address space even on a
// 64-bit system, and a large design fails for want of memory; without the
// manifest's long-path awareness a real Windows refuses paths past MAX_PATH.
// The manifest names the program's own version, not one left from a release before.
TEST(CliWin32, BothProgramsAreLargeAddressAwareAndLongPathAware)
{
    for (const fs::path& program : {test::CliProgram(), fs::path(TAVREL_WINDOW_PATH)}) {
        SCOPED_TRACE(program.string());
        const std::string image = ReadFile(program);
        // The four bytes at 0x3C give the offset of the PE header, so the file must reach past
        // 0x40 before they are read.
        ASSERT_GT(image.size(), 0x40u);
        std::uint32_t header = 0;
        std::memcpy(&header, image.data() + 0x3C, sizeof header);
        // The 24 bytes are the 4 of the signature and the 20 of the COFF header after it, which
        // covers both reads below.
        ASSERT_LT(header + 24u, image.size());
        // The length 4 is given explicitly, because a string made from the bare literal would stop
        // at the first zero byte and hold only "PE".
        ASSERT_EQ(image.compare(header, 4, std::string("PE\0\0", 4)), 0);
        std::uint16_t characteristics = 0;
        // The characteristics are the last two bytes of the COFF header: 4 for the signature plus
        // 18 gives 22. With the header at 0x80 they are read at 0x96. memcpy is used because the
        // offset need not be aligned.
        std::memcpy(&characteristics, image.data() + header + 22, sizeof characteristics);
        EXPECT_NE(characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE, 0);

        // Loaded as a data file, the program is mapped only for its resources and none of its code
        // runs, so it does not matter whether its bitness matches that of the test.
        const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
        ASSERT_NE(found, nullptr);
        // A resource has no closing zero, so its size is passed along. The string takes a copy,
        // which must be made before FreeLibrary unmaps the module.
        const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, found))),
                                   SizeofResource(module, found));
        EXPECT_THAT(manifest, HasSubstr(">true</longPathAware>"));
        EXPECT_THAT(manifest, HasSubstr(" version=\"" + ProjectVersion() + ".0\" processorArchitecture=\"x86\"/>"));
        FreeLibrary(module);
    }
}

// A design in a folder far deeper than MAX_PATH: read, and its file written beside it.
TEST(CliWin32, ADesignPastMaxPathIsReadAndWritten)
{
    const ProgramFolder folder(nullptr);
    fs::path deep = folder.Path();
    // Eight names of 40 letters, each with a separator, add 8 * 41 = 328 characters. That passes
    // MAX_PATH (260) however short the scratch folder's path is, while each single name stays well
    // below the limit of 255.
    for (int i = 0; i < 8; ++i) {
        deep /= std::wstring(40, static_cast<wchar_t>(L'a' + i));
    }
    fs::create_directories(deep);
    ASSERT_GT(deep.wstring().size(), 300u);
    fs::copy_file(fs::path(TAVREL_SOURCE_DIR) / "examples/demo.json", deep / L"demo.json");
    const auto result = folder.Run({(deep / L"demo.json").wstring()});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    // Finding the part U1 shows that the design was really read through the long path, and not
    // just that a file was created there.
    EXPECT_THAT(ReadFile(deep / L"demo.INS"), HasSubstr("U1"));
}

} // namespace
} // namespace tavrel
