#include "app/escaped_failure.h"

#include "output/pending_temporary.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

namespace tavrel {
namespace {

// What the front ends show at their edge: the design named, nothing written
// said, and the temporary of an unfinished write gone.
TEST(EscapedFailure, NamesTheDesignAndRemovesTheTemporary)
{
    test::ScratchDir dir;
    const std::filesystem::path temporary = dir.Path() / ".board.INS.part";
    std::ofstream(temporary) << "half a file";
    NotePendingTemporary(temporary.string().c_str());

    const std::string text = EscapedFailureText(std::make_exception_ptr(std::bad_alloc()), "board.kicad_pcb");
    EXPECT_EQ(text, "Not enough memory to finish the run on board.kicad_pcb; the insertion file was not written.");
    EXPECT_FALSE(std::filesystem::exists(temporary));

    EXPECT_EQ(EscapedFailureText(std::make_exception_ptr(std::runtime_error("a fault")), "b.json"),
              "The run on b.json stopped: a fault; the insertion file was not written.");
}

} // namespace
} // namespace tavrel
