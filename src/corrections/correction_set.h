#pragma once
// The run's rules, compiled, and which one wins for a part. One rule per part,
// over all files:
//   1. designator rules before value rules before footprint rules;
//   2. within a kind, a pattern that matches the whole text before one that
//      matches only part of it;
//   3. then a later file before an earlier one;
//   4. then, within a file, the first row.
// A foreign table offers at most its own winner (its own rule: the last or the
// first matching row), as a footprint rule, to that order.
//
// The set is read-only once made and may be shared by threads; each thread
// matches through a CorrectionMemo of its own, which keeps the answer for each
// distinct value and footprint, so a board of many parts of few kinds costs a
// few matches.

#include "corrections/correction_rules.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrel {

/// The texts a rule is tested on.
struct PartTexts {
    std::string_view refDes;    // designator rules
    std::string_view value;     // value rules
    std::string_view footprint; // footprint rules: the name without library
    std::string_view library;   // the footprint's library, where the design gives one
};

/// One thread's answers so far.
class CorrectionMemo {
public:
    std::unordered_map<std::string, int> values;
    std::unordered_map<std::string, int> footprints;
};

/// The rules text of one file, as a test or the window hands it in.
struct RulesText {
    std::string argument; // "FILE" or "prefix:FILE"
    std::string text;
};

class CorrectionSet {
public:
    ~CorrectionSet();
    CorrectionSet(const CorrectionSet&) = delete;
    CorrectionSet& operator=(const CorrectionSet&) = delete;

    /// Reads and compiles every file, in the order given (later files win
    /// ties). Null with `error` ("FILE:LINE: fault", or the file that cannot
    /// be read) when any row is bad: nothing of a run may go on.
    static std::unique_ptr<CorrectionSet> Load(std::span<const std::string> arguments, std::string& error);
    static std::unique_ptr<CorrectionSet> FromTexts(std::span<const RulesText> files, std::string& error);

    /// The winning rule's place in Rules(), or -1.
    int Match(const PartTexts& part, CorrectionMemo& memo) const;

    const std::vector<CorrectionRule>& Rules() const { return m_rules; }
    /// The files as given, without their prefixes, in order.
    const std::vector<std::string>& FileNames() const { return m_fileNames; }

private:
    struct Group;
    CorrectionSet();
    int Best(RuleKind kind, const PartTexts& part) const;

    std::vector<CorrectionRule> m_rules;
    std::vector<std::string> m_fileNames;
    std::vector<std::unique_ptr<Group>> m_groups; // by file, then kind
    bool m_kinds[3] = {false, false, false};
};

/// Whether this build has a pattern engine; without one, Load and FromTexts
/// refuse every file.
bool CorrectionsAvailable();

} // namespace tavrel
