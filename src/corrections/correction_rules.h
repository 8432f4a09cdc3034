#pragma once
// The rows of a rules file, read but not yet compiled: our own file
// (match,pattern,rotation,dx,dy) and the three tables that users already keep,
// each read with its own columns and meaning (docs/corrections.md).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

enum class RuleKind { Designator, Value, Footprint };

// Which table a file is, told by the prefix of its argument.
enum class RulesDialect {
    Own,                // FILE
    JlcKicadTools,      // jlckicadtools:FILE: last matching row, from the text's start, board-frame offset
    FabricationToolkit, // fabrication-toolkit:FILE: first matching row, anywhere
    Kikit,              // kikit:FILE: first matching row, from the text's start, y down
};

struct CorrectionRule {
    RuleKind kind = RuleKind::Footprint;
    std::string pattern;
    std::int64_t rotationMicro = 0; // c, millionths of a degree
    double dx = 0;                  // mm, in the part's own frame (x along its 0 degrees, y 90 degrees from it)
    double dy = 0;
    // The offset is added as seen from the top, neither turned nor mirrored.
    bool boardFrame = false;
    // The rule's three numbers as its table gives them, in shortest decimal text.
    std::string rotationText = "0";
    std::string dxText = "0";
    std::string dyText = "0";
    std::size_t file = 0; // its file's place among the run's rules files
    int line = 0;         // counted from 1, the header included
};

struct RulesFileRows {
    std::string name; // as given, without its prefix
    RulesDialect dialect = RulesDialect::Own;
    std::vector<CorrectionRule> rules; // in row order
};

/// "kikit:a.csv" -> Kikit, "a.csv"; anything else is our own file, named as given.
RulesDialect SplitRulesArgument(std::string_view argument, std::string& name);

/// The rows of one file's text. A bad row gives nullopt and `error` as
/// "NAME:LINE: fault"; patterns are checked when the set compiles them.
std::optional<RulesFileRows> ReadRulesText(std::string_view text, std::string name, RulesDialect dialect,
                                           std::size_t fileIndex, std::string& error);

/// A decimal number ("-1.50", "+2", ".5"; no exponent) in its shortest text
/// ("-1.5", "2", "0.5"); nullopt when the text is none. Empty reads as "0".
std::optional<std::string> ShortestDecimal(std::string_view text);

} // namespace tavrel
