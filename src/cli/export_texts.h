/*
 * Builds each message as a fresh string without prefix or line end, which the code that prints it
 * adds. ResolveExports hands back the refusals as its error text, and Run prints the notes once
 * the core has completed.
 */
#pragma once
// What tavrel-cli says about --export, --format-file and --list-formats: the
// usage errors and the notes after a run, worded in one place.

#include <string>
#include <string_view>

namespace tavrel::export_texts {

inline std::string NeedsNameAndFile(std::string_view value)
{
    // The view is copied because a string literal and a string_view cannot be joined with +.
    return "option '--export' needs NAME=FILE, not '" + std::string(value) + "'";
}

inline std::string UnknownFormat(std::string_view name)
{
    return "unknown format '" + std::string(name) + "' in --export (tavrel-cli --list-formats lists them)";
}

// ResolveExports compares normalised paths but passes `path` as the second claimant spells it:
// a.txt, then ./a.txt, shows './a.txt'.
inline std::string SameFile(std::string_view path, std::string_view first, std::string_view second)
{
    return "two outputs to one file '" + std::string(path) + "': " + std::string(first) + " and " + std::string(second);
}

inline std::string ReplacesAnInput(std::string_view what, std::string_view input)
{
    return std::string(what) + " would replace the input '" + std::string(input) + "'";
}

inline std::string SideWithoutParts(std::string_view format, std::string_view side, std::string_view path)
{
    return std::string(format) + ": no " + std::string(side) + " parts, " + std::string(path) + " not written";
}

inline std::string ThroughHoleLeftOut(std::string_view format, int count)
{
    // Run asks only for counts above zero; 1 gives "part", 2 gives "parts".
    return std::string(format) + ": " + std::to_string(count) + " through-hole part" + (count == 1 ? "" : "s") +
           " left out (the format lists SMT parts only)";
}

inline std::string Written(std::string_view format, std::string_view path)
{
    return std::string(format) + ": " + std::string(path);
}

} // namespace tavrel::export_texts
