/*
 * Turns a finished placement record into the text of the corrections report: it collects the
 * listed parts, walks them in designator order, writes a row for each and counts the parts without
 * a rule by footprint along the way. The counts become the second table. The record must still
 * hold the correction set its parts' rule numbers point into.
 */
#include "preview/corrections_report.h"

#include "corrections/correction_set.h"
#include "output/csv_file.h"
#include "preview/placement_files.h"

#include <map>
#include <string_view>

namespace tavrel {
namespace {

// Quoted only where a reader would split it.
void PutField(std::string& out, std::string_view text)
{
    out += text.find_first_of(",\"\r\n") == std::string_view::npos ? std::string(text) : CsvQuoted(text);
}

void PutRow(std::string& out, std::initializer_list<std::string_view> fields)
{
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        PutField(out, field);
    }
    out.push_back('\n');
}

} // namespace

std::string BuildCorrectionsReport(const PlacementRecord& record)
{
    // The listed parts, in the order of the CSV's rows.
    std::vector<const ComponentPlacement*> listed;
    for (const RecordedPart& part : record.parts) {
        if (part.placement.listed) {
            listed.push_back(&part.placement);
        }
    }
    std::vector<PlacementRow> rows;
    rows.reserve(listed.size());
    for (const ComponentPlacement* placement : listed) {
        PlacementRow row;
        row.ref = placement->refDes;
        rows.push_back(std::move(row));
    }

    std::string out;
    PutRow(out, {"Designator", "Footprint", "Value", "Side", "Rule", "Pattern", "Rotation", "DX", "DY"});
    // The keys are views into the record's own texts, and the map's ordering gives the second
    // table its order by footprint.
    std::map<std::string_view, int> unmatched;
    for (const std::size_t place : DesignatorOrder(rows)) {
        const ComponentPlacement& part = *listed[place];
        const std::string_view side = part.bottom ? "bottom" : "top";
        // A negative number means no rule hit the part; a record without a correction set counts
        // its parts the same way. Two such parts with C_0603 end as the row "C_0603,2".
        if (part.rule < 0 || record.corrections == nullptr) {
            ++unmatched[part.pattern];
            PutRow(out, {part.refDes, part.pattern, part.type, side, "", "", "0", "0", "0"});
            continue;
        }
        const CorrectionRule& rule = record.corrections->Rules()[static_cast<std::size_t>(part.rule)];
        const std::string where = record.corrections->FileNames()[rule.file] + ":" + std::to_string(rule.line);
        PutRow(out, {part.refDes, part.pattern, part.type, side, where, rule.pattern, rule.rotationText, rule.dxText,
                     rule.dyText});
    }
    out.push_back('\n');
    PutRow(out, {"Footprint without rule", "Parts"});
    for (const auto& [footprint, count] : unmatched) {
        PutRow(out, {footprint, std::to_string(count)});
    }
    return out;
}

WriteOutcome WriteCorrectionsReport(const PlacementRecord& record, const std::string& path)
{
    return WriteFileAtomically(path, BuildCorrectionsReport(record));
}

} // namespace tavrel
