// tavrel-cli's run in-process, its design served through the test library.

#include "cli/cli_run.h"
#include "design/design_library.h"
#include "output/pending_temporary.h"
#include "support/recording_library.h"
#include "support/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Out of memory inside a run: the edge removes the temporary being written,
// says so in one line on standard error and ends with status 1.
TEST(CliRun, WhatEscapesTheRunIsToldOnceAndEndsWithStatusOne)
{
    const test::ScratchDir folder("tavrel-cli-run");
    const std::string design = folder.File("demo.json");
    fs::copy_file(fs::path(TAVREL_TEST_DATA) / "demo.json", design);
    DesignLibrary library(design);
    test::RecordingLibrary recording(library);
    recording.ScriptThrow(test::DbxOp::TGetFirstComponent);
    const std::string temporary = folder.File(".demo.INS.part");
    std::ofstream(temporary) << "half a file";
    NotePendingTemporary(temporary.c_str());

    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> args{design};
    EXPECT_EQ(RunCliWith(recording, args, out, err), 1);
    EXPECT_THAT(err.str(), AllOf(StartsWith("tavrel-cli: Not enough memory"), HasSubstr(design), EndsWith("\n")));
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(folder.File("demo.INS")));
}

} // namespace
} // namespace tavrel
