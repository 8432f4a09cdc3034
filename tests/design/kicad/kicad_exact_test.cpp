// The exact reading (no shortcut) against the usual one: the same design and
// the same message on every board the tree holds, whole and cut short, and on
// the boards of a folder named by TAVREL_TRY_BOARDS (boards of other projects,
// tried but never committed).

#include "design/json/json_reader.h"
#include "design/kicad/kicad_reader.h"
#include "support/read_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> BoardsIn(const fs::path& folder)
{
    std::vector<fs::path> boards;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().filename().string() != "README.md") {
            boards.push_back(entry.path());
        }
    }
    std::sort(boards.begin(), boards.end());
    return boards;
}

void ExpectBothReadingsAgree(const std::string& text, const std::string& name)
{
    Design usual;
    std::string usualError;
    const bool usualRead = ReadKicadBoard(text, name, usual, usualError);
    KicadReadOptions exactly;
    exactly.exact = true;
    Design exact;
    std::string exactError;
    const bool exactRead = ReadKicadBoard(text, name, exact, exactError, exactly);
    ASSERT_EQ(usualRead, exactRead) << usualError << exactError;
    EXPECT_EQ(usualError, exactError);
    if (usualRead) {
        EXPECT_EQ(WriteJsonDesign(usual), WriteJsonDesign(exact));
    }
}

TEST(KicadExactReading, AgreesWithTheUsualOnEveryBoardWholeAndCutShort)
{
    const fs::path root(TAVREL_SOURCE_DIR);
    std::vector<fs::path> boards;
    for (const fs::path& folder : {root / "tests/design/kicad/data", root / "fuzz/corpus/kicad",
                                   root / "fuzz/regressions/kicad", root / "examples"}) {
        for (const fs::path& board : BoardsIn(folder)) {
            if (folder != root / "examples" || board.extension() == ".kicad_pcb") {
                boards.push_back(board);
            }
        }
    }
    if (const char* tried = std::getenv("TAVREL_TRY_BOARDS")) {
        const std::vector<fs::path> more = BoardsIn(tried);
        boards.insert(boards.end(), more.begin(), more.end());
    }
    ASSERT_GT(boards.size(), 20u);
    for (const fs::path& board : boards) {
        SCOPED_TRACE(board.string());
        const std::string text = test::ReadFile(board.string());
        ExpectBothReadingsAgree(text, board.filename().string());
        // Cut short at a few places: the faults each reading names must agree.
        constexpr std::size_t kCuts = 12;
        for (std::size_t i = 1; i < kCuts; ++i) {
            ExpectBothReadingsAgree(text.substr(0, text.size() * i / kCuts), board.filename().string());
        }
    }
}

} // namespace
} // namespace tavrel
