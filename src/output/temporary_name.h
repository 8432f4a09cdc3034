#pragma once
// How the file replacement names its temporaries, for both of its
// implementations (POSIX and Win32): ".<name>.tavrel-tmp-" and six characters
// of [A-Za-z0-9], <name> cut to 200 bytes so the whole stays within the 255
// bytes a file name may have.

#include "output/atomic_file.h"

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace tavrel::detail {

inline constexpr std::size_t kTemporarySuffixLength = 6;
inline constexpr std::string_view kTemporarySuffixAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::size_t kTargetNameInPrefix = 200;

// Written in pieces of this size, with the progress asked between them.
inline constexpr std::size_t kWritePieceSize = std::size_t{1} << 20;

inline std::string TemporaryPrefix(std::string_view targetName)
{
    std::string prefix(1, '.');
    prefix.append(targetName.substr(0, kTargetNameInPrefix));
    prefix.append(kTemporaryMarker);
    return prefix;
}

// A new candidate name for a temporary of targetName.
inline std::string RandomTemporaryName(std::string_view targetName, std::mt19937& generator)
{
    std::uniform_int_distribution<std::size_t> pick(0, kTemporarySuffixAlphabet.size() - 1);
    std::string name = TemporaryPrefix(targetName);
    for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) {
        name.push_back(kTemporarySuffixAlphabet[pick(generator)]);
    }
    return name;
}

// Whether name is one of ours for the target whose TemporaryPrefix is prefix.
inline bool IsTemporaryName(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + kTemporarySuffixLength && name.substr(0, prefix.size()) == prefix &&
           name.substr(prefix.size()).find_first_not_of(kTemporarySuffixAlphabet) == std::string_view::npos;
}

} // namespace tavrel::detail
