#pragma once
// File > Corrections, the part both windows share: the kinds of table the file
// dialog offers (each stands for a prefix of the argument), the rules of the
// coming run, the remembered file read at start, a pick loaded and kept, and
// what the status line says of them. Each window draws its own dialog and
// keeps the file in its own place.

#include "corrections/correction_set.h"
#include "preview/export_after_run.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tavrel {

/// One file type of the dialog: its text, and the prefix that names the table.
struct RulesTableKind {
    std::string_view filter; // "kikit table (*.csv *.txt)"
    std::string_view prefix; // "kikit:"; empty for our own rules
};
std::span<const RulesTableKind> RulesTableKinds();
/// The files every kind lists, as the Windows dialog wants them.
inline constexpr std::string_view kRulesFilePatterns = "*.csv;*.txt";

/// An argument as the command line takes it ("kikit:C:\\t.csv"), split into
/// its kind (an index of RulesTableKinds) and the file's path, and put back.
struct RulesFileChoice {
    std::size_t kind = 0;
    std::string path;
};
RulesFileChoice SplitRulesChoice(std::string_view argument);
std::string RulesChoiceArgument(const RulesFileChoice& choice);

/// Where a window keeps the file between starts (an empty text: none).
using RulesChoiceStore = ExportChoiceStore;

class WindowCorrections {
public:
    explicit WindowCorrections(RulesChoiceStore store) : m_store(std::move(store)) {}

    /// Loads the remembered file for the coming run. Returns the status line's
    /// text: the file and its rules, why it is no longer used (it is then
    /// forgotten), or empty when none is remembered.
    std::string Restore();
    /// Loads the picked file and keeps it, returning the status text; a file
    /// that cannot be used leaves the rules there were and returns false with
    /// the fault in `error`.
    bool Choose(const std::string& argument, std::string& status, std::string& error);

    /// The rules of the coming run; null without any. Valid until the next Choose.
    const CorrectionSet* Rules() const { return m_rules.get(); }
    std::string Remembered() const { return m_store.load(); }

private:
    RulesChoiceStore m_store;
    std::unique_ptr<CorrectionSet> m_rules;
};

} // namespace tavrel
