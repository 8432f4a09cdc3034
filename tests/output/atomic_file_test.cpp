/*
 * Checks that a file on disk is replaced whole or left as it was, using real folders, links,
 * permissions and signals. The fixture gives each test a folder of its own, and many tests end by
 * listing what else lies there, since a leftover temporary shows up that way. A derived fixture
 * works one level higher: it puts an earlier insertion file in place and lets the full build and
 * write succeed or fail over it. Changes of user, resource limits or signal handling are made in a
 * forked child, so the test process keeps its own state for later tests.
 */
#include "output/atomic_file.h"
#include "output/insertion_file.h"
#include "output/pending_temporary.h"

#include "support/read_file.h"
#include "support/numbered.h"
#include "table/component_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) { return test::ReadFile(path); }

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on. Binary mode keeps CR LF as given, and an existing file is truncated first.
void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100640
// comes back as 0640. A failed stat is reported but does not stop the test; the zeroed struct then
// gives mode 0.
mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
        // afterwards holds the folder's real name.
        std::string pattern = (fs::temp_directory_path() / "tavrel-atomic-XXXXXX").string();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with an
        // empty m_folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // Reachable by an unprivileged user, for the tests that drop to one.
        fs::permissions(m_folder, fs::perms(0755));
    }
    void TearDown() override
    {
        // With an error code argument these calls report failure instead of throwing, so a cleanup
        // problem does not fail the test.
        std::error_code ignored;
        // Removing entries needs write and search permission on the folder, which a test may have
        // taken away.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_folder, ignored);
    }

    // The names in the folder other than `except`.
    std::vector<std::string> Others(const std::string& except) const
    {
        std::vector<std::string> names;
        // Entries come in no fixed order, so a caller that expects several names sorts them first.
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (entry.path().filename() != except) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    fs::path m_folder;
};

// Runs `attempt` in a child process (optionally as an unprivileged user) and
// returns its outcome's message, or "ok".
template <typename Attempt>
std::string InChild(Attempt attempt, bool dropPrivileges)
{
    // The outcome has to travel through a pipe: after fork the child works on its own copy of
    // memory, and nothing it assigns reaches the parent.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The group is dropped first, because setgid would be refused once the user is no longer
        // root. Exit status 3 marks this failure apart from a failed write, which still exits with
        // 0.
        if (dropPrivileges && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        const WriteOutcome outcome = attempt();
        const std::string message = outcome.ok ? "ok" : outcome.error;
        const ssize_t ignored = ::write(pipeFds[1], message.data(), message.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    ssize_t n = 0;
    // read returns 0 only when no write end is left open. The parent has closed its copy above and
    // the child's goes at its exit; without that close the loop would wait forever. A message over
    // 512 bytes is put together over several turns.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        message.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // Waiting comes after the pipe is drained, so a child with much to write cannot block on a
    // full pipe while the parent waits for it.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as not run too, so a crash is not taken for an empty
    // message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 3) {
        return "child could not run";
    }
    return message;
}

TEST_F(AtomicFile, NewFileGetsTheUmaskPermissionsAndNoTemporaryRemains)
{
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test early.
    const mode_t old = ::umask(027);
    const fs::path target = m_folder / "board.INS";
    const WriteOutcome outcome = WriteFileAtomically(target.string(), "abc\r\n");
    ::umask(old);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(ReadBytes(target), "abc\r\n");
    // 0666 without the bits of 027 is 0640, the mode an ordinary open would give. The 0600 that
    // mkstemp gives a file would fail here.
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_TRUE(Others("board.INS").empty());
}

TEST_F(AtomicFile, ReplacingKeepsTheExistingMode)
{
    const fs::path target = m_folder / "board.INS";
    // The old content is longer than the new, so an overwrite that forgot to truncate would leave
    // a visible tail.
    WriteBytes(target, "an older and longer file\r\n");
    ::chmod(target.c_str(), 0604);
    const WriteOutcome outcome = WriteFileAtomically(target.string(), "new\r\n");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    // 0604 is not what a common umask yields (022 gives 0644), so this mode can only have come
    // from the file that was replaced.
    EXPECT_EQ(ModeOf(target), 0604u);
    EXPECT_TRUE(Others("board.INS").empty());
}

TEST_F(AtomicFile, StaleTemporariesOfOurOwnNamingGoFirst)
{
    const fs::path target = m_folder / "board.INS";
    // Just this name has both the target's own name and six characters after the marker. The next
    // one has five, the third belongs to other.INS, and the last lacks the marker; those three
    // must survive.
    WriteBytes(m_folder / ".board.INS.tavrel-tmp-Ab3dE9", "left by a killed run");
    WriteBytes(m_folder / ".board.INS.tavrel-tmp-short", "not our pattern");
    WriteBytes(m_folder / ".other.INS.tavrel-tmp-Ab3dE9", "another target's");
    WriteBytes(m_folder / "board.INS.bak", "the user's");
    const WriteOutcome outcome = WriteFileAtomically(target.string(), "x");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    std::vector<std::string> others = Others("board.INS");
    std::sort(others.begin(), others.end());
    // Sorted by byte value: the dot comes before any letter, so the two hidden names precede
    // board.INS.bak.
    EXPECT_EQ(others, (std::vector<std::string>{".board.INS.tavrel-tmp-short", ".other.INS.tavrel-tmp-Ab3dE9",
                                                "board.INS.bak"}));
}

TEST_F(AtomicFile, AVeryLongFileNameStillGetsATemporary)
{
    // The name is 254 bytes long, one below the usual limit of 255. A leading dot, the marker and
    // six more characters around the whole name would exceed it, so the temporary's name cannot
    // contain all of the target's.
    const fs::path target = m_folder / (std::string(250, 'n') + ".INS");
    const WriteOutcome outcome = WriteFileAtomically(target.string(), "x");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(ReadBytes(target), "x");
    EXPECT_TRUE(Others(target.filename().string()).empty());
}

TEST_F(AtomicFile, AMissingFolderNamesThePathAndTheReason)
{
    const std::string target = (m_folder / "missing" / "board.INS").string();
    const WriteOutcome outcome = WriteFileAtomically(target, "x");
    EXPECT_FALSE(outcome.ok);
    // The message has to carry the path as the caller gave it, along with the system's text for
    // the error.
    EXPECT_NE(outcome.error.find(target), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("No such file or directory"), std::string::npos) << outcome.error;
}

TEST_F(AtomicFile, ATargetThatIsNotARegularFileIsNotReplaced)
{
    fs::create_directory(m_folder / "board.INS");
    WriteOutcome outcome = WriteFileAtomically((m_folder / "board.INS").string(), "x");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("not a regular file"), std::string::npos) << outcome.error;
    EXPECT_TRUE(fs::is_directory(m_folder / "board.INS"));

    // A device stays a device, even for a user who could replace it.
    outcome = WriteFileAtomically("/dev/full", "x");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("/dev/full"), std::string::npos) << outcome.error;
    // A rename over the device would succeed for root and leave a regular file in its place; this
    // check would catch that.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(Others("board.INS").empty());
}

// The insertion file of an earlier run must survive a run whose write fails.
class FailedWrite : public AtomicFile {
protected:
    void SetUp() override
    {
        // The base creates m_folder, which every path below is built from.
        AtomicFile::SetUp();
        m_target = m_folder / "board.INS";
        m_earlier = "%earlier insertion file\r\n$END\r\n";
        WriteBytes(m_target, m_earlier);
        m_inputs.outputPath = m_target.string();
        m_inputs.designInfoPath = (m_folder / "board.pcb").string();
        // The inputs hold a pointer, so rows appended below are seen by the later build. Both are
        // members and live as long as the test.
        m_inputs.table = &m_table;
        for (int i = 0; i < 200; ++i) {
            // The cells are designator, type, X, Y, angle, SMT flag, top flag and pattern. With
            // both flags at -1 the rows land in the SMT top section, and 200 of them make a file
            // far larger than the 1000-byte limit used below.
            m_table.AppendRow(test::Numbered("R", i) + "\tRES\t1.00\t2.00\t 0\t-1\t-1\tR0805");
        }
    }

    // Call this after the folder's permissions are restored. It checks both halves of the promise:
    // the old bytes are unchanged, and the target is the only entry in the folder.
    void ExpectEarlierFileIntact()
    {
        EXPECT_EQ(ReadBytes(m_target), m_earlier);
        EXPECT_TRUE(Others("board.INS").empty()) << "a temporary was left behind";
    }

    fs::path m_target;
    std::string m_earlier;
    ComponentTable m_table;
    InsertionFileInputs m_inputs;
};

TEST_F(FailedWrite, AReadOnlyFolderGivesAClearErrorAndKeepsTheOldFile)
{
    ::chmod(m_folder.c_str(), 0555);
    // Permissions do not bind root, so root makes the attempt as an unprivileged user.
    const bool root = ::geteuid() == 0;
    // Both branches yield a string: root goes through a child that drops its privileges, while any
    // other user runs the lambda on the spot. The folder's mode is restored before any check, so
    // the checks can read it.
    const std::string message = root ? InChild([this] { return WriteInsertionFile(m_inputs); }, true) : [this] {
        const WriteOutcome outcome = WriteInsertionFile(m_inputs);
        return outcome.ok ? std::string("ok") : outcome.error;
    }();
    ::chmod(m_folder.c_str(), 0755);
    if (message == "child could not run") {
        GTEST_SKIP() << "cannot drop to an unprivileged user";
    }
    EXPECT_NE(message, "ok");
    EXPECT_NE(message.find("Cannot write " + m_target.string()), std::string::npos) << message;
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
    ExpectEarlierFileIntact();
}

TEST_F(FailedWrite, AFullDiskGivesAClearErrorAndKeepsTheOldFile)
{
    // A file-size limit makes write() fail part way, as a full disk does; it binds
    // root too. The child ignores SIGXFSZ so the failure comes back as EFBIG.
    const std::string message = InChild(
        [this] {
            // The default action of SIGXFSZ would kill the child before write could return an
            // error.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit is lowered; the hard limit stays as getrlimit read it. The limit
            // applies to regular files, so the message still gets through the pipe.
            limit.rlim_cur = 1000;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return WriteInsertionFile(m_inputs);
        },
        false);
    EXPECT_NE(message, "ok");
    EXPECT_NE(message.find("Cannot write " + m_target.string()), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    ExpectEarlierFileIntact();
}

TEST_F(FailedWrite, ASuccessfulRunReplacesTheOldFileWithTheBuiltBytes)
{
    const WriteOutcome outcome = WriteInsertionFile(m_inputs);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // The whole new file, not the earlier one or a piece: the banner first, the
    // 200 surface-mount top rows in their section, the end mark last.
    const std::string written = ReadBytes(m_target);
    EXPECT_TRUE(written.starts_with("%" + std::string(80, '*') + "\r\n")) << written.substr(0, 200);
    // No row is a bottom one, so the end mark follows the last section keyword directly.
    EXPECT_TRUE(written.ends_with("\r\n$SMT-BOTTOM\r\n$END\r\n"));
    EXPECT_EQ(written.find("%earlier"), std::string::npos);
    const std::size_t from = written.find("\r\n$SMT-TOP\r\n");
    const std::size_t to = written.find("\r\n$SMT-BOTTOM\r\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The slice starts at the CR LF before the keyword and stops before the CR LF of the next one,
    // so every row in it has a CR LF in front.
    const std::string rows = written.substr(from, to - from);
    std::size_t count = 0;
    for (std::size_t at = rows.find("\r\nR"); at != std::string::npos; at = rows.find("\r\nR", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 200u);
    EXPECT_NE(rows.find("\r\nR199      "), std::string::npos) << "the last row, its designator field padded to 10";
    EXPECT_TRUE(Others("board.INS").empty());
}

} // namespace
} // namespace tavrel

namespace tavrel {
namespace {

// A symbolic link as the output is written through: its final target is
// replaced in the target's own folder, and the link stays a link.
TEST_F(AtomicFile, ASymbolicLinkIsWrittenThrough)
{
    const fs::path share = m_folder / "share";
    fs::create_directory(share);
    // Each row names the link's text and, separately, the file expected to change, so the resolved
    // path is not computed by the code under test.
    struct Row {
        const char* what;
        std::string link; // where the link (chain) points, as written
        fs::path target;  // the file that must get the bytes
        bool targetExists;
    } const rows[] = {
        {"a relative link beside it", "placed.INS", m_folder / "placed.INS", true},
        {"an absolute link into another folder", (share / "machine.INS").string(), share / "machine.INS", true},
        {"a relative link into another folder", "share/machine.INS", share / "machine.INS", true},
        {"a link to a link", "second-link", share / "machine.INS", true},
        {"a link to a file not yet there", "share/new.INS", share / "new.INS", false},
    };
    // board.INS then points to second-link, which points to share/machine.INS: two steps to the
    // real file.
    fs::create_symlink("share/machine.INS", m_folder / "second-link");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.targetExists) {
            WriteBytes(row.target, "the machine's old file");
        }
        const fs::path link = m_folder / "board.INS";
        // remove acts on the link itself, not on what it points to, and merely returns false on
        // the first turn, when there is none.
        fs::remove(link);
        fs::create_symlink(row.link, link);

        const WriteOutcome outcome = WriteFileAtomically(link.string(), "new bytes");

        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), row.link);
        EXPECT_EQ(ReadBytes(row.target), "new bytes");
        // Both folders are searched, because the temporary belongs beside the final target and not
        // beside the link.
        for (const fs::path& folder : {m_folder, share}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                EXPECT_EQ(entry.path().filename().string().find(kTemporaryMarker), std::string::npos) << entry.path();
            }
        }
        // Several rows share machine.INS, so it goes away here and each turn starts from the state
        // its row describes.
        fs::remove(row.target);
    }

    // A loop of links has no file at its end: refused, and nothing is made.
    fs::remove(m_folder / "board.INS");
    fs::create_symlink("loop-b", m_folder / "board.INS");
    fs::create_symlink("board.INS", m_folder / "loop-b");
    const WriteOutcome loop = WriteFileAtomically((m_folder / "board.INS").string(), "x");
    EXPECT_FALSE(loop.ok);
    EXPECT_NE(loop.error.find("symbolic link"), std::string::npos) << loop.error;
}

// In a sticky folder that everyone may write (/tmp), a link planted by another
// user is not followed: the system itself follows such a link only for its
// owner or the folder's owner.
TEST_F(AtomicFile, ALinkOfAnotherUserInASharedStickyFolderIsNotFollowed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to another user";
    }
    constexpr uid_t kOther = 65534;
    const fs::path shared = m_folder / "shared";
    const fs::path victim = m_folder / "victim.INS";
    struct Row {
        const char* what;
        // The test runs as uid 0, which makes 0 "the user" in these rows. A link is followed when
        // its owner is 0 or equals folderOwner; the first row meets neither condition.
        uid_t folderOwner, linkOwner;
        bool followed;
    } const rows[] = {
        {"another user's link in root's shared folder", 0, kOther, false},
        {"the user's own link", kOther, 0, true},
        {"the folder owner's link", kOther, kOther, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::create_directory(shared);
        // Set by chmod because the mode of a newly created directory is cut by the umask. 01777 is
        // the sticky bit plus write permission for everyone.
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chown(shared.c_str(), row.folderOwner, 0), 0);
        WriteBytes(victim, "the user's file");
        const fs::path link = shared / "board.INS";
        fs::create_symlink(victim, link);
        // lchown changes the link's own owner; chown would follow it and give away victim.INS
        // instead.
        ASSERT_EQ(::lchown(link.c_str(), row.linkOwner, 0), 0);

        const WriteOutcome outcome = WriteFileAtomically(link.string(), "new bytes");

        EXPECT_EQ(outcome.ok, row.followed) << outcome.error;
        EXPECT_EQ(ReadBytes(victim), row.followed ? "new bytes" : "the user's file");
        if (!row.followed) {
            EXPECT_NE(outcome.error.find("belongs to another user"), std::string::npos) << outcome.error;
            EXPECT_TRUE(fs::is_symlink(link));
        }
        fs::remove_all(shared);
    }
}

// A write abandoned between its pieces removes its temporary and keeps the old file.
TEST_F(AtomicFile, AnAbandonedWriteKeepsTheOldFile)
{
    const fs::path target = m_folder / "board.INS";
    WriteBytes(target, "earlier");
    const std::string bytes(3u << 20, 'x'); // three pieces
    int asked = 0;
    bool sawTemporary = false;
    const WriteOutcome outcome = WriteFileAtomically(target.string(), bytes, [&] {
        // Looking into the folder from inside the callback proves that a temporary existed, so the
        // final check for none shows a removal.
        sawTemporary = sawTemporary || !Others("board.INS").empty();
        // The first question is answered yes and the second no, so asked stays at 2 only if the
        // write stops at once.
        return ++asked < 2;
    });
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.abandoned);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(sawTemporary);
    EXPECT_EQ(ReadBytes(target), "earlier");
    EXPECT_TRUE(Others("board.INS").empty());
}

// SIGTERM or SIGINT in the middle of the write (a logout, kill, Ctrl+C) removes
// the temporary, and the program still ends by that signal.
TEST_F(AtomicFile, ATerminatingSignalDuringTheWriteRemovesTheTemporary)
{
    const fs::path target = m_folder / "board.INS";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        WriteBytes(target, "earlier");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Installed in the child alone, so the test process keeps its own signal handling.
            RemovePendingTemporaryOnSignals();
            const std::string bytes(3u << 20, 'x');
            int asked = 0;
            WriteFileAtomically(target.string(), bytes, [&] {
                // Raised at the second question, while the write is under way and more of the 3
                // MiB remains.
                if (++asked == 2) {
                    ::kill(::getpid(), signal); // handled at once: the signal is not blocked
                }
                return true;
            });
            ::_exit(0); // not reached when the signal ends the child
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A handler that cleaned up and then returned or called exit would end the child normally
        // and fail here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadBytes(target), "earlier");
        EXPECT_TRUE(Others("board.INS").empty()) << "the temporary was left";
    }
}

} // namespace
} // namespace tavrel
