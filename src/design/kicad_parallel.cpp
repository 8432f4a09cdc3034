#include "design/kicad_parallel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrel::kicad {

namespace {

template <std::size_t N>
bool HeadAt(const char* data, std::size_t pos, std::size_t n, const char (&head)[N])
{
    constexpr std::size_t length = N - 1;
    if (n - pos <= length || std::memcmp(data + pos, head, length) != 0) {
        return false;
    }
    const char after = data[pos + length];
    return after == ' ' || after == '\t' || after == '\r' || after == '\n';
}

} // namespace

std::size_t FootprintLineFrom(std::string_view text, std::size_t from)
{
    const char* data = text.data();
    const std::size_t n = text.size();
    if (from >= n) {
        return n;
    }
    std::size_t line = from;
    if (line > 0 && data[line - 1] != '\n') {
        const void* end = std::memchr(data + line, '\n', n - line);
        if (end == nullptr) {
            return n;
        }
        line = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
    }
    while (line < n) {
        std::size_t pos = line;
        while (pos < n && (data[pos] == ' ' || data[pos] == '\t')) {
            ++pos;
        }
        if (HeadAt(data, pos, n, "(footprint") || HeadAt(data, pos, n, "(module")) {
            return line;
        }
        const void* end = std::memchr(data + pos, '\n', n - pos);
        if (end == nullptr) {
            return n;
        }
        line = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
    }
    return n;
}

unsigned ReaderThreads(unsigned requested)
{
    if (requested != 0) {
        return requested;
    }
#ifdef _WIN32
    // Under Wine, reading in pieces on several threads hangs now and then (not
    // yet explained); until it is, the Windows build reads on one thread.
    return 1;
#endif
    const unsigned machine = std::thread::hardware_concurrency();
    return std::clamp(machine, 1u, kMaxReaderThreads);
}

void RunOnThreads(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task,
                  const std::function<void(const std::function<bool()>& runOne)>& lead)
{
    std::atomic<std::size_t> next{0};
    const std::function<bool()> runOne = [&] {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) {
            return false;
        }
        task(i);
        return true;
    };
    auto work = [&] {
        while (runOne()) {
        }
    };
    std::vector<std::jthread> others;
    const std::size_t wanted = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count);
    others.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            others.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: fewer do the work
        }
    }
    lead(runOne);
    work();
    // The others are joined here, before next and the functions go.
}

} // namespace tavrel::kicad
