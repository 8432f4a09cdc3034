/*
 * Checks the About dialog's logic without its window: reading registry values, starting the system
 * information tool, finding such a tool on a search path, and building the dialog's texts and mail
 * link. The registry, launcher, file check and messages are replaced by fakes that hold prepared
 * answers or record calls, so StartSysInfo can be judged by what it tried as well as by what it
 * showed. Tests that need real files build them in a scratch folder and remove it afterwards. Most
 * of the larger tests run a table of cases, with a fresh fake registry for each.
 */
#include "about/about_texts.h"
#include "about/registry.h"
#include "about/sys_info.h"
#include "about/sysinfo_registry.h"
#include "fake_registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace tavrel {
namespace {

using test::FakeRegistry;
using test::FakeValue;
using test::StringValue;

constexpr std::string_view kKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

// A scratch folder of this process and test, so that builds testing side by side do not meet.
std::filesystem::path ScratchFolder()
{
    // The test info is null while no test runs, so this may be called only from a test body or its
    // SetUp and TearDown.
    return std::filesystem::temp_directory_path() / ("tavrel_about_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Covers how the type and bytes of a value that exists decide both the result and the text. True
// doesn't mean that text was delivered: expandable strings and unknown types succeed and leave the
// caller's string alone.
TEST(GetKeyValue, TurnsTheValueBytesIntoText)
{
    struct Case {
        const char* name;
        FakeValue value;
        bool expectedResult;
        std::string expectedText;
    };
    // 1024 bytes is the largest value that is read; one more, in the last case, makes the call
    // fail and empties the text.
    const std::string full(1024, 'x');
    // Strings with a NUL inside need their length spelled out, as a view made from a plain literal
    // stops at the first NUL. Numbers are stored with the lowest byte first: 03 00 01 00 is
    // 0x00010003, shown as &H10003 without leading zeros.
    const Case cases[] = {
        {"string with its terminating NUL", StringValue(std::string_view("C:\\Tools\\msinfo.exe\0", 20)), true,
         "C:\\Tools\\msinfo.exe"},
        {"string stored without a NUL keeps all its bytes", StringValue("C:\\Tools\\msinfo.exe"), true,
         "C:\\Tools\\msinfo.exe"},
        {"only the last NUL is dropped", StringValue(std::string_view("ab\0\0", 4)), true, std::string("ab\0", 3)},
        {"a single NUL is the empty string", StringValue(std::string_view("\0", 1)), true, ""},
        {"data size 0 names nothing", FakeValue{kRegSz, {}}, false, ""},
        {"expandable string leaves the text as passed",
         StringValue(std::string_view("%SystemRoot%\\x.exe\0", 19), kRegExpandSz), true, "as passed"},
        {"other types leave the text as passed", FakeValue{3, {1, 2, 3}}, true, "as passed"},
        {"number in hexadecimal, a zero byte inside it kept", FakeValue{kRegDword, {0x03, 0x00, 0x01, 0x00}}, true,
         "&H10003"},
        {"number zero", FakeValue{kRegDword, {0, 0, 0, 0}}, true, "&H0"},
        {"number with all bits set", FakeValue{kRegDword, {0xFF, 0xFF, 0xFF, 0xFF}}, true, "&HFFFFFFFF"},
        {"a value that fills the buffer exactly", StringValue(full), true, full},
        {"a value larger than the buffer fails", StringValue(full + "y"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        registry.Set(std::string(kKey), "PATH", c.value);
        // A recognisable start value separates text that was left alone from text that was
        // emptied.
        std::string text = "as passed";
        EXPECT_EQ(GetKeyValue(registry, kHkeyLocalMachine, kKey, "PATH", text), c.expectedResult);
        EXPECT_EQ(text, c.expectedText);
        EXPECT_EQ(registry.openCount, 0) << "the key must be closed again";
    }
}

// A failed read must clear the caller's string, so that an old value can't be taken for the
// answer, and must leave no key open.
TEST(GetKeyValue, FailsWithTheEmptyTextWhenNothingCanBeRead)
{
    struct Case {
        const char* name;
        std::uint32_t root;
        std::string_view key;
        std::string_view value;
    };
    // Each case spoils one part of a request that would otherwise succeed: the key, the value name
    // or the root.
    const Case cases[] = {
        {"missing key", kHkeyLocalMachine, "SOFTWARE\\Nowhere", "PATH"},
        {"missing value", kHkeyLocalMachine, kKey, "NOPE"},
        {"other root", 0x80000001u, kKey, "PATH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        registry.Set(std::string(kKey), "PATH", StringValue("C:\\x.exe"));
        std::string text = "stale";
        EXPECT_FALSE(GetKeyValue(registry, c.root, c.key, c.value, text));
        EXPECT_EQ(text, "");
        EXPECT_EQ(registry.openCount, 0);
    }
}

// Asking for write rights on the machine-wide keys fails for every user without
// administrator rights; reading needs none of them.
TEST(GetKeyValue, ReadsWithReadOnlyRightsSoNormalUsersSucceed)
{
    FakeRegistry registry;
    // Only the query right is granted, so the read has to manage with that right alone.
    registry.grantedAccess = kKeyQueryValue;
    registry.Set(std::string(kKey), "PATH", StringValue(std::string_view("C:\\x.exe\0", 9)));
    std::string text;
    EXPECT_TRUE(GetKeyValue(registry, kHkeyLocalMachine, kKey, "PATH", text));
    EXPECT_EQ(text, "C:\\x.exe");
}

// Notes each path before it decides the result, so a start that failed is recorded too and can be
// told from one that was never tried.
class FakeLauncher final : public ProgramLauncher {
public:
    std::set<std::string> startable;
    std::vector<std::string> started;
    bool StartProgram(const std::string& path) override
    {
        started.push_back(path);
        return startable.count(path) != 0;
    }
};

// Answers from a set of names, so Windows paths can be tested without such files on the disk.
class FakeFiles final : public FileProbe {
public:
    std::set<std::string> plainFiles;
    bool IsPlainFile(const std::string& path) const override { return plainFiles.count(path) != 0; }
};

// Joins title and text with a bar so that one comparison covers both; the detail argument is
// dropped and so not checked.
class RecordingMessages final : public UserMessages {
public:
    std::vector<std::string> shown;
    void ShowMessage(std::string_view title, std::string_view text, std::string_view) override
    {
        shown.push_back(std::string(title) + "|" + std::string(text));
    }
};

// The order under test: if PATH can be read, its outcome is final, even when that program fails to
// start. Only an unreadable PATH leads to the folder value, whose program must exist as a file
// before it is started. Every route that starts nothing ends in the same single message.
TEST(StartSysInfo, StartsTheToolOrSaysItIsUnavailable)
{
    const std::string pathKey(kSysInfoPathKey);
    const std::string folderKey(kSysInfoFolderKey);
    const std::string unavailable = "Tavrel|System Information Is Unavailable At This Time";
    const std::string folderProgram = "C:\\Info\\MSINFO32.EXE";

    // `folderProgramExists` and `startable` are separate because a file can be present and still
    // fail to start; the two failures differ in whether a start is recorded.
    struct Case {
        const char* name;
        std::optional<FakeValue> path;   // the MSINFO "PATH" value, if any
        std::optional<FakeValue> folder; // the "MSINFO" location value, if any
        bool folderProgramExists;
        std::set<std::string> startable;
        std::vector<std::string> expectedStarts;
        bool expectUnavailable;
        bool expectFolderTried;
    };
    // The last cases rest on what GetKeyValue returns. Data of size 0 counts as a failed read, so
    // the folder is tried. An expandable string counts as read but yields no path, so nothing is
    // started. The number 1 becomes the text &H1, which is tried as a program name and fails.
    const Case cases[] = {
        {.name = "PATH names a program that starts",
         .path = StringValue("C:\\Tools\\msinfo.exe"),
         .folder = StringValue("C:\\Info"),
         .folderProgramExists = true,
         .startable = {"C:\\Tools\\msinfo.exe"},
         .expectedStarts = {"C:\\Tools\\msinfo.exe"},
         .expectUnavailable = false,
         .expectFolderTried = false},
        {.name = "PATH names a missing program: unavailable, folder not tried",
         .path = StringValue("C:\\Gone\\msinfo.exe"),
         .folder = StringValue("C:\\Info"),
         .folderProgramExists = true,
         .startable = {folderProgram},
         .expectedStarts = {"C:\\Gone\\msinfo.exe"},
         .expectUnavailable = true,
         .expectFolderTried = false},
        {.name = "PATH unreadable, folder holds the program",
         .path = std::nullopt,
         .folder = StringValue("C:\\Info"),
         .folderProgramExists = true,
         .startable = {folderProgram},
         .expectedStarts = {folderProgram},
         .expectUnavailable = false,
         .expectFolderTried = true},
        {.name = "PATH unreadable, folder without the program",
         .path = std::nullopt,
         .folder = StringValue("C:\\Info"),
         .folderProgramExists = false,
         .startable = {folderProgram},
         .expectedStarts = {},
         .expectUnavailable = true,
         .expectFolderTried = true},
        {.name = "PATH unreadable, the folder's program fails to start",
         .path = std::nullopt,
         .folder = StringValue("C:\\Info"),
         .folderProgramExists = true,
         .startable = {},
         .expectedStarts = {folderProgram},
         .expectUnavailable = true,
         .expectFolderTried = true},
        {.name = "neither value",
         .path = std::nullopt,
         .folder = std::nullopt,
         .folderProgramExists = true,
         .startable = {folderProgram},
         .expectedStarts = {},
         .expectUnavailable = true,
         .expectFolderTried = true},
        {.name = "PATH of data size 0 is no path: folder tried",
         .path = FakeValue{kRegSz, {}},
         .folder = std::nullopt,
         .folderProgramExists = false,
         .startable = {},
         .expectedStarts = {},
         .expectUnavailable = true,
         .expectFolderTried = true},
        {.name = "PATH an expandable string: empty path, unavailable, folder not tried",
         .path = StringValue("%SystemRoot%\\msinfo.exe", kRegExpandSz),
         .folder = StringValue("C:\\Info"),
         .folderProgramExists = true,
         .startable = {folderProgram},
         .expectedStarts = {},
         .expectUnavailable = true,
         .expectFolderTried = false},
        {.name = "PATH a number: no program by that name",
         .path = FakeValue{kRegDword, {1, 0, 0, 0}},
         .folder = StringValue("C:\\Info"),
         .folderProgramExists = true,
         .startable = {folderProgram},
         .expectedStarts = {"&H1"},
         .expectUnavailable = true,
         .expectFolderTried = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        // A case without a value leaves it out of the registry altogether, which is not the same
        // as storing one of size 0.
        if (c.path) {
            registry.Set(pathKey, "PATH", *c.path);
        }
        if (c.folder) {
            registry.Set(folderKey, "MSINFO", *c.folder);
        }
        FakeLauncher launcher;
        launcher.startable = c.startable;
        FakeFiles files;
        if (c.folderProgramExists) {
            files.plainFiles.insert(folderProgram);
        }
        RecordingMessages messages;

        StartSysInfo(registry, launcher, files, messages);

        // Comparing the whole list also catches a second start or a wrong order.
        EXPECT_EQ(launcher.started, c.expectedStarts);
        // Likewise exactly one message, or none at all.
        EXPECT_EQ(messages.shown,
                  c.expectUnavailable ? std::vector<std::string>{unavailable} : std::vector<std::string>{});
        // The opened keys have to tell this, since a folder lookup that finds nothing leaves no
        // trace in the launcher.
        const bool folderTried =
            std::find(registry.openedKeys.begin(), registry.openedKeys.end(), folderKey) != registry.openedKeys.end();
        EXPECT_EQ(folderTried, c.expectFolderTried);
    }
}

// Gives each test two real folders, "bin" and "other", to put on a search path, because the lookup
// depends on actual files and their permissions.
class SysInfoPathRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = ScratchFolder();
        // Clears what an interrupted run with the same process id may have left; a folder that
        // doesn't exist is no error here.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "bin");
        std::filesystem::create_directories(m_dir / "other");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Creates a small script in one of the two folders and returns its full path, for comparison
    // with the text the registry gives.
    std::filesystem::path Program(const std::string& folder, const std::string& name, bool executable)
    {
        const std::filesystem::path path = m_dir / folder / name;
        // The stream is a temporary, so the file is written and closed before its permissions
        // change.
        std::ofstream(path) << "#!/bin/sh\n";
        // The permissions are replaced, not added to, so the second choice leaves no execute
        // right. TearDown can still remove such a file, since on POSIX that takes write rights on
        // the folder.
        std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                      : std::filesystem::perms::owner_read);
        return path;
    }

    std::filesystem::path m_dir;
};

// The names are ranked before the folders: each name is looked for along the whole path before the
// next one gets its turn.
TEST_F(SysInfoPathRegistryTest, AnswersThePathValueWithTheFirstProgramFound)
{
    Program("bin", "hardinfo2", false); // not executable: passed over
    Program("other", "hardinfo2", true);
    const auto hardinfo = Program("bin", "hardinfo", true);
    // The path opens with two empty entries and a folder that doesn't exist; all three must be
    // passed over without ending the search.
    const std::string searchPath =
        "::" + (m_dir / "missing").string() + ":" + (m_dir / "bin").string() + ":" + (m_dir / "other").string();

    {
        SCOPED_TRACE("the earlier name wins wherever it is on the path");
        // "bin" comes first and holds a usable hardinfo, yet the answer is hardinfo2 from "other",
        // because that name is listed first.
        SysInfoPathRegistry registry(searchPath, {"hardinfo2", "hardinfo"});
        std::string text;
        EXPECT_TRUE(GetKeyValue(registry, kHkeyLocalMachine, kSysInfoPathKey, kSysInfoPathValue, text));
        EXPECT_EQ(text, (m_dir / "other" / "hardinfo2").string());
    }
    {
        SCOPED_TRACE("a later name when the earlier is not found");
        // No folder has the first name, so the search starts again with the second and finds it in
        // "bin".
        SysInfoPathRegistry registry(searchPath, {"nosuchtool", "hardinfo"});
        std::string text;
        EXPECT_TRUE(GetKeyValue(registry, kHkeyLocalMachine, kSysInfoPathKey, kSysInfoPathValue, text));
        EXPECT_EQ(text, hardinfo.string());
    }
}

// Both ways to get no answer: no listed program on the path, or a request for something other than
// the one value this registry offers.
TEST_F(SysInfoPathRegistryTest, FailsWhenNoProgramIsFoundOrAnotherValueIsAsked)
{
    // This one looks for a name that is never created in the folder.
    SysInfoPathRegistry none((m_dir / "bin").string(), {"hardinfo"});
    SysInfoPathRegistry some((m_dir / "bin").string(), {"tool"});
    Program("bin", "tool", true);
    std::string text = "stale";
    EXPECT_FALSE(GetKeyValue(none, kHkeyLocalMachine, kSysInfoPathKey, kSysInfoPathValue, text));
    EXPECT_EQ(text, "");
    // The tool is present and executable by now, so these refusals turn on the request: the folder
    // key, another value name, another root.
    EXPECT_FALSE(GetKeyValue(some, kHkeyLocalMachine, kSysInfoFolderKey, kSysInfoFolderValue, text));
    EXPECT_FALSE(GetKeyValue(some, kHkeyLocalMachine, kSysInfoPathKey, "OTHER", text));
    EXPECT_FALSE(GetKeyValue(some, 0x80000001u, kSysInfoPathKey, kSysInfoPathValue, text));
    // An empty search path names no folder, so the tool isn't found even though it exists.
    SysInfoPathRegistry empty("", {"tool"});
    EXPECT_FALSE(GetKeyValue(empty, kHkeyLocalMachine, kSysInfoPathKey, kSysInfoPathValue, text));
}

// Three things must be refused: a folder, a hidden file and a missing name. This test has no
// fixture, so it clears its folder itself at both ends.
TEST(SystemFileProbe, AcceptsOnlyPlainFiles)
{
    const auto dir = ScratchFolder();
    std::filesystem::remove_all(dir);
    // Also creates the scratch folder itself, which the two files below need.
    std::filesystem::create_directories(dir / "MSINFO32.EXE.d");
    std::ofstream(dir / "MSINFO32.EXE") << "x";
    // The leading dot is what makes a file hidden on Unix.
    std::ofstream(dir / ".hidden") << "x";
    const SystemFileProbe probe;
    EXPECT_TRUE(probe.IsPlainFile((dir / "MSINFO32.EXE").string()));
    EXPECT_FALSE(probe.IsPlainFile((dir / "MSINFO32.EXE.d").string())) << "a folder";
    EXPECT_FALSE(probe.IsPlainFile((dir / ".hidden").string())) << "a hidden file";
    EXPECT_FALSE(probe.IsPlainFile((dir / "missing.exe").string()));
    std::filesystem::remove_all(dir);
}

// Each field has a different text, so a swapped or missing one shows up in the comparison.
TEST(AboutTexts, DescriptionLinesWithAnEmptyLineBeforeTheComments)
{
    const VersionInfo info{"Prod", 3, 1, 4, "Desc", "(C) Us", "Company", "Notes", "help@example.org"};
    const AboutTexts texts = MakeAboutTexts(info);
    EXPECT_EQ(texts.windowTitle, "About Prod");
    EXPECT_EQ(texts.title, "Prod");
    // The numbers 3, 1 and 4 give 3.14: a dot follows the first only, and the other two are
    // written together.
    EXPECT_EQ(texts.version, "Version 3.14");
    EXPECT_EQ(texts.description, "Desc\n(C) Us\nCompany\n\nNotes");
    EXPECT_EQ(texts.mailAddress, "help@example.org");
}

// The subject is the product name with a fixed ending. Its spaces must come out as %20, since a
// plus sign would be shown as it is by mail programs that follow the mailto rules.
TEST(MailtoUrl, EncodesTheSubjectSoThatItIsReadWhole)
{
    EXPECT_EQ(MailtoUrl("support@tavrel.example", "Tavrel"),
              "mailto:support@tavrel.example?subject=Tavrel%3A%20Bug%20Report%20or%20comments");
    // Characters that would end the address or start another header are encoded too.
    EXPECT_EQ(MailtoUrl("a?b&c@x.org", "P&Q #1"),
              "mailto:a%3Fb%26c@x.org?subject=P%26Q%20%231%3A%20Bug%20Report%20or%20comments");
    // Encoding goes byte by byte over the UTF-8 text, so the one letter ä becomes two escapes, %C3
    // and %A4.
    EXPECT_EQ(MailtoUrl("u@x.org", "Tävrel"), "mailto:u@x.org?subject=T%C3%A4vrel%3A%20Bug%20Report%20or%20comments");
}

} // namespace
} // namespace tavrel
