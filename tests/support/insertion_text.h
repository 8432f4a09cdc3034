#pragma once
// Test support: an insertion file from its File In line on, with the two path
// lines reduced to their labels, so that files written for the same design in
// different places (or on different systems) compare equal.

#include <sstream>
#include <string>
#include <vector>

namespace tavrel::test {

inline std::string FromFileInLine(const std::string& file)
{
    std::istringstream in(file);
    std::string line;
    std::string out;
    bool started = false;
    while (std::getline(in, line)) {
        const bool pathLine = line.rfind("%     File In", 0) == 0 || line.rfind("%     File Out", 0) == 0;
        started = started || line.rfind("%     File In", 0) == 0;
        if (!started) {
            continue;
        }
        out += pathLine ? line.substr(0, line.find(':') + 1) : line;
        out += '\n';
    }
    return out;
}

// The words of a line, split on white space.
inline std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace tavrel::test
