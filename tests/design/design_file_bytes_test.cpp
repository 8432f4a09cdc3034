// The bytes of a design file on POSIX: what kind of file may be a design, and a
// file that changes while it is read.
#include "design/design_file_bytes.h"
#include "design/design_loader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

class DesignFileBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-bytes-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    fs::path m_folder;
};

constexpr std::string_view kDesign = R"({"format": "tavrel-design", "version": 1})";

// A device could be read without end: only a regular file or a FIFO is a
// design, and a FIFO only up to its limit.
TEST_F(DesignFileBytesTest, ADesignIsARegularFileOrAFifo)
{
    fs::create_symlink("/dev/urandom", m_folder / "random.kicad_pcb");
    for (const fs::path& device : {fs::path("/dev/zero"), m_folder / "random.kicad_pcb"}) {
        SCOPED_TRACE(device);
        Design design;
        std::string error;
        EXPECT_FALSE(LoadDesignFile(device.string(), design, error));
        EXPECT_EQ(error, device.string() +
                             ": cannot read the file: it is not a regular file (a device or a socket), and a design "
                             "must be");
    }

    const fs::path fifo = m_folder / "board.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer of the design, and one that never stops (it ends when the
    // reader has gone: SIGPIPE is ignored meanwhile, so the write fails).
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless" : "a design");
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            const std::string block = endless ? std::string(1 << 16, ' ') : std::string(kDesign);
            do {
                if (::write(fd, block.data(), block.size()) < 0) {
                    break;
                }
            } while (endless);
            ::close(fd);
        });
        Design design;
        std::string error;
        const bool read = LoadDesignFile(fifo.string(), design, error);
        writer.join();
        EXPECT_EQ(read, !endless) << error;
        EXPECT_EQ(error,
                  endless ? fifo.string() + ": the stream gives more than 256 MiB, more than a design may have" : "");
    }
    std::signal(SIGPIPE, previous);
}

// Cut short while it is read, a mapped file reads as zeros past its new end
// instead of ending the program (SIGBUS); written meanwhile, it is changed too.
TEST_F(DesignFileBytesTest, AFileCutShortOrWrittenWhileReadIsChanged)
{
    const fs::path path = m_folder / "board.kicad_pcb";
    const std::size_t size = std::size_t{1} << 20;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    {
        DesignFileBytes bytes;
        std::string error;
        ASSERT_TRUE(bytes.Read(path.string(), error)) << error;
        EXPECT_FALSE(bytes.Changed());
        fs::resize_file(path, 4096);
        const std::string_view text = bytes.Text();
        ASSERT_EQ(text.size(), size);
        std::size_t zeros = 0;
        for (const char c : text) { // every page, past the end too
            zeros += c == '\0' ? 1 : 0;
        }
        EXPECT_EQ(zeros, size - 4096);
        EXPECT_TRUE(bytes.Changed());
    }
    {
        DesignFileBytes bytes;
        std::string error;
        ASSERT_TRUE(bytes.Read(path.string(), error)) << error;
        const fs::file_time_type written = fs::last_write_time(path);
        std::ofstream(path, std::ios::binary | std::ios::in) << "y";
        fs::last_write_time(path, written + std::chrono::seconds(1));
        EXPECT_TRUE(bytes.Changed());
    }
    // A fault anywhere else is no business of the guard's: it still ends the
    // program (by SIGBUS, or by the sanitizer's report of it).
    EXPECT_EXIT(
        {
            DesignFileBytes bytes;
            std::string error;
            (void)bytes.Read(path.string(), error);
            std::raise(SIGBUS);
        },
        [](int status) { return WIFSIGNALED(status); }, "");
}

} // namespace
} // namespace tavrel
