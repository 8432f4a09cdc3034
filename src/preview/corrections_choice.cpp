/*
 * Translates between a prefixed argument and a table kind with a path, and loads, replaces and
 * remembers the one rules file of a window. Restore and Choose both load through LoadOne, but
 * differ on failure: Restore ends with no rules and clears the store, while Choose changes
 * neither.
 */
#include "preview/corrections_choice.h"

#include <vector>

namespace tavrel {
namespace {

// The entry without a prefix must stay first: index 0 is the fallback for an argument with no
// known prefix and for a kind out of range.
constexpr RulesTableKind kTableKinds[] = {
    {"Tavrel rules (*.csv *.txt)", ""},
    {"jlckicadtools table (*.csv *.txt)", "jlckicadtools:"},
    {"fabrication-toolkit table (*.csv *.txt)", "fabrication-toolkit:"},
    {"kikit table (*.csv *.txt)", "kikit:"},
};

std::unique_ptr<CorrectionSet> LoadOne(const std::string& argument, std::string& error)
{
    const std::vector<std::string> arguments = {argument};
    return CorrectionSet::Load(arguments, error);
}

std::string NamedStatus(const std::string& argument, const CorrectionSet& set)
{
    const std::size_t rules = set.Rules().size();
    return "Corrections: " + argument + " (" + std::to_string(rules) + (rules == 1 ? " rule)" : " rules)");
}

} // namespace

std::span<const RulesTableKind> RulesTableKinds() { return kTableKinds; }

RulesFileChoice SplitRulesChoice(std::string_view argument)
{
    // "kikit:/a/t.csv" gives kind 3 and "/a/t.csv"; "/a/t.csv" matches no prefix and stays whole
    // as kind 0.
    for (std::size_t kind = 0; kind < std::size(kTableKinds); ++kind) {
        const std::string_view prefix = kTableKinds[kind].prefix;
        if (!prefix.empty() && argument.starts_with(prefix)) {
            return {kind, std::string(argument.substr(prefix.size()))};
        }
    }
    return {0, std::string(argument)};
}

std::string RulesChoiceArgument(const RulesFileChoice& choice)
{
    const std::size_t kind = choice.kind < std::size(kTableKinds) ? choice.kind : 0;
    return std::string(kTableKinds[kind].prefix) + choice.path;
}

std::string WindowCorrections::Restore()
{
    const std::string remembered = m_store.load();
    if (remembered.empty()) {
        return {};
    }
    std::string error;
    m_rules = LoadOne(remembered, error);
    if (!m_rules) {
        // Forgotten, so that the next start does not try the same file again.
        m_store.save({});
        return "Corrections not used: " + error;
    }
    return NamedStatus(remembered, *m_rules);
}

bool WindowCorrections::Choose(const std::string& argument, std::string& status, std::string& error)
{
    std::unique_ptr<CorrectionSet> rules = LoadOne(argument, error);
    if (!rules) {
        return false;
    }
    // Frees the previous set, so pointers taken from Rules() before this are dead. The argument is
    // saved only now, once the file is known to load.
    m_rules = std::move(rules);
    m_store.save(argument);
    status = NamedStatus(argument, *m_rules);
    return true;
}

} // namespace tavrel
