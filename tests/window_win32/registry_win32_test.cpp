// GetKeyValue and StartSysInfo against Wine's real registry: the test writes
// the values under HKEY_LOCAL_MACHINE and removes them again.
#include "about/registry.h"
#include "about/sys_info.h"
#include "about/sysinfo_registry.h"
#include "window_win32/sys_info_win32.h"
#include "window_win32/win32_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace tavrel {
namespace {

// Checks how registry values are turned into text and how StartSysInfo picks a program from them,
// using values the tests write themselves under HKEY_LOCAL_MACHINE. SetString sizes a text and
// hands it to SetValue, which stores raw bytes, so odd lengths and types can be set up. The
// fixture's Run then feeds the real registry to StartSysInfo with a recording launcher and message
// sink, and the tests compare what both recorded. Keys are removed before values are written,
// because a leftover value would change which path is taken.
constexpr wchar_t kTestKey[] = L"SOFTWARE\\TavrelTest";
constexpr wchar_t kMsinfoKey[] = L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr wchar_t kLocationKey[] = L"SOFTWARE\\Microsoft\\Shared Tools Location";

// Creates the key if needed, then writes exactly `size` bytes. A failed ASSERT returns from this
// helper only; the calling test carries on with the failure recorded.
void SetValue(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(opened, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(opened);
}

// The registry counts bytes, not characters: the 17 characters of C:\Tools\info.exe take 36 bytes
// with the terminator and 34 without it.
void SetString(const wchar_t* key, const wchar_t* name, const std::wstring& text, bool withNul = true,
               DWORD type = REG_SZ)
{
    SetValue(key, name, type, text.c_str(), static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t)));
}

// Results are ignored on purpose, since the key is often absent when this runs as preparation.
void RemoveKey(const wchar_t* key)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
}

TEST(Win32Registry, GetKeyValueFollowsTheByteRules)
{
    RemoveKey(kTestKey);
    SetString(kTestKey, L"WithNul", L"C:\\Tools\\info.exe");
    SetString(kTestKey, L"WithoutNul", L"C:\\Tools\\info.exe", false);
    SetValue(kTestKey, L"Empty", REG_SZ, L"", 0);
    SetString(kTestKey, L"Expandable", L"%ProgramFiles%\\info.exe", true, REG_EXPAND_SZ);
    // Eight distinct digits show the order: the bytes lie in memory as CD AB 34 12, yet the text
    // must read &H1234ABCD.
    const DWORD number = 0x1234ABCD;
    SetValue(kTestKey, L"Number", REG_DWORD, &number, sizeof(number));

    struct Case {
        const char* value;
        bool found;
        std::string expected;
    };
    const Case cases[] = {
        {"WithNul", true, "C:\\Tools\\info.exe"},
        {"WithoutNul", true, "C:\\Tools\\info.exe"},
        {"Empty", false, ""},
        {"Expandable", true, "as passed"}, // another type: the text stays as it was
        {"Number", true, "&H1234ABCD"},
        {"Missing", false, ""},
    };
    const std::unique_ptr<Registry> registry = MakeSystemRegistry();
    for (const Case& c : cases) {
        // Starting from a marker tells a cleared result, as for Empty and Missing, from one left
        // untouched, as for Expandable.
        std::string value = "as passed";
        EXPECT_EQ(GetKeyValue(*registry, kHkeyLocalMachine, "SOFTWARE\\TavrelTest", c.value, value), c.found)
            << c.value;
        EXPECT_EQ(value, c.expected) << c.value;
    }
    // A key that can't be found behaves like a missing value: false, and the marker is replaced by
    // an empty text.
    std::string value = "as passed";
    EXPECT_FALSE(GetKeyValue(*registry, kHkeyLocalMachine, "SOFTWARE\\TavrelNoSuchKey", "PATH", value));
    EXPECT_EQ(value, "");
    RemoveKey(kTestKey);
}

// Records every start; forwards to the real launcher or pretends success.
class RecordingLauncher final : public ProgramLauncher {
public:
    explicit RecordingLauncher(bool real) : m_real(real) {}
    bool StartProgram(const std::string& path) override
    {
        // Recorded before the launch, so a start that fails is still listed.
        started.push_back(path);
        return m_real ? Win32ProgramLauncher().StartProgram(path) : true;
    }
    std::vector<std::string> started;

private:
    bool m_real;
};

class RecordingMessages final : public UserMessages {
public:
    void ShowMessage(std::string_view title, std::string_view text, std::string_view) override
    {
        // The third argument is dropped; the joined form is what m_unavailable is compared with.
        shown.push_back(std::string(title) + ": " + std::string(text));
    }
    std::vector<std::string> shown;
};

class Win32SysInfo : public ::testing::Test {
protected:
    // The test owns these keys: it runs in a Wine prefix of its own, never
    // against a real system's registry. tools/windows-window-tests.sh makes the
    // prefix and says so in TAVREL_SCRATCH_PREFIX; anywhere else the cases skip.
    void SetUp() override
    {
        // Without a buffer the call returns the size needed, which is zero when the variable is
        // not set.
        if (GetEnvironmentVariableW(L"TAVREL_SCRATCH_PREFIX", nullptr, 0) == 0) {
            GTEST_SKIP() << "rewrites system-information keys: only in a scratch Wine prefix "
                            "(tools/windows-window-tests.sh)";
        }
        RemoveKey(kMsinfoKey);
        RemoveKey(kLocationKey);
    }
    void TearDown() override
    {
        RemoveKey(kMsinfoKey);
        RemoveKey(kLocationKey);
    }
    // Each run replaces `started`, but `messages` keeps growing, so a test that runs more than
    // once must clear it in between.
    void Run(bool realLauncher)
    {
        const std::unique_ptr<Registry> registry = MakeSystemRegistry();
        RecordingLauncher recorder(realLauncher);
        StartSysInfo(*registry, recorder, SystemFileProbe(), messages);
        started = recorder.started;
    }
    std::string Folder() const { return m_scratch.Path().string(); }

    test::Win32Scratch m_scratch;
    RecordingMessages messages;
    std::vector<std::string> started;
    const std::string m_unavailable = "Tavrel: System Information Is Unavailable At This Time";
};

TEST_F(Win32SysInfo, AMissingProgramInPathIsFinal)
{
    const std::wstring missing = (m_scratch.Path() / L"nothing-here.exe").wstring();
    SetString(kMsinfoKey, L"PATH", missing);
    // A file waits in the fallback folder, so wrongly trying that folder after the failed PATH
    // would show up as a second entry in `started`.
    std::ofstream(m_scratch.Path() / "MSINFO32.EXE") << "not started";
    SetString(kLocationKey, L"MSINFO", m_scratch.Path().wstring());
    Run(true);
    EXPECT_EQ(started, std::vector<std::string>{(m_scratch.Path() / "nothing-here.exe").string()});
    EXPECT_EQ(messages.shown, std::vector<std::string>{m_unavailable});
}

// SetUp has removed PATH, so only the folder value can lead to a program.
TEST_F(Win32SysInfo, TheFolderIsTriedOnlyForAPlainFile)
{
    struct Case {
        const char* what;
        bool create;
        DWORD attributes;
        bool starts;
    };
    const Case cases[] = {
        {"plain file", true, FILE_ATTRIBUTE_NORMAL, true},
        {"no program", false, 0, false},
        {"hidden file", true, FILE_ATTRIBUTE_HIDDEN, false},
        {"system file", true, FILE_ATTRIBUTE_SYSTEM, false},
    };
    for (const Case& c : cases) {
        test::Win32Scratch folder;
        const std::filesystem::path program = folder.Path() / "MSINFO32.EXE";
        if (c.create) {
            std::ofstream(program) << "stand-in";
            SetFileAttributesW(program.c_str(), c.attributes);
        }
        SetString(kLocationKey, L"MSINFO", folder.Path().wstring());
        messages.shown.clear();
        // The file holds plain text and could not run, so the launcher pretends success.
        Run(false);
        if (c.starts) {
            EXPECT_EQ(started, std::vector<std::string>{folder.Path().string() + "\\MSINFO32.EXE"}) << c.what;
            EXPECT_TRUE(messages.shown.empty()) << c.what;
        } else {
            EXPECT_TRUE(started.empty()) << c.what;
            EXPECT_EQ(messages.shown, std::vector<std::string>{m_unavailable}) << c.what;
        }
        // Resets the attributes before `folder` deletes itself at the end of the round; with no
        // program the call just fails.
        SetFileAttributesW(program.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// GetKeyValue reports such a value as found but leaves the text alone, as the Expandable case
// above shows.
TEST_F(Win32SysInfo, AnExpandablePathIsReadButNotStarted)
{
    SetString(kMsinfoKey, L"PATH", L"%SystemRoot%\\msinfo32.exe", true, REG_EXPAND_SZ);
    Run(true);
    EXPECT_TRUE(started.empty()); // the path stays empty: nothing to start, the folder not tried
    EXPECT_EQ(messages.shown, std::vector<std::string>{m_unavailable});
}

} // namespace
} // namespace tavrel
