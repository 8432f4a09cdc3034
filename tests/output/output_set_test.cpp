/*
 * Checks that a set of output files is written as a whole or not at all, on real files in a new
 * temporary folder for each test. A test registers paths with producers of their bytes, commits
 * the set, then compares file contents and the sorted list of names with those from before the
 * commit. That list is what shows up a leftover temporary. The cases cover paths that meet in one
 * file, an output that fails or is abandoned, and a signal in the middle of the write, which runs
 * in a child process.
 */
#include "output/output_set.h"
#include "output/pending_temporary.h"

#include "support/read_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
// the file closed before a test reads it.
void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class OutputSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-outputs-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the folder's name can be taken
        // from pattern only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directory(m_folder / "sub");
        WriteBytes(Path("board.json"), "the design");
        WriteBytes(Path("board.INS"), "old insertion file");
        WriteBytes(Path("board.csv"), "old csv");
    }
    void TearDown() override
    {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    // Every name under the folder, to see that nothing was added or taken.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder)) {
            names.push_back(fs::relative(entry.path(), m_folder).string());
        }
        // Directory iteration has no fixed order; unsorted, two lists of the same names could
        // compare unequal.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
};

// The lambda owns its bytes and returns a copy, so it can outlive the argument and be called again
// with the same result.
OutputSet::Producer Bytes(std::string bytes)
{
    return [bytes = std::move(bytes)] { return bytes; };
}

// An output reached through another spelling, a link or a hard link is the
// same file as the design or as another output; the message names both.
TEST_F(OutputSetTest, AnOutputThatIsAnInputOrAnotherOutputIsAClash)
{
    // A relative link target is resolved from the link's own folder, so this names the design
    // whatever the working directory is.
    fs::create_symlink("board.json", m_folder / "link-to-design");
    // Resolving the path does not expose a hard link: both names are real, and only the identity
    // of the file on disk tells that they are one.
    fs::create_hard_link(m_folder / "board.json", m_folder / "hard-link");
    // The opposite case: no file exists at the target yet, so there is no identity on disk to
    // compare and the resolved paths have to match.
    fs::create_symlink("sub/not-yet.INS", m_folder / "dangling");
    struct Row {
        const char* what;
        std::vector<std::string> outputs;
        std::string clash; // "" when none; else a text the message holds
    } const rows[] = {
        {"the design's own path", {Path("board.json")}, "would replace the design " + Path("board.json")},
        {"through ./ and ..", {Path("sub/.././board.json")}, "would replace the design"},
        {"a symbolic link to the design", {Path("link-to-design")}, "would replace the design"},
        {"a hard link to the design", {Path("hard-link")}, "would replace the design"},
        {"two outputs, one existing file", {Path("board.INS"), Path("./board.INS")}, "are the same file"},
        {"two outputs, one file not yet there", {Path("sub/new.csv"), Path("sub/../sub/new.csv")}, "are the same file"},
        {"a link to a file not yet there and that file",
         {Path("dangling"), Path("sub/not-yet.INS")},
         "are the same file"},
        {"different files", {Path("board.INS"), Path("board.csv"), Path("sub/board.svg")}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OutputSet outputs;
        outputs.AddInput(Path("board.json"), "the design");
        for (const std::string& output : row.outputs) {
            outputs.Add(output, "the output", Bytes("x"));
        }
        const std::string clash = outputs.Clash();
        if (row.clash.empty()) {
            EXPECT_EQ(clash, "");
            // A row without a clash stops before Commit, so the old files are still in place for
            // later rows.
            continue;
        }
        EXPECT_NE(clash.find(row.clash), std::string::npos) << clash;
        // back() is the output itself in a row with one output and the second of the two in a
        // pair.
        EXPECT_NE(clash.find(row.outputs.back()), std::string::npos) << clash;
        const std::vector<std::string> before = Names();
        // Commit is called in spite of the clash and has to refuse by itself, leaving the design's
        // bytes and the folder's names alone.
        const WriteOutcome written = outputs.Commit();
        EXPECT_FALSE(written.ok);
        EXPECT_EQ(test::ReadFile(m_folder / "board.json"), "the design");
        EXPECT_EQ(Names(), before);
    }
}

// A run writes every output or none: one that cannot be written, or one whose
// making is abandoned, leaves every old file as it was and no temporary.
TEST_F(OutputSetTest, OneFailedOutputLeavesEveryOldFile)
{
    struct Row {
        const char* what;
        std::string secondPath;
        OutputSet::Producer second;
        // Tells an output given up by its producer, which returns an empty optional, from one that
        // could not be written; Commit fails for both.
        bool abandoned;
    } const rows[] = {
        {"a folder that is not there", Path("missing/board.svg"), Bytes("picture"), false},
        {"a target that is a folder", Path("sub"), Bytes("picture"), false},
        {"its making abandoned", Path("board.svg"), [] { return std::optional<std::string>(); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::string> before = Names();
        OutputSet outputs;
        outputs.Add(Path("board.INS"), "the insertion file", Bytes("new insertion file"));
        outputs.Add(Path("board.csv"), "the CSV file", Bytes("new csv"));
        // The failing output goes in last, after two good ones whose old files must still survive.
        outputs.Add(row.secondPath, "the placement picture", row.second);

        const WriteOutcome written = outputs.Commit();

        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.abandoned, row.abandoned);
        EXPECT_NE(written.error.find(row.secondPath), std::string::npos) << written.error;
        EXPECT_EQ(test::ReadFile(m_folder / "board.INS"), "old insertion file");
        EXPECT_EQ(test::ReadFile(m_folder / "board.csv"), "old csv");
        EXPECT_EQ(Names(), before);
    }

    // After the failures, a set that succeeds: one old file is replaced and two new ones appear in
    // sub.
    OutputSet outputs;
    outputs.Add(Path("board.INS"), "the insertion file", Bytes("new insertion file"));
    outputs.Add(Path("sub/board.svg"), "the placement picture", Bytes("picture"));
    // An output the run has no file for (a side without parts) leaves the old one.
    outputs.AddOptional(Path("board.csv"), "the bottom side's file", [](bool& none) {
        // Under Add an empty optional meant abandonment; with none set, the same return value lets
        // the commit succeed.
        none = true;
        return std::optional<std::string>();
    });
    outputs.AddOptional(Path("sub/top.csv"), "the top side's file",
                        [](bool&) { return std::optional<std::string>("top"); });
    ASSERT_TRUE(outputs.Commit().ok);
    EXPECT_EQ(test::ReadFile(m_folder / "board.INS"), "new insertion file");
    EXPECT_EQ(test::ReadFile(m_folder / "sub/board.svg"), "picture");
    EXPECT_EQ(test::ReadFile(m_folder / "board.csv"), "old csv");
    EXPECT_EQ(test::ReadFile(m_folder / "sub/top.csv"), "top");
}

// Any signal whose default action ends the program, arriving while the run's
// outputs are written, removes every temporary; the program still ends by it.
TEST_F(OutputSetTest, AnEndingSignalDuringTheWriteRemovesEveryTemporary)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signal));
        const std::vector<std::string> before = Names();
        // The signal has to end a process, so a child takes it and the test process stays alive to
        // look at the folder.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The default action of SIGQUIT and SIGXCPU also dumps core; a limit of zero asks for
            // no core file.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // Has to come before Commit, so that the handling is in place when the signal arrives;
            // done after the fork, it leaves the test process's own signals alone.
            RemovePendingTemporaryOnSignals();
            OutputSet outputs;
            // 3u << 20 is 3,145,728 bytes. The size affects how often Commit asks its callback,
            // and so where the fifth call falls; change the two together.
            outputs.Add(Path("board.INS"), "the insertion file", Bytes(std::string(3u << 20, 'i')));
            outputs.Add(Path("board.csv"), "the CSV file", Bytes(std::string(3u << 20, 'c')));
            int asked = 0;
            outputs.Commit([&] {
                if (++asked == 5) { // in the second file, the first one written and waiting
                    ::kill(::getpid(), signal);
                }
                return true;
            });
            ::_exit(0); // not reached when the signal ends the child
        }
        int status = 0;
        // Waits for the child to end, so the folder is read only once its cleanup is over.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that cleaned up and then exited normally fails here, as does one that reached
        // _exit(0); a caller must be able to see which signal ended the program.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(test::ReadFile(m_folder / "board.INS"), "old insertion file");
        EXPECT_EQ(Names(), before) << "a temporary was left";
    }
}

} // namespace
} // namespace tavrel
