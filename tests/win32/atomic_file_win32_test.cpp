// The Windows side of the file replacement: the old file stays whole when a
// write is abandoned between its pieces, a symbolic link is written through to
// its target, and the noted temporary is what the way out removes, also when
// Ctrl+Break or SIGTERM ends the program in the middle of a write.

#include "output/atomic_file.h"
#include "output/output_set.h"
#include "output/pending_temporary.h"
#include "support/read_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

class Win32AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        m_folder = fs::path(base) / (L"tavrel-atomic-" + std::to_wstring(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // The names in a folder, the temporaries (hidden by their dot) included.
    static std::vector<std::string> Names(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // The directory entry is a reparse point (a link), whatever it leads to.
    static bool ShownAsLink(const fs::path& path)
    {
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileW(path.c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) {
            return false;
        }
        FindClose(search);
        return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    fs::path m_folder;
};

TEST_F(Win32AtomicFile, AnAbandonedWriteLeavesTheOldFileAndNoTemporary)
{
    const fs::path target = m_folder / "board.INS";
    Write(target, "old");
    const std::string bytes((3u << 20) + 1, 'x'); // four pieces of at most 1 MiB
    for (const int answeredTrue : {1, 100}) {
        int asked = 0;
        const WriteOutcome outcome =
            WriteFileAtomically(target.string(), bytes, [&] { return ++asked <= answeredTrue; });
        if (answeredTrue == 1) {
            EXPECT_FALSE(outcome.ok);
            EXPECT_TRUE(outcome.abandoned);
            EXPECT_EQ(asked, 2);
            EXPECT_TRUE(test::ReadFile(target) == "old");
        } else {
            EXPECT_TRUE(outcome.ok) << outcome.error;
            EXPECT_EQ(asked, 4); // asked before each piece
            EXPECT_TRUE(test::ReadFile(target) == bytes);
        }
        EXPECT_EQ(Names(m_folder), std::vector<std::string>{"board.INS"});
    }
}

TEST_F(Win32AtomicFile, ASymbolicLinkIsWrittenThroughToItsTarget)
{
    const fs::path share = m_folder / "share";
    fs::create_directories(share);
    const fs::path target = share / "machine.INS";
    Write(target, "old");
    const fs::path link = m_folder / "board.INS";
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    }
    if (!ShownAsLink(link)) {
        GTEST_SKIP() << "the link was made but is not shown as one (Wine): nothing to follow";
    }
    const WriteOutcome outcome = WriteFileAtomically(link.string(), "new");
    // Written through, or (where the system cannot say where the link leads,
    // as Wine) refused: never is the link replaced by a plain file.
    if (outcome.ok) {
        EXPECT_EQ(test::ReadFile(target), "new");
    } else {
        std::printf("the link was not followed here: %s\n", outcome.error.c_str());
        EXPECT_NE(outcome.error.find("cannot follow its symbolic link"), std::string::npos) << outcome.error;
        EXPECT_EQ(test::ReadFile(target), "old");
    }
    EXPECT_TRUE(ShownAsLink(link)); // still a link
    EXPECT_EQ(Names(share), std::vector<std::string>{"machine.INS"});
}

// One run's outputs, all or none, as on POSIX: a name that differs only in
// case is the same file, and an output that cannot be written leaves the old
// files and no temporary.
TEST_F(Win32AtomicFile, TheRunsOutputsAreCheckedAndWrittenAllOrNone)
{
    const std::string design = (m_folder / "board.json").string();
    Write(m_folder / "board.json", "the design");
    Write(m_folder / "board.INS", "old");
    {
        OutputSet outputs;
        outputs.AddInput(design, "the design");
        outputs.Add((m_folder / "BOARD.JSON").string(), "the CSV file", [] { return std::string("x"); });
        EXPECT_NE(outputs.Clash().find("would replace the design"), std::string::npos) << outputs.Clash();
    }
    OutputSet outputs;
    outputs.AddInput(design, "the design");
    outputs.Add((m_folder / "board.INS").string(), "the insertion file", [] { return std::string("new"); });
    outputs.Add((m_folder / "missing" / "board.csv").string(), "the CSV file", [] { return std::string("x"); });
    EXPECT_EQ(outputs.Clash(), "");

    const WriteOutcome written = outputs.Commit();

    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.error.find("board.csv"), std::string::npos) << written.error;
    EXPECT_EQ(test::ReadFile(m_folder / "board.INS"), "old");
    EXPECT_EQ(Names(m_folder).size(), 2u) << "a temporary was left";
}

// The clean-up removes a temporary that no process holds, and not one that a
// run has open while it writes it.
TEST_F(Win32AtomicFile, TheCleanUpLeavesATemporaryThatARunHoldsOpen)
{
    const fs::path live = m_folder / ".board.INS.tavrel-tmp-Live01";
    const HANDLE held = CreateFileW(live.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Write(m_folder / ".board.INS.tavrel-tmp-Ab12Cd", "stale");

    EXPECT_EQ(RemoveStaleTemporaries(m_folder.string(), "board.INS"), 1);
    EXPECT_TRUE(fs::exists(live));
    CloseHandle(held);
    EXPECT_EQ(RemoveStaleTemporaries(m_folder.string(), "board.INS"), 1);
    EXPECT_TRUE(Names(m_folder).empty());
}

TEST_F(Win32AtomicFile, TheNotedTemporaryIsRemovedOnTheWayOutAndOnlyWhileNoted)
{
    const fs::path temporary = m_folder / ".board.INS.tavrel-tmp-abcdef";
    Write(temporary, "half");
    const fs::path second = m_folder / ".board.csv.tavrel-tmp-abcdef";
    Write(second, "half");
    EXPECT_GE(NotePendingTemporary(temporary.string().c_str()), 0);
    EXPECT_GE(NotePendingTemporary(second.string().c_str()), 0);
    RemovePendingTemporary();
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(second));

    Write(temporary, "renamed already");
    ClearPendingTemporary(NotePendingTemporary(temporary.string().c_str()));
    RemovePendingTemporary();
    EXPECT_TRUE(fs::exists(temporary));
}

// The child's exit code where the console's events cannot be sent or never
// arrive (Wine without a console).
constexpr int kNoConsoleEvents = 77;

// The child of the next test: it writes to TAVREL_CHILD_TARGET in pieces and,
// after the first, is ended the way TAVREL_CHILD_END says. Skipped when run
// on its own.
TEST(Win32AtomicFileChild, WritesUntilEnded)
{
    const char* target = std::getenv("TAVREL_CHILD_TARGET");
    const char* how = std::getenv("TAVREL_CHILD_END");
    if (target == nullptr || how == nullptr) {
        GTEST_SKIP() << "started by TheWayOutDuringTheWriteRemovesTheTemporary";
    }
    RemovePendingTemporaryOnSignals();
    const std::string bytes(3u << 20, 'x');
    int asked = 0;
    WriteFileAtomically(target, bytes, [&] {
        if (++asked == 2) {
            if (std::string(how) == "SIGTERM") {
                std::raise(SIGTERM);
            } else {
                // Our own process group (made new for us): the handler runs on a
                // thread of its own and ends the process; wait for it.
                if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetCurrentProcessId())) {
                    for (int i = 0; i < 1000; ++i) {
                        Sleep(10);
                    }
                }
                std::_Exit(kNoConsoleEvents); // no console, or its events never came
            }
        }
        return true;
    });
    std::_Exit(0); // not reached when the program was ended
}

TEST_F(Win32AtomicFile, TheWayOutDuringTheWriteRemovesTheTemporary)
{
    const fs::path target = m_folder / "board.INS";
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (const char* how : {"SIGTERM", "CTRL_BREAK"}) {
        SCOPED_TRACE(how);
        Write(target, "earlier");
        SetEnvironmentVariableA("TAVREL_CHILD_TARGET", target.string().c_str());
        SetEnvironmentVariableA("TAVREL_CHILD_END", how);
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=Win32AtomicFileChild.*";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION child{};
        const BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                                            nullptr, nullptr, &startup, &child);
        SetEnvironmentVariableA("TAVREL_CHILD_TARGET", nullptr);
        SetEnvironmentVariableA("TAVREL_CHILD_END", nullptr);
        ASSERT_TRUE(started) << GetLastError();
        ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        if (code == kNoConsoleEvents) {
            std::printf("%s: the console's events are not delivered here; case left out\n", how);
            continue;
        }
        EXPECT_NE(code, 0u) << "the child wrote to the end";
        EXPECT_TRUE(test::ReadFile(target) == "earlier") << "the old file was replaced";
        EXPECT_EQ(Names(m_folder), std::vector<std::string>{"board.INS"}) << "the temporary was left";
    }
}

} // namespace
} // namespace tavrel
