#pragma once
// Windows test support: the build's programs and test libraries.

#include "support/run_program_win32.h"
#include "support/scratch_dir.h"

#include <filesystem>

namespace tavrel::test {

// The build's programs and test libraries.
inline std::filesystem::path CliProgram() { return std::filesystem::path(TAVREL_CLI_PATH); }
inline std::filesystem::path TestLibrary(const char* variant)
{
    return std::filesystem::path(TAVREL_TEST_DBX_DIR) / variant / "dbx32.dll";
}

} // namespace tavrel::test
