// The example board written as IPC-2581 by our converter and read back gives
// the KiCad board's insertion file in every option set; a refused IPC-2581 file
// leaves nothing behind. Runs the built tavrel-cli, as a user would.

#include "design/design_loader.h"
#include "ipc2581_writer.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// The file without the lines that name the run (date, time, file names).
std::string Body(const std::string& path)
{
    std::istringstream in(test::ReadFile(path));
    std::string body;
    for (std::string line; std::getline(in, line);) {
        // The match looks for the label anywhere in the line. These four lines differ between two
        // runs even for the same board: demo.INS and demo-ipc.INS come from differently named
        // inputs, and the clock moves on.
        if (line.find("Date      :") == std::string::npos && line.find("Time      :") == std::string::npos &&
            line.find("File In   :") == std::string::npos && line.find("File Out  :") == std::string::npos) {
            body += line + "\n";
        }
    }
    return body;
}

// Changes into the folder first, so bare file names in the arguments resolve there and the output
// lands there too. Each run overwrites cli.out, which holds both output streams of the latest run
// alone. The result is the raw value of std::system, so compare it with zero and don't read it as
// an exit code.
int RunCli(const std::string& arguments, const fs::path& folder)
{
    const std::string command = "cd '" + folder.string() + "' && '" TAVREL_CLI_PATH "' " + arguments + " >cli.out 2>&1";
    return std::system(command.c_str());
}

TEST(Ipc2581RoundTrip, ExampleBoardGivesTheSameInsertionFile)
{
    const test::ScratchDir folder("tavrel-ipc2581");
    fs::copy_file(fs::path(TAVREL_SOURCE_DIR) / "examples" / "demo.kicad_pcb", folder.Path() / "demo.kicad_pcb");
    Design design;
    std::string error;
    ASSERT_TRUE(LoadDesignFile(folder.File("demo.kicad_pcb"), design, error)) << error;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before any
    // CLI run opens the file.
    std::ofstream(folder.File("demo-ipc.xml"), std::ios::binary) << WriteIpc2581Design(design);

    for (const char* grid : {"relative", "absolute"}) {
        for (const char* units : {"mil", "mm"}) {
            for (const char* origin : {"centroid", "pin1"}) {
                const std::string options =
                    std::string("--grid ") + grid + " --units " + units + " --origin " + origin + " ";
                SCOPED_TRACE(options);
                ASSERT_EQ(RunCli(options + "demo.kicad_pcb", folder.Path()), 0)
                    << test::ReadFile(folder.File("cli.out"));
                ASSERT_EQ(RunCli(options + "demo-ipc.xml", folder.Path()), 0) << test::ReadFile(folder.File("cli.out"));
                // Both runs used the same options and write under different names, so neither
                // replaces the other's result. The three loops give 2 x 2 x 2 = 8 option sets.
                EXPECT_EQ(Body(folder.File("demo-ipc.INS")), Body(folder.File("demo.INS")));
            }
        }
    }
}

TEST(Ipc2581RoundTrip, RefusedFilesLeaveNothingBehind)
{
    const test::ScratchDir folder("tavrel-ipc2581");
    // The third text is 29 bytes long and its fault is that the input ends, so the place named is
    // column 30, one past the last byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<?xml version=\"1.0\"?>\n<eagle/>\n",
         "board.xml:2:1: expected <IPC-2581> as the root element, found <eagle>"},
        {"<!DOCTYPE IPC-2581 SYSTEM \"/etc/passwd\">\n<IPC-2581 revision=\"C\"/>\n",
         "board.xml:1:1: expected no document type declaration"},
        {"<IPC-2581 revision=\"C\"><Ecad>", "board.xml:1:30: expected well-formed XML: no element found"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(message);
        // Opening the file again truncates it, so each case holds its own text alone.
        std::ofstream(folder.File("board.xml"), std::ios::binary) << text;
        EXPECT_NE(RunCli("board.xml", folder.Path()), 0);
        EXPECT_NE(test::ReadFile(folder.File("cli.out")).find(message), std::string::npos)
            << test::ReadFile(folder.File("cli.out"));
        EXPECT_FALSE(fs::exists(folder.Path() / "board.INS"));
    }
}

} // namespace
} // namespace tavrel
