// The insertion files of the example board and the JSON designs under every
// option set, from the File In line on, against the files the Linux build
// writes (tests/cli/data/platform/). The Windows build runs the same cases, so
// both systems are held to one set of files. TAVREL_REGENERATE_EXAMPLES=1 on
// Linux rewrites them.

#include "cli/cli_run.h"
#include "support/insertion_text.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform_cases.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

TEST(PlatformFiles, DesignArgumentGivesTheLinuxFiles)
{
    const bool regenerate = [] {
        const char* value = std::getenv("TAVREL_REGENERATE_EXAMPLES");
        return value != nullptr && *value == '1';
    }();
    for (const PlatformCase& c : PlatformCases()) {
        SCOPED_TRACE(c.ExpectedName());
        test::ScratchDir dir("tavrel-platform");
        const fs::path design = dir.Path() / fs::path(c.design).filename();
        fs::copy_file(fs::path(TAVREL_SOURCE_DIR) / c.design, design);
        std::vector<std::string> args = c.Options();
        args.push_back(design.string());
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunCli(args, out, err), kCliSuccess) << err.str();
        fs::path written = design;
        written.replace_extension(".INS");
        const std::string got = test::FromFileInLine(test::ReadFile(written.string()));
        const std::string expectedPath = PlatformExpectedPath(c);
#ifndef _WIN32
        if (regenerate) {
            std::ofstream(expectedPath, std::ios::binary) << got;
        }
#endif
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, test::ReadFile(expectedPath));
    }
    (void)regenerate;
}

} // namespace
} // namespace tavrel
