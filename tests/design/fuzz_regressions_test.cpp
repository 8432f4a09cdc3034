// The fuzzers' inputs in the normal suite, which also runs under the sanitizers:
// every input that once broke a reader, and the seeds, which must read or be
// refused as their names say.

#include "design/json/json_reader.h"
#include "design/kicad/kicad_reader.h"
#include "design/ipc2581/ipc2581_reader.h"
#include "support/read_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

using ReaderFunction = bool (*)(std::string_view, std::string_view, Design&, std::string&);

struct Reader {
    const char* folder;
    ReaderFunction read;
};

const Reader kReaders[] = {
    {"json", &ReadJsonDesign},
    {"kicad", &ReadKicadBoard},
    {"ipc2581", &ReadIpc2581Design},
};

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) {
        return files;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("README", 0) != 0) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Bytes(const fs::path& path) { return test::ReadFile(path); }

// Reads the file's bytes under its own name; a refusal must name the file.
bool ReadCase(const Reader& reader, const fs::path& path)
{
    const std::string name = path.filename().string();
    Design design;
    std::string error;
    bool accepted = false;
    EXPECT_NO_THROW(accepted = reader.read(Bytes(path), name, design, error));
    if (!accepted) {
        EXPECT_NE(error.find(name), std::string::npos) << "the refusal does not name the file: " << error;
    }
    return accepted;
}

TEST(FuzzRegressions, EveryCaseIsReadOrRefusedCleanly)
{
    for (const Reader& reader : kReaders) {
        for (const fs::path& path : FilesIn(fs::path(TAVREL_SOURCE_DIR) / "fuzz" / "regressions" / reader.folder)) {
            SCOPED_TRACE(path.string());
            ReadCase(reader, path);
        }
    }
}

// A seed that no longer reads as meant would leave the fuzzer without a way into
// that part of the reader.
TEST(FuzzSeeds, ReadOrAreRefusedAsTheirNamesSay)
{
    for (const Reader& reader : kReaders) {
        const std::vector<fs::path> seeds = FilesIn(fs::path(TAVREL_SOURCE_DIR) / "fuzz" / "corpus" / reader.folder);
        EXPECT_FALSE(seeds.empty()) << "no seeds for the " << reader.folder << " reader";
        for (const fs::path& path : seeds) {
            SCOPED_TRACE(path.string());
            const bool refusedByName = path.filename().string().rfind("refused_", 0) == 0;
            EXPECT_EQ(ReadCase(reader, path), !refusedByName);
        }
    }
}

} // namespace
} // namespace tavrel
