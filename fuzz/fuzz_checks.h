#pragma once
// What every reader promises, checked on each fuzzed input beyond what the
// sanitizers see. A broken promise aborts with a message, which libFuzzer
// reports as a crash and saves the input for fuzz/regressions.

#include "design/design.h"

#include <string_view>

namespace tavrel::fuzz {

// Aborts with what and detail when ok is false.
void Require(bool ok, std::string_view what, std::string_view detail = {});

// A refused file gets a message, and the message names the file.
void CheckRefusal(std::string_view error, std::string_view fileName);

// An accepted design can be written as a JSON design that reads back to the same
// design: the reader let nothing through that the data model cannot hold (an id
// twice, a pad with an unknown style, a text that is not UTF-8).
void CheckWritesBack(const Design& design, std::string_view fileName);

// Serves the design through the replacement library and walks everything the
// program walks; every walk must end, and within the number of records the
// design holds.
void ServeWholeDesign(Design design);

// Runs read (a reader call) and turns an exception, which no reader may let
// out, into a report.
template <typename Read>
bool ReadWithoutThrowing(Read&& read);

} // namespace tavrel::fuzz

#include <exception>

namespace tavrel::fuzz {

template <typename Read>
bool ReadWithoutThrowing(Read&& read)
{
    try {
        return read();
    } catch (const std::exception& e) {
        Require(false, "the reader threw", e.what());
    } catch (...) {
        Require(false, "the reader threw something that is not a std::exception");
    }
    return false;
}

} // namespace tavrel::fuzz
