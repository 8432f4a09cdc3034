// End to end through the built tavrel-cli: a catalogue of bad designs, faults of
// the insertion file's folder and disk, a run killed while it writes, and designs
// at the edges of the data model. Whatever it is fed, the program must answer
// with a message that names the file and the place, never crash or hang, and
// leave an insertion file that is already there byte for byte as it was.
//
// In the sanitizer build tavrel-cli itself runs under ASan and UBSan, so an
// overflow anywhere in a run shows here as a sanitizer report.

#include "design/json/json_reader.h"
#include "output/atomic_file.h"
#include "support/edge_designs.h"
#include "support/read_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// What board.INS holds before each case: a file from an earlier run, which no
// failed run may touch.
constexpr std::string_view kOldInsertionFile = "%old insertion file, from an earlier run\r\n$END\r\n";
// A refusal says what is wrong in a line or two; it never echoes a huge input.
constexpr std::size_t kLongestMessage = 2000;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string ReadBytes(const fs::path& path) { return test::ReadFile(path); }

void WriteBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool IsRoot() { return geteuid() == 0; }

// A folder of its own for one case, removed with all it holds afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-hardening-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        }
        m_path = pattern;
        // Runs that drop root's rights must still reach the folder.
        fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(m_path, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Everything below a folder, by relative path, with the bytes of each file.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).string();
        const fs::file_status status = it->symlink_status();
        if (fs::is_regular_file(status)) {
            const bool readable = access(it->path().c_str(), R_OK) == 0;
            entries[name] = readable ? ReadBytes(it->path()) : std::string("(unreadable)");
        } else {
            entries[name] = fs::is_directory(status) ? "(folder)" : "(other)";
        }
    }
    return entries;
}

std::string Names(const std::map<std::string, std::string>& entries)
{
    std::string names;
    for (const auto& [name, bytes] : entries) {
        names += name + "  ";
    }
    return names;
}

struct ChildSetup {
    // Drops root's rights, so that file permissions bind (no effect when not root).
    bool unprivileged = false;
    // RLIMIT_FSIZE: writes past this many bytes fail, as on a full disk...
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // ... or, with SIGXFSZ left at its default, end the program right there.
    bool killedAtLimit = false;
};

struct CliRun {
    int exitCode = -1; // -1 when the program did not exit by itself
    int signal = 0;    // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Starts tavrel-cli with args; its output goes to files in captureFolder.
pid_t StartCli(const std::vector<std::string>& args, const ChildSetup& setup, const fs::path& captureFolder)
{
    std::vector<std::string> words{TAVREL_CLI};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const int out = open((captureFolder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open((captureFolder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (setup.fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, setup.killedAtLimit ? SIG_DFL : SIG_IGN); // else the write fails with EFBIG
            const rlimit noCore{0, 0};
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(126);
            }
        }
        if (setup.unprivileged && IsRoot()) {
            if (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0) {
                _exit(126);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in);
    close(out);
    close(err);
    return pid;
}

CliRun Finish(pid_t pid, const fs::path& captureFolder)
{
    CliRun run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.out = ReadBytes(captureFolder / "out");
    run.err = ReadBytes(captureFolder / "err");
    return run;
}

CliRun RunCli(const std::vector<std::string>& args, const ChildSetup& setup = {})
{
    const ScratchFolder capture;
    return Finish(StartCli(args, setup, capture.Path()), capture.Path());
}

// Whether this process can run a child without root's rights.
bool CanDropRights()
{
    const CliRun run = RunCli({"--version"}, ChildSetup{.unprivileged = true});
    return run.exitCode == 0;
}

// A run that failed as a refusal: by itself, with a non-zero code, no sanitizer
// report, and a message of reasonable length.
void ExpectCleanFailure(const CliRun& run)
{
    EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal << "\n" << run.err;
    EXPECT_NE(run.exitCode, 0) << "reported success";
    EXPECT_NE(run.exitCode, 126) << "the test could not set up the child";
    EXPECT_NE(run.exitCode, 127) << "tavrel-cli did not start";
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err.substr(0, 4000);
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err.substr(0, 4000);
    EXPECT_FALSE(run.err.empty()) << "no message";
    EXPECT_LE(run.err.size(), kLongestMessage) << run.err.substr(0, 4000);
}

void ExpectCleanSuccess(const CliRun& run)
{
    EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal << "\n" << run.err.substr(0, 4000);
    EXPECT_EQ(run.exitCode, 0) << run.err.substr(0, 4000);
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err.substr(0, 4000);
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err.substr(0, 4000);
}

void ExpectMatches(const std::string& text, const std::string& pattern)
{
    const std::regex place(pattern, std::regex::ECMAScript | std::regex::icase);
    EXPECT_TRUE(std::regex_search(text, place)) << "message: " << text << "\npattern: " << pattern;
}

// ---------------------------------------------------------------------------
// Designs as text.

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Bytes of no format, the same on every run; NULs and high bytes included.
std::string Garbage(std::size_t size)
{
    std::minstd_rand random(20261218);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

constexpr std::string_view kJsonHead = R"({"format": "tavrel-design", "version": 1)";
constexpr std::string_view kKicadHead = "(kicad_pcb (version 20221018) (generator pcbnew)\n";

// A small JSON design that reads and runs: the caller adds top-level entries.
std::string JsonDesign(std::string_view entries = {})
{
    std::string text(kJsonHead);
    if (!entries.empty()) {
        text += ",\n";
        text += entries;
    }
    return text + "}\n";
}

std::string KicadBoard(std::string_view body) { return std::string(kKicadHead) + std::string(body) + ")\n"; }

// A footprint of KiCad 7 form at (x, y) in mm, with its fields and one SMD pad.
std::string KicadFootprint(std::string_view at, std::string_view padAt = "0 0", std::string_view reference = "R1")
{
    return "  (footprint \"R:R_0805\" (layer \"F.Cu\") (at " + std::string(at) + ")\n" + "    (fp_text reference \"" +
           std::string(reference) + "\" (at 0 0) (layer \"F.SilkS\"))\n" +
           "    (fp_text value \"10k\" (at 0 0) (layer \"F.Fab\"))\n" + "    (pad \"1\" smd rect (at " +
           std::string(padAt) + ") (size 1 1) (layers \"F.Cu\")))\n";
}

std::string JsonComponent(std::string_view refDes, std::int64_t x, std::int64_t y, std::string_view more = {})
{
    std::string text = R"({"refDes": ")" + std::string(refDes) + R"(", "type": "T", "pattern": "P", "location": [)" +
                       std::to_string(x) + ", " + std::to_string(y) + "]";
    if (!more.empty()) {
        text += ", ";
        text += more;
    }
    return text + "}";
}

// A design whose run writes rows for `count` components (top, surface-mount).
std::string JsonDesignOf(int count, std::string_view refDes = {})
{
    return WriteJsonDesign(test::RowsDesign(count, refDes));
}

fs::path TestData(std::string_view name) { return fs::path(TAVREL_TEST_DATA) / name; }

// ---------------------------------------------------------------------------
// The catalogue of bad inputs.

using Maker = std::function<void(const fs::path& design)>;

Maker Text(std::string text)
{
    return [text = std::move(text)](const fs::path& design) { WriteBytes(design, text); };
}

Maker Fixture(std::string name)
{
    return [name = std::move(name)](const fs::path& design) { fs::copy_file(TestData(name), design); };
}

struct BadDesign {
    const char* what;
    // The design's path below the case's folder. It is always named board.<ext>,
    // so the insertion file that must survive is board.INS beside it.
    std::string relativePath;
    Maker make;
    // ECMAScript pattern for the place (and fault) the message must name, besides
    // the file's path.
    std::string place;
    bool unprivileged = false;
};

// "board.json:12:5" and the like: the reader's line and column.
std::string At(std::string_view file, int line, int column)
{
    return std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + "\\b";
}

std::vector<BadDesign> Catalogue()
{
    const std::string deepJsonArrays = Repeat("[", 1000000) + Repeat("]", 1000000);
    const std::string longText = Repeat("x", 1 << 20);
    const std::string longPathFolder = Repeat("d", 110);
    return {
        // Nothing, or nothing that is a design.
        {"an empty JSON design", "board.json", Text(""), "board\\.json: the file is empty"},
        {"an empty KiCad board", "board.kicad_pcb", Text(""), "board\\.kicad_pcb: the file is empty"},
        {"an empty file of no known kind", "board", Text(""), "board: the file is empty"},
        {"binary garbage as JSON", "board.json", Text(Garbage(4096)), At("board.json", 1, 1)},
        {"binary garbage as a KiCad board", "board.kicad_pcb", Text(Garbage(4096)), At("board.kicad_pcb", 1, 1)},
        {"binary garbage of no known kind", "board.bin", Text(Garbage(4096)), "board\\.bin: not a design file"},
        {"a NUL where JSON begins", "board.json", Text(std::string("\0{}", 3)), At("board.json", 1, 1)},

        // Cut short, or out of balance.
        {"a truncated JSON design", "board.json", Fixture("bad_truncated.json"), At("board.json", 14, 31)},
        {"a truncated KiCad board", "board.kicad_pcb", Fixture("bad_truncated.kicad_pcb"),
         At("board.kicad_pcb", 14, 1)},
        {"a JSON design with a bracket too many", "board.json", Fixture("bad_unbalanced.json"), At("board.json", 6, 3)},
        {"a KiCad board with a parenthesis too many", "board.kicad_pcb", Fixture("bad_unbalanced.kicad_pcb"),
         At("board.kicad_pcb", 8, 1)},
        {"a KiCad board missing its last parenthesis", "board.kicad_pcb",
         Text(std::string(kKicadHead) + KicadFootprint("10 10")), At("board.kicad_pcb", 6, 1)},
        {"a million nested brackets, balanced, where the layers go", "board.json",
         Text(JsonDesign("\"layers\": " + deepJsonArrays)), "board\\.json: layers\\[0\\]: expected an object"},
        {"a million open brackets", "board.json", Text(Repeat("[", 1000000)), At("board.json", 1, 1000001)},
        {"a million open parentheses inside a board", "board.kicad_pcb",
         Text(std::string(kKicadHead) + Repeat("(x ", 1000000)), At("board.kicad_pcb", 2, 3000001)},
        {"a million nested parentheses, balanced, in place of the board", "board.kicad_pcb",
         Text(Repeat("(x ", 1000000) + Repeat(")", 1000000)), At("board.kicad_pcb", 1, 2)},

        // Numbers outside the 32-bit database units.
        {"a JSON coordinate of 2^31", "board.json", Text(JsonDesign(R"("origin": [2147483648, 0])")),
         "origin\\[0\\]: 2147483648 does not fit"},
        {"a JSON rotation below -2^31", "board.json",
         Text(JsonDesign(R"("components": [)" + JsonComponent("R1", 0, 0, R"("rotation": -2147483649)") + "]")),
         "components\\[0\\]\\.rotation: -2147483649 does not fit"},
        {"a JSON pin number of 2^32, which would wrap to 0", "board.json",
         Text(JsonDesign(
             R"("padStyles": [{"id": 1, "name": "S"}], "components": [)" +
             JsonComponent("R1", 0, 0, R"("pads": [{"padStyle": 1, "location": [0, 0], "pinNumber": 4294967296}])") +
             "]")),
         "components\\[0\\]\\.pads\\[0\\]\\.pinNumber: 4294967296 does not fit"},
        {"a JSON number beyond 64 bits", "board.json", Text(JsonDesign(R"("origin": [0, 18446744073709551616])")),
         "origin\\[1\\]: 18446744073709551616 does not fit"},
        {"a KiCad x of 21474.83648 mm, 2^31 units", "board.kicad_pcb",
         Text(KicadBoard(KicadFootprint("21474.83648 0"))), At("board.kicad_pcb", 2, 3) + ".*32-bit"},
        {"a KiCad y that leaves the range only once flipped", "board.kicad_pcb",
         Text(KicadBoard(KicadFootprint("0 -21474.83648"))), At("board.kicad_pcb", 2, 3) + ".*32-bit"},
        {"a KiCad pad beyond the range only once placed in its footprint", "board.kicad_pcb",
         Text(KicadBoard(KicadFootprint("20000 0", "2000 0"))), At("board.kicad_pcb", 5, 5) + ".*32-bit"},
        {"a KiCad number of 30 digits", "board.kicad_pcb",
         Text(KicadBoard(KicadFootprint("123456789012345678901234567890 0"))), At("board.kicad_pcb", 2, 44)},
        {"a KiCad angle of 1e30 degrees", "board.kicad_pcb", Text(KicadBoard(KicadFootprint("0 0 1e30"))),
         At("board.kicad_pcb", 2, 48)},

        // NaN and infinities.
        {"NaN in JSON", "board.json", Text(JsonDesign(R"("origin": [NaN, 0])")), At("board.json", 2, 12)},
        {"-Infinity in JSON", "board.json", Text(JsonDesign(R"("origin": [0, -Infinity])")), At("board.json", 2, 15)},
        {"a JSON number too large for a double", "board.json", Text(JsonDesign(R"("origin": [1e400, 0])")),
         At("board.json", 2, 12)},
        {"nan as a KiCad coordinate", "board.kicad_pcb", Text(KicadBoard(KicadFootprint("nan 0"))),
         At("board.kicad_pcb", 2, 44)},
        {"-inf as a KiCad coordinate", "board.kicad_pcb", Text(KicadBoard(KicadFootprint("0 -inf"))),
         At("board.kicad_pcb", 2, 46)},
        {"a KiCad coordinate of 1e999", "board.kicad_pcb", Text(KicadBoard(KicadFootprint("1e999 0"))),
         At("board.kicad_pcb", 2, 44)},

        // Texts that are not UTF-8.
        {"a JSON designator with a byte that is not UTF-8", "board.json", Fixture("bad_utf8.json"),
         At("board.json", 3, 31)},
        {"a JSON designator with half a surrogate pair", "board.json",
         Text(JsonDesign(R"("components": [)" + JsonComponent("R\\ud800", 0, 0) + "]")), At("board.json", 2, 29)},
        {"a KiCad reference with a byte that is not UTF-8", "board.kicad_pcb", Fixture("bad_utf8.kicad_pcb"),
         "board\\.kicad_pcb:4:2[46]\\b"},
        {"a KiCad value that an escape makes not UTF-8", "board.kicad_pcb",
         Text(KicadBoard("  (footprint \"R:R\" (layer \"F.Cu\") (at 0 0)\n"
                         "    (fp_text reference \"R1\" (at 0 0) (layer \"F.SilkS\"))\n"
                         "    (fp_text value \"10\\xff\" (at 0 0) (layer \"F.Fab\")))\n")),
         "board\\.kicad_pcb:4:2[03]\\b"},

        // Very long texts where they do not belong; the message quotes only their start.
        {"a megabyte of text as the JSON version", "board.json",
         Text(R"({"format": "tavrel-design", "version": ")" + longText + "\"}"),
         "board\\.json: version: expected an integer"},
        {"a megabyte-long unknown JSON key", "board.json", Text(JsonDesign("\"" + longText + "\": 1")),
         "board\\.json: unknown key"},
        {"a megabyte-long KiCad string without its closing quote", "board.kicad_pcb",
         Text(std::string(kKicadHead) + "(footprint \"" + longText), At("board.kicad_pcb", 2, 12)},
        {"a megabyte of digits as a KiCad coordinate", "board.kicad_pcb",
         Text(KicadBoard(KicadFootprint(Repeat("9", 1 << 20) + " 0"))), At("board.kicad_pcb", 2, 44)},

        // Not a file that can be read.
        {"a folder given as the design", "board.json", [](const fs::path& design) { fs::create_directory(design); },
         "board\\.json: cannot read the file: Is a directory"},
        {"a design that does not exist", "board.json", [](const fs::path&) {},
         "board\\.json: cannot open the file: No such file"},
        {"a design that may not be read", "board.json",
         [](const fs::path& design) {
             WriteBytes(design, JsonDesign());
             fs::permissions(design, fs::perms::none);
         },
         "board\\.json: cannot open the file: Permission denied", true},
        // A longer path is served shorter (it opens); a name alone too long cannot be.
        {"a design name longer than the 100-byte record", longPathFolder + "/" + Repeat("n", 96) + ".json",
         [](const fs::path& design) { WriteBytes(design, JsonDesign()); },
         "n{96}\\.json: the file name is 101 bytes long; a design's name may have at most 100 bytes"},
    };
}

TEST(BadInputCatalogue, EachIsRefusedWithItsPlaceAndNothingIsWritten)
{
    const bool canDropRights = !IsRoot() || CanDropRights();
    for (const BadDesign& bad : Catalogue()) {
        SCOPED_TRACE(bad.what);
        if (bad.unprivileged && !canDropRights) {
            std::printf("[ SKIPPED  ] %s: running as root and cannot drop root's rights\n", bad.what);
            continue;
        }
        const ScratchFolder folder;
        const fs::path design = folder.Path() / bad.relativePath;
        fs::create_directories(design.parent_path());
        bad.make(design);
        WriteBytes(design.parent_path() / "board.INS", kOldInsertionFile);
        const auto before = Snapshot(folder.Path());

        const CliRun run = RunCli({design.string()}, ChildSetup{.unprivileged = bad.unprivileged});

        ExpectCleanFailure(run);
        EXPECT_NE(run.err.find(design.string()), std::string::npos) << "the message does not name the file:\n"
                                                                    << run.err.substr(0, 4000);
        ExpectMatches(run.err.substr(0, 4000), bad.place);
        const auto after = Snapshot(folder.Path());
        EXPECT_EQ(Names(after), Names(before)) << "files came or went";
        EXPECT_EQ(after == before, true) << "a file changed";
        EXPECT_EQ(ReadBytes(design.parent_path() / "board.INS"), kOldInsertionFile);
    }
}

// Unknown lists are skipped however deep they nest, so a deep but balanced one
// inside a board is no fault; it must not overflow the stack either way.
TEST(BadInputCatalogue, AMillionNestedParenthesesInsideABoardAreSkippedWithoutOverflow)
{
    const ScratchFolder folder;
    const fs::path design = folder.Path() / "board.kicad_pcb";
    WriteBytes(design, KicadBoard(Repeat("(x ", 1000000) + Repeat(")", 1000000) + "\n" + KicadFootprint("10 10")));

    const CliRun run = RunCli({design.string()});

    ExpectCleanSuccess(run);
    EXPECT_TRUE(fs::exists(folder.Path() / "board.INS"));
}

// The data rows of an insertion file: every line of the four sections but their keywords.
std::vector<std::string> DataRows(const std::string& file)
{
    std::vector<std::string> rows;
    bool inSections = false;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find("\r\n", start);
        if (end == std::string::npos) {
            end = file.size();
        }
        const std::string line = file.substr(start, end - start);
        start = end + 2;
        if (line == "$THROUGH-TOP") {
            inSections = true;
        } else if (line == "$END") {
            inSections = false;
        } else if (inSections && !line.empty() && line[0] != '$') {
            rows.push_back(line);
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Faults of the insertion file's folder and disk.

// A case's folder with a design that runs and an insertion file from before.
struct OutputCase {
    fs::path design;
    fs::path insertionFile;
};

OutputCase PrepareOutputCase(const fs::path& folder, int components = 3)
{
    OutputCase c{folder / "board.json", folder / "board.INS"};
    WriteBytes(c.design, JsonDesignOf(components));
    WriteBytes(c.insertionFile, kOldInsertionFile);
    return c;
}

void ExpectOutputRefused(const CliRun& run, const fs::path& insertionFile, const std::string& reason)
{
    ExpectCleanFailure(run);
    EXPECT_NE(run.err.find(insertionFile.string()), std::string::npos) << "the message does not name the file:\n"
                                                                       << run.err;
    ExpectMatches(run.err, reason);
}

TEST(OutputFaults, AReadOnlyFolderLeavesTheOldFileAsItWas)
{
    if (IsRoot() && !CanDropRights()) {
        GTEST_SKIP() << "running as root, where permissions do not bind, and cannot drop root's rights";
    }
    struct Row {
        const char* what;
        bool viaOutputOption;
    };
    for (const Row row : {Row{"beside the design", false}, Row{"named with --output", true}}) {
        SCOPED_TRACE(row.what);
        const ScratchFolder folder;
        const OutputCase c = PrepareOutputCase(folder.Path());
        fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        const auto before = Snapshot(folder.Path());
        std::vector<std::string> args{c.design.string()};
        if (row.viaOutputOption) {
            args = {"--output", c.insertionFile.string(), c.design.string()};
        }

        const CliRun run = RunCli(args, ChildSetup{.unprivileged = true});

        ExpectOutputRefused(run, c.insertionFile, "permission denied|read-only");
        EXPECT_TRUE(Snapshot(folder.Path()) == before) << Names(Snapshot(folder.Path()));
    }
}

// A tmpfs of a few pages over a folder, in a mount namespace of this test's own
// so that nothing outside sees it; needs root. Mounted() is false when that
// cannot be had.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where) : m_where(where)
    {
        m_mounted = IsRoot() && unshare(CLONE_NEWNS) == 0 &&
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount("tavrel-full", where.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted) {
            umount2(m_where.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }

private:
    fs::path m_where;
    bool m_mounted = false;
};

// Fills the file system that holds folder until it takes no more bytes.
void FillUp(const fs::path& folder)
{
    const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

TEST(OutputFaults, AFullDiskLeavesTheOldFileAsItWas)
{
    // Past the file size limit the kernel fails the write, or (SIGXFSZ at its
    // default, as a shell's ulimit -f leaves it) ends the program: a failed
    // write either way, with its message, and no temporary left.
    for (const bool killedAtLimit : {false, true}) {
        SCOPED_TRACE(killedAtLimit ? "the file size limit, SIGXFSZ at its default" : "the file size limit");
        const ScratchFolder folder;
        const OutputCase c = PrepareOutputCase(folder.Path(), 300);
        const auto before = Snapshot(folder.Path());

        const CliRun run =
            RunCli({c.design.string()}, ChildSetup{.fileSizeLimit = 8192, .killedAtLimit = killedAtLimit});

        ExpectOutputRefused(run, c.insertionFile, "too large|space|full");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Snapshot(folder.Path()) == before) << Names(Snapshot(folder.Path()));
    }
    {
        SCOPED_TRACE("a file system with no room left");
        const ScratchFolder folder;
        const SmallFileSystem small(folder.Path());
        if (!small.Mounted()) {
            std::printf("[ SKIPPED  ] the full file system: needs root to mount a small tmpfs\n");
            return;
        }
        const fs::path& full = folder.Path();
        const OutputCase c = PrepareOutputCase(full);
        FillUp(full);
        const auto before = Snapshot(full);

        const CliRun run = RunCli({c.design.string()});

        ExpectOutputRefused(run, c.insertionFile, "no space|full");
        EXPECT_TRUE(Snapshot(full) == before) << Names(Snapshot(full));
    }
}

// /dev/full takes no byte. A device is no insertion file to be replaced, and
// if the program writes to it the writes fail: a clear message either way, and
// the device stays a device.
TEST(OutputFaults, ADeviceThatTakesNoBytesAsTheOutput)
{
    const ScratchFolder folder;
    const OutputCase c = PrepareOutputCase(folder.Path());
    fs::path device = "/dev/full";
    if (IsRoot()) {
        // Root could replace /dev/full itself: use a device node of our own.
        device = folder.Path() / "full";
        if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
            GTEST_SKIP() << "cannot make a device node: " << std::strerror(errno);
        }
    }
    if (!fs::is_character_file(device)) {
        GTEST_SKIP() << device << " is missing";
    }

    const CliRun run = RunCli({"--output", device.string(), c.design.string()});

    ExpectOutputRefused(run, device, "space|full|not a (regular )?file|device");
    EXPECT_TRUE(fs::is_character_file(device)) << device << " was replaced";
    EXPECT_EQ(ReadBytes(c.insertionFile), kOldInsertionFile);
}

std::string StaleTemporary(std::string_view suffix)
{
    return ".board.INS" + std::string(kTemporaryMarker) + std::string(suffix);
}

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A run killed in the middle of its write (SIGKILL, a power cut) leaves a
// temporary that no process holds: the next run in the folder removes it, and
// nothing else. A temporary that another run is writing right now is held
// (locked) by it and stays, so that run still completes.
TEST(OutputFaults, TheNextRunClearsStaleTemporariesButNotALiveRunsOne)
{
    const ScratchFolder folder;
    const OutputCase c = PrepareOutputCase(folder.Path(), 300);
    WriteBytes(folder.Path() / StaleTemporary("Ab12Cd"), "stale");
    const fs::path live = folder.Path() / StaleTemporary("Live01");
    WriteBytes(live, "another run's, being written");
    const int held = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::vector<std::string> lookalikes{
        StaleTemporary("Ab12C"),                                 // one character short
        StaleTemporary("Ab12C!"),                                // not of [A-Za-z0-9]
        ".other.INS" + std::string(kTemporaryMarker) + "Ab12Cd", // another target's
        "board.INS" + std::string(kTemporaryMarker) + "Ab12Cd",  // without the leading dot
        "board.INS.bak",
    };
    for (const std::string& name : lookalikes) {
        WriteBytes(folder.Path() / name, "the user's");
    }

    const CliRun next = RunCli({c.design.string()});
    close(held);

    ExpectCleanSuccess(next);
    std::set<std::string> expected{"board.json", "board.INS", live.filename().string()};
    expected.insert(lookalikes.begin(), lookalikes.end());
    EXPECT_EQ(NamesIn(folder.Path()), expected);
    const std::string written = ReadBytes(c.insertionFile);
    EXPECT_EQ(written.rfind("%*****", 0), 0u);
    EXPECT_EQ(DataRows(written).size(), 300u);
}

// No output may be an input or another output of the run, however it is
// reached: a usage error that names both files, and nothing is written.
TEST(OutputFaults, AnOutputThatIsTheDesignOrAnotherOutputIsRefused)
{
    const ScratchFolder folder;
    const OutputCase c = PrepareOutputCase(folder.Path());
    const fs::path& f = folder.Path();
    fs::create_symlink("board.json", f / "link.json");
    fs::create_hard_link(c.design, f / "hard.json");
    fs::copy_file(TestData("corrections.csv"), f / "rules.csv");
    const std::string design = c.design.string();
    const std::string rules = (f / "rules.csv").string();
    struct Row {
        std::vector<std::string> args;
        std::string first, second; // the two files the message names
    } const rows[] = {
        {{"--output", design, design}, design, design},
        {{"--output", (f / "." / "board.json").string(), design}, "board.json", design},
        {{"--output", (f / "link.json").string(), design}, "link.json", design},
        {{"--output", (f / "hard.json").string(), design}, "hard.json", design},
        {{"--csv", design, design}, design, design},
        {{"--preview", (f / "link.json").string(), design}, "link.json", design},
        {{"--csv", c.insertionFile.string(), design}, c.insertionFile.string(), "CSV"},
        {{"--csv", (f / "new.out").string(), "--preview", (f / "new.out").string(), design}, "new.out", "new.out"},
        {{"--corrections", rules, "--corrections-report", rules, design}, rules, "rules file"},
        {{"--export", "kicad-csv=" + design, design}, design, "kicad-csv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1]);
        const auto before = Snapshot(f);

        const CliRun run = RunCli(row.args);

        ExpectCleanFailure(run);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(row.first), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(row.second), std::string::npos) << run.err;
        EXPECT_TRUE(Snapshot(f) == before) << Names(Snapshot(f));
    }
}

// One run, every output or none: a picture or CSV that cannot be written
// leaves the insertion file of the run before, too.
TEST(OutputFaults, AnOutputThatCannotBeWrittenLeavesEveryOldFile)
{
    for (const char* option : {"--csv", "--preview"}) {
        SCOPED_TRACE(option);
        const ScratchFolder folder;
        const OutputCase c = PrepareOutputCase(folder.Path());
        WriteBytes(folder.Path() / "old.other", "old");
        const auto before = Snapshot(folder.Path());
        const fs::path nowhere = folder.Path() / "missing" / "out";

        const CliRun run = RunCli({option, nowhere.string(), std::string(option) == "--csv" ? "--preview" : "--csv",
                                   (folder.Path() / "old.other").string(), c.design.string()});

        ExpectOutputRefused(run, nowhere, "no such file");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Snapshot(folder.Path()) == before) << Names(Snapshot(folder.Path()));
    }
}

// ---------------------------------------------------------------------------
// Designs at the edges of the data model, run to a complete file.

struct EdgeRun {
    std::string what;
    std::vector<std::string> options;
    std::size_t rows;
    // Chosen rows (by index) and how each begins: designator, X and Y.
    std::vector<std::pair<std::size_t, std::string>> rowStarts = {};
};

void ExpectCompleteFile(const std::string& designText, const EdgeRun& edge)
{
    SCOPED_TRACE(edge.what);
    const ScratchFolder folder;
    const fs::path design = folder.Path() / "board.json";
    WriteBytes(design, designText);
    std::vector<std::string> args = edge.options;
    args.push_back(design.string());

    const CliRun run = RunCli(args);

    ExpectCleanSuccess(run);
    const std::string file = ReadBytes(folder.Path() / "board.INS");
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(file.compare(file.size() - 6, 6, "$END\r\n"), 0);
    const std::vector<std::string> rows = DataRows(file);
    EXPECT_EQ(rows.size(), edge.rows);
    for (const auto& [index, start] : edge.rowStarts) {
        ASSERT_LT(index, rows.size());
        EXPECT_EQ(rows[index].substr(0, start.size()), start) << "row " << index;
    }
}

// A coordinate beyond what the file can hold, after the origin shift, a
// correction's offset or at an outline's edge with half its line width, would be written cut to the range's
// end, a wrong file taken for a right one: the run is refused with what and
// the true value, and nothing is written. The range's ends themselves are
// written, in every option combination.
TEST(DataModelEdges, Int32LimitsAreWrittenAndValuesBeyondThemRefused)
{
    Design limits = test::LimitsDesign(); // its origin at the range's corner
    for (DesignItem& item : limits.items) {
        item.width = 0; // an outline along the range's ends, no wider
    }
    const std::string design = WriteJsonDesign(limits);
    for (const char* units : {"mil", "mm"}) {
        for (const char* origin : {"centroid", "pin1"}) {
            ExpectCompleteFile(design, {std::string(units) + ", " + origin + ", absolute",
                                        {"--units", units, "--origin", origin, "--grid", "absolute"},
                                        5});
        }
    }

    Design shifted = test::RowsDesign(2);
    shifted.origin = {-2000000000, 0};
    shifted.components[1].location.x = 2000000000;
    shifted.components[1].pads[0].location.x = 2000000000;
    Design corrected = test::RowsDesign(2);
    corrected.components[1].location.x = 2000000000;
    corrected.components[1].pads[0].location.x = 2000000000;
    Design outline = test::RowsDesign(1);
    outline.layers = {{3, "BOARD"}};
    outline.items = {{kItemLine, 3, 2000, 0, std::numeric_limits<std::int32_t>::max(), 0, 0, 0}};
    struct Row {
        const char* what;
        std::string design;
        std::vector<std::string> options;
        std::string message;
        std::string rules = {}; // a corrections file, when not empty
    } const rows[] = {
        {"the range's corner as the origin", WriteJsonDesign(test::LimitsDesign()), {}, "beyond the coordinates"},
        {"a component shifted by the origin",
         WriteJsonDesign(shifted),
         {"--origin", "pin1"},
         "component R2: X 1574803.15 mil"},
        {"a component moved by its correction",
         WriteJsonDesign(corrected),
         {"--origin", "pin1", "--grid", "absolute"},
         "component R2 \\(corrected\\): X 1181102.36 mil",
         "match,pattern,rotation,dx,dy\ndesignator,^R2$,0,10000,0\n"},
        {"an outline's half line width",
         WriteJsonDesign(outline),
         {"--grid", "absolute"},
         "board outline.*845466.40 mil"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScratchFolder folder;
        const fs::path path = folder.Path() / "board.json";
        WriteBytes(path, row.design);
        std::vector<std::string> args = row.options;
        if (!row.rules.empty()) {
            WriteBytes(folder.Path() / "rules.csv", row.rules);
            args.insert(args.end(), {"--corrections", (folder.Path() / "rules.csv").string()});
        }
        args.push_back(path.string());

        const CliRun run = RunCli(args);

        ExpectCleanFailure(run);
        EXPECT_EQ(run.exitCode, 1);
        ExpectMatches(run.err, row.message);
        EXPECT_FALSE(fs::exists(folder.Path() / "board.INS"));
    }
}

TEST(DataModelEdges, PadsOfNoSize)
{
    ExpectCompleteFile(WriteJsonDesign(test::ZeroSizePadsDesign()), {"centroid", {}, 2});
    ExpectCompleteFile(WriteJsonDesign(test::ZeroSizePadsDesign()), {"pin 1", {"--origin", "pin1"}, 2});
}

TEST(DataModelEdges, AComponentWithFortyThousandPads)
{
    ExpectCompleteFile(WriteJsonDesign(test::ManyPadsDesign()), {"pin 1 is the last pad",
                                                                 {"--origin", "pin1", "--grid", "absolute"},
                                                                 1,
                                                                 {{0, "U1                 100.00         200.00"}}});
}

// Equal designators keep the walk's order: the first and the last come out so.
TEST(DataModelEdges, HundredThousandComponentsWithOneDesignator)
{
    ExpectCompleteFile(JsonDesignOf(100000, "R1"), {"each at its own pad 1",
                                                    {"--origin", "pin1", "--grid", "absolute"},
                                                    100000,
                                                    {{0, "R1                   0.00           0.00"},
                                                     {99999, "R1               99999.00           0.00"}}});
}

} // namespace
} // namespace tavrel
