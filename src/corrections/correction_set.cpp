#include "corrections/correction_set.h"

#include "base/whole_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#ifdef TAVREL_HAVE_RE2
#include <re2/re2.h>
#include <re2/set.h>
#endif

namespace tavrel {

#ifdef TAVREL_HAVE_RE2

namespace {

// A set of many patterns builds one automaton; past this budget RE2 says so
// and the rows are matched one by one instead.
constexpr std::int64_t kSetMemory = std::int64_t{256} << 20;

RE2::Options PatternOptions()
{
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(kSetMemory);
    return options;
}

struct Hit {
    int rule = -1; // place in the set's rules
    bool whole = false;
};

} // namespace

struct CorrectionSet::Group {
    RuleKind kind = RuleKind::Footprint;
    RulesDialect dialect = RulesDialect::Own;
    RE2::Anchor anchor = RE2::UNANCHORED;
    std::vector<int> rules;            // places in the set's rules, in row order
    std::vector<std::string> texts;    // their patterns
    std::unique_ptr<RE2::Set> matches; // the rows that match (anywhere or from the start); null: too large
    bool anyLibraryPattern = false;    // fabrication-toolkit: a pattern holding ':'

    // Each row on its own, compiled when first needed, by whichever thread:
    // to tell whether a row that matched matches the whole text, for a set
    // too large for one automaton, and for fabrication-toolkit's per-row
    // texts. Most rows of a large file match nothing and are never compiled
    // on their own.
    std::unique_ptr<std::once_flag[]> rowOnce;
    mutable std::vector<std::unique_ptr<RE2>> rows;

    void Sized() // once every row is in
    {
        rowOnce = std::make_unique<std::once_flag[]>(texts.size());
        rows.resize(texts.size());
    }

    const RE2& Row(std::size_t row) const
    {
        std::call_once(rowOnce[row], [this, row] { rows[row] = std::make_unique<RE2>(texts[row], PatternOptions()); });
        return *rows[row];
    }

    bool Whole(int row, std::string_view text) const
    {
        return RE2::FullMatch(text, Row(static_cast<std::size_t>(row)));
    }

    int Rule(int row) const { return rules[static_cast<std::size_t>(row)]; }

    // The rows (places in this group) whose pattern matches `text`, rising.
    void Matching(std::string_view text, std::vector<int>& hits) const
    {
        hits.clear();
        if (matches != nullptr) {
            RE2::Set::ErrorInfo info{};
            if (matches->Match(text, &hits, &info)) {
                std::sort(hits.begin(), hits.end());
                return;
            }
            if (info.kind == RE2::Set::kNoError) {
                return;
            }
            hits.clear(); // out of memory for this text: row by row
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (Row(i).Match(text, 0, text.size(), anchor, nullptr, 0)) {
                hits.push_back(static_cast<int>(i));
            }
        }
    }

    // This file's offer for one text: its own rows' rule.
    Hit Offer(std::string_view text) const
    {
        std::vector<int> hits;
        Matching(text, hits);
        if (hits.empty()) {
            return {};
        }
        switch (dialect) {
        case RulesDialect::Own:
            for (const int row : hits) {
                if (Whole(row, text)) {
                    return {Rule(row), true};
                }
            }
            return {Rule(hits.front()), false};
        case RulesDialect::JlcKicadTools: return {Rule(hits.back()), Whole(hits.back(), text)};
        case RulesDialect::FabricationToolkit:
        case RulesDialect::Kikit: return {Rule(hits.front()), Whole(hits.front(), text)};
        }
        return {};
    }

    Hit Offer(const PartTexts& part) const
    {
        switch (kind) {
        case RuleKind::Designator: return Offer(part.refDes);
        case RuleKind::Value: return Offer(part.value);
        case RuleKind::Footprint: break;
        }
        if (part.library.empty() || dialect == RulesDialect::Own || dialect == RulesDialect::JlcKicadTools) {
            return Offer(part.footprint);
        }
        const std::string qualified = std::string(part.library) + ":" + std::string(part.footprint);
        if (dialect == RulesDialect::Kikit || !anyLibraryPattern) {
            const Hit hit = Offer(dialect == RulesDialect::Kikit ? std::string_view(qualified) : part.footprint);
            if (hit.rule >= 0 || dialect == RulesDialect::Kikit) {
                return hit;
            }
            return Offer(part.library);
        }
        // fabrication-toolkit: a pattern with ':' is tested on library:name,
        // the others on the name; the library alone when no row matched.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string_view text =
                texts[i].find(':') != std::string::npos ? std::string_view(qualified) : part.footprint;
            if (RE2::PartialMatch(text, Row(i))) {
                return {Rule(static_cast<int>(i)), Whole(static_cast<int>(i), text)};
            }
        }
        return Offer(part.library);
    }
};

CorrectionSet::CorrectionSet() = default;
CorrectionSet::~CorrectionSet() = default;

bool CorrectionsAvailable() { return true; }

std::unique_ptr<CorrectionSet> CorrectionSet::FromTexts(std::span<const RulesText> files, std::string& error)
{
    std::unique_ptr<CorrectionSet> set(new CorrectionSet());
    const RE2::Options options = PatternOptions();
    for (std::size_t fileIndex = 0; fileIndex < files.size(); ++fileIndex) {
        std::string name;
        const RulesDialect dialect = SplitRulesArgument(files[fileIndex].argument, name);
        std::optional<RulesFileRows> rows = ReadRulesText(files[fileIndex].text, name, dialect, fileIndex, error);
        if (!rows) {
            return nullptr;
        }
        set->m_fileNames.push_back(rows->name);
        Group* groups[3] = {nullptr, nullptr, nullptr};
        for (CorrectionRule& rule : rows->rules) {
            Group*& group = groups[static_cast<int>(rule.kind)];
            if (group == nullptr) {
                set->m_groups.push_back(std::make_unique<Group>());
                group = set->m_groups.back().get();
                group->kind = rule.kind;
                group->dialect = dialect;
                group->anchor = dialect == RulesDialect::JlcKicadTools || dialect == RulesDialect::Kikit
                                    ? RE2::ANCHOR_START
                                    : RE2::UNANCHORED;
                group->matches = std::make_unique<RE2::Set>(options, group->anchor);
                set->m_kinds[static_cast<int>(rule.kind)] = true;
            }
            // Adding a pattern parses it: a bad one is refused here, with RE2's reason.
            std::string fault;
            if (group->matches->Add(rule.pattern, &fault) < 0) {
                error = rows->name + ":" + std::to_string(rule.line) + ": the pattern \"" + rule.pattern +
                        "\" does not compile: " + fault;
                return nullptr;
            }
            group->anyLibraryPattern = group->anyLibraryPattern || rule.pattern.find(':') != std::string::npos;
            group->rules.push_back(static_cast<int>(set->m_rules.size()));
            group->texts.push_back(rule.pattern);
            set->m_rules.push_back(std::move(rule));
        }
        for (Group* group : groups) {
            if (group == nullptr) {
                continue;
            }
            group->Sized();
            // A set that does not compile is only too large: its rows are matched one by one.
            if (!group->matches->Compile()) {
                group->matches.reset();
            }
        }
    }
    return set;
}

int CorrectionSet::Best(RuleKind kind, const PartTexts& part) const
{
    // Later files first: a whole match wins at once, else the latest file's partial one.
    int partial = -1;
    for (auto group = m_groups.rbegin(); group != m_groups.rend(); ++group) {
        if ((*group)->kind != kind) {
            continue;
        }
        const Hit hit = (*group)->Offer(part);
        if (hit.whole) {
            return hit.rule;
        }
        if (hit.rule >= 0 && partial < 0) {
            partial = hit.rule;
        }
    }
    return partial;
}

int CorrectionSet::Match(const PartTexts& part, CorrectionMemo& memo) const
{
    if (m_kinds[static_cast<int>(RuleKind::Designator)]) {
        const int rule = Best(RuleKind::Designator, part); // designators differ part by part: no memo
        if (rule >= 0) {
            return rule;
        }
    }
    if (m_kinds[static_cast<int>(RuleKind::Value)]) {
        auto [entry, fresh] = memo.values.try_emplace(std::string(part.value), -1);
        if (fresh) {
            entry->second = Best(RuleKind::Value, part);
        }
        if (entry->second >= 0) {
            return entry->second;
        }
    }
    if (!m_kinds[static_cast<int>(RuleKind::Footprint)]) {
        return -1;
    }
    std::string key(part.library);
    key.push_back('\0');
    key += part.footprint;
    auto [entry, fresh] = memo.footprints.try_emplace(std::move(key), -1);
    if (fresh) {
        entry->second = Best(RuleKind::Footprint, part);
    }
    return entry->second;
}

#else // no pattern engine in this build

struct CorrectionSet::Group {};
CorrectionSet::CorrectionSet() = default;
CorrectionSet::~CorrectionSet() = default;

bool CorrectionsAvailable() { return false; }

std::unique_ptr<CorrectionSet> CorrectionSet::FromTexts(std::span<const RulesText>, std::string& error)
{
    error = "corrections are not available in this build: it has no linear-time pattern engine";
    return nullptr;
}

int CorrectionSet::Best(RuleKind, const PartTexts&) const { return -1; }
int CorrectionSet::Match(const PartTexts&, CorrectionMemo&) const { return -1; }

#endif

std::unique_ptr<CorrectionSet> CorrectionSet::Load(std::span<const std::string> arguments, std::string& error)
{
    std::vector<RulesText> files;
    for (const std::string& argument : arguments) {
        std::string name;
        SplitRulesArgument(argument, name);
        std::string why;
        std::optional<std::string> text = ReadWholeFile(name, why);
        if (!text) {
            error = "cannot read the rules file " + name + (why.empty() ? "" : ": " + why);
            return nullptr;
        }
        files.push_back({argument, std::move(*text)});
    }
    return FromTexts(files, error);
}

} // namespace tavrel
