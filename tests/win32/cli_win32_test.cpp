// tavrel-cli.exe as a Windows user runs it: with the test dbx32.dll beside it
// (the editor's open design), with a design argument, in a comma locale, over
// a read-only file, and with paths outside ASCII.

#include "cli/platform_cases.h"
#include "support/insertion_text.h"
#include "version/version_info.h"
#include "win32_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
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
    explicit ProgramFolder(const char* variant) : ScratchDir("tavrel-win")
    {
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
        fs::copy_file(from, target);
        return target;
    }
    test::ProgramResult Run(const std::vector<std::wstring>& args,
                            std::vector<std::pair<std::wstring, std::wstring>> environment = {}) const
    {
        return RunProgram(Path() / "tavrel-cli.exe", args, Path(), environment);
    }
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

std::vector<std::wstring> Wide(const std::vector<std::string>& args)
{
    std::vector<std::wstring> wide;
    for (const std::string& arg : args) {
        wide.emplace_back(arg.begin(), arg.end());
    }
    return wide;
}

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
        fs::remove(written);
        fs::remove(design);
    }
}

TEST(CliWin32, TheServerTerminatedOpenIsRetriedOnceWithACloseBetween)
{
    const ProgramFolder folder("plain");
    const fs::path design = folder.Design("examples/demo.json");
    const fs::path log = folder.Path() / "calls.log";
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
    ASSERT_GE(lines.size(), 4u) << calls;
    EXPECT_EQ(lines[0], "TOpenDesign 32102");
    EXPECT_THAT(lines[1], ::testing::StartsWith("TCloseDesign "));
    EXPECT_EQ(lines[2], "TOpenDesign 0");
    EXPECT_EQ(lines[3], "TGetDesignInfo 0");
}

// The Windows build has no linear-time pattern engine: a rules file is refused
// plainly, before anything is read or written.
TEST(CliWin32, CorrectionsAreRefusedAndNothingIsWritten)
{
    const ProgramFolder folder(nullptr);
    const fs::path design = folder.Design("examples/demo.json");
    const fs::path rules = folder.Design("examples/corrections.csv");
    const auto result = folder.Run({L"--corrections", rules.wstring(), design.wstring()});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(result.err, HasSubstr("corrections are not available in this build"));
    EXPECT_THAT(result.err, HasSubstr("nothing written"));
    EXPECT_FALSE(folder.AnyInsertionFile());
}

TEST(CliWin32, AFailedOpenShowsTheDbxMessageAndWritesNothing)
{
    const ProgramFolder folder("plain");
    const fs::path design = folder.Design("examples/demo.json");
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

    const ProgramFolder lacking("lacking");
    const fs::path design = lacking.Design("examples/demo.json");
    result = lacking.Run({}, {{L"TAVREL_TEST_DBX_DESIGN", design.wstring()}});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(result.err, HasSubstr("The design library dbx32.dll lacks the operation TGetPadShapeByLayer"));
    EXPECT_FALSE(lacking.AnyInsertionFile());
}

TEST(CliWin32, ADesignArgumentIsServedByOurReplacementEvenBesideTheLibrary)
{
    const ProgramFolder folder("lacking");
    const fs::path design = folder.Design("examples/demo.kicad_pcb");
    const auto result = folder.Run({design.wstring()});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    // Status line 0 shows the path in lower case, as the editor's users know it.
    std::string saved = fs::path(design).replace_extension(".ins").string();
    for (char& c : saved) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_THAT(result.out, HasSubstr("File saved as " + saved + "\r\n"));
}

// The user's decimal separator, set as Control Panel sets it.
class CommaLocale {
public:
    CommaLocale()
    {
        wchar_t old[16] = {};
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, old, 16);
        m_old = old;
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L",");
    }
    ~CommaLocale() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, m_old.c_str()); }

private:
    std::wstring m_old;
};

TEST(CliWin32, ACommaLocaleGivesTheComma)
{
    const ProgramFolder folder(nullptr);
    const fs::path design = folder.Design("examples/demo.json");
    const CommaLocale comma;
    const auto result = folder.Run({design.wstring()});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    const std::string written = ReadFile((folder.Path() / "demo.INS").string());
    EXPECT_THAT(written, HasSubstr(" 3147,64 "));
    EXPECT_THAT(written, HasSubstr(" 787,40 "));
    EXPECT_THAT(written, Not(HasSubstr(" 787.40 ")));
}

TEST(CliWin32, AFileThatCannotBeReplacedKeepsItsOldBytes)
{
    const ProgramFolder folder(nullptr);
    const fs::path design = folder.Design("examples/demo.json");
    const fs::path target = folder.Path() / "demo.INS";
    const std::string old = "an older insertion file\r\n";
    std::ofstream(target, std::ios::binary) << old;
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto result = folder.Run({design.wstring()});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(result.err, HasSubstr("Cannot write " + target.string() + ": "));
    EXPECT_EQ(ReadFile(target.string()), old);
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
    const fs::path lockedDesign = locked / "demo.json";
    fs::copy_file(design, lockedDesign);
    const fs::path lockedTarget = locked / "demo.INS";
    std::ofstream(lockedTarget, std::ios::binary) << old;
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool refuses = !std::ofstream(locked / "probe").is_open();
    if (refuses) {
        const auto lockedResult = folder.Run({lockedDesign.wstring()});
        EXPECT_EQ(lockedResult.exitCode, 1u);
        EXPECT_THAT(lockedResult.err, HasSubstr("cannot create a file in"));
        EXPECT_EQ(ReadFile(lockedTarget.string()), old);
    }
    fs::permissions(locked, fs::perms::owner_all);
    if (!refuses) {
        GTEST_SKIP() << "this system lets us create files in a read-only folder (running as root?)";
    }
}

TEST(CliWin32, PathsInsideTheCodePageWorkAndOthersAreRefused)
{
    ASSERT_EQ(GetACP(), 1252u) << "the cases below are written for code page 1252";
    const ProgramFolder folder(nullptr);
    const fs::path inside = folder.Design("examples/demo.json", L"d\u00e9sign \u00e9t\u00e9.json");
    auto result = folder.Run({inside.wstring()});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_TRUE(fs::exists(folder.Path() / L"d\u00e9sign \u00e9t\u00e9.INS"));

    const fs::path outside = folder.Design("examples/demo.json", L"\u8bbe\u8ba1.json");
    result = folder.Run({outside.wstring()});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(result.err, HasSubstr("cannot be put into the design records"));
    EXPECT_THAT(result.err, HasSubstr("nothing written"));
    EXPECT_FALSE(fs::exists(folder.Path() / L"\u8bbe\u8ba1.INS"));
}

TEST(CliWin32, VersionTextsComeFromTheVersionResource)
{
    VersionInfo read{};
    ASSERT_TRUE(ReadVersionResource(test::CliProgram().c_str(), read));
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
    const std::string version =
        std::string(kBuiltInVersionInfo.productName) + " " + std::to_string(kBuiltInVersionInfo.major) + "." +
        std::to_string(kBuiltInVersionInfo.minor) + "." + std::to_string(kBuiltInVersionInfo.revision);
    EXPECT_EQ(folder.Run({L"--version"}).out, version + "\r\n");
}

} // namespace
} // namespace tavrel
