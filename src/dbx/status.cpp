/*
 * Translates status codes into texts and also gives access to the table of codes by position. The
 * codes are written as runs with gaps between them; the first use flattens them into one sorted
 * array, which later calls share and do not change. A lookup is a binary search in that array, so
 * the runs must stand in ascending order and must not overlap.
 */
#include "dbx/status.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace tavrel {
namespace {

// The second text of the run at 32121 belongs to 32122. Inserting a text in the middle of a run
// shifts the codes of all texts behind it, so a gap needs a new run.
struct StatusRun {
    std::int32_t firstCode;
    std::initializer_list<std::string_view> texts;
};

// Runs of consecutive codes; within a run the texts follow the codes upwards.
const StatusRun kRuns[] = {
    {0, {"Status: OK"}},
    {32001,
     {"Connection Error", "Disconnect Error", "Bad Server Data", "Server Error", "Fatal DBX Error",
      "Version Incompatible", "Client Error", "Security Error", "Flip Error", "Rotate Error", "Move Error",
      "Highlight Error", "Delete Error", "Modify Error", "Create Error", "Database Error"}},
    {32101,
     {"Invalid Conv Handle", "Server Terminated", "Low Memory", "Already Connected", "No Connection", "Server Busy"}},
    {32121, {"Illegal Operation", "Bad Input", "Array Too Small", "Invalid Item ID"}},
    {32141,
     {"Item Not Found", "Item Not Supported", "Illegal Item", "Shape Not Defined", "GetFirst Not Called",
      "GetComp Not Called", "GetNet Not Called"}},
    {32161,
     {"No More Layers", "No More Nets", "No More Items", "No More Net Classes", "No More Class To Class Rules",
      "No More Rooms", "No More Room Points", "No More Components"}},
    {32170,
     {"Invalid Angle", "Invalid Highlight Color", "Invalid Item Type", "Invalid Justification", "Invalid Layer",
      "Invalid Location", "Invalid Net Id", "Invalid Netname", "Invalid Padstyle"}},
    {32180,
     {"Invalid Radius",
      "Invalid Refdes",
      "Invalid Rotation Angle",
      "Invalid TextStyle",
      "Invalid Width",
      "Invalid Layer Name",
      "Invalid Component Name",
      "Mismatched Part Numbers",
      "Mismatched Pin Numbers",
      "Mismatched Component Type",
      "Mismatched Hetero",
      "Invalid Line Style",
      "Invalid Pin Length",
      "Invalid Pin Style",
      "Invalid Alt Type",
      "Invalid Net Class Name",
      "Invalid Class To Class Id",
      "Invalid Net Class Id",
      "Invalid Layer Id",
      "Invalid Room Name",
      "Invalid Attribute Value",
      "Invalid Attribute Name"}},
    {32205,
     {"Duplicate Attribute", "Duplicate Netname", "Duplicate Net Class Name", "Duplicate Class To Class Name",
      "Duplicate Refdes"}},
    {32215,
     {"Component Not Found", "Layer Not Found", "Net Not Found", "Net Not Empty", "Net Exists", "Net Conflict",
      "Net Class Not Found", "Net Class Not Empty", "Net Class Exists", "Class To Class Not Found", "Room Not Found",
      "Point Not Found"}},
    {32230,
     {"Component Cache Conflict", "Library Not Open", "Item Outside Workspace", "No Attached Pattern", "Too Few Pins",
      "Pindes Not Found", "Name Too Long", "Print Job Not Found", "No Print Jobs Selected", "Unable to open file"}},
    {32250,
     {"Invalid Library Name", "Unable to open Library", "Component Already Open", "Open Component Not Called",
      "Save Component Failed", "Library is READ Only", "Save Symbol Failed", "Save Pattern Failed",
      "Internal Parameter Error"}},
    {32279, {"Invalid Pin Number"}},
};

struct Entry {
    // The sort key of the flat table; the text is a view of a string literal, which lives as long
    // as the program.
    std::int32_t code;
    std::string_view text;
};

// Must equal the number of texts in all runs. One text too many makes at() throw while the table
// is built; one too few leaves an entry with code 0 at the end, which breaks the ascending order
// that the search relies on.
constexpr int kTableSize = 110;

const std::array<Entry, kTableSize>& Table()
{
    // Built once, on the first call; the language makes that safe when several threads arrive
    // together.
    static const std::array<Entry, kTableSize> table = [] {
        std::array<Entry, kTableSize> entries{};
        std::size_t i = 0;
        for (const StatusRun& run : kRuns) {
            std::int32_t code = run.firstCode;
            for (std::string_view text : run.texts) {
                // i runs on across the runs while code starts afresh in each, so the gaps between
                // codes take no space in the table.
                entries.at(i++) = Entry{code++, text};
            }
        }
        return entries;
    }();
    return table;
}

} // namespace

std::string DbxStatusText(DbxStatus status)
{
    const std::int32_t code = ToInt(status);
    const auto& table = Table();
    // Finds the first entry whose code is not below the one sought. For 32169, which lies in a
    // gap, that is the entry for 32170, so equality has to be tested as well.
    const auto it = std::lower_bound(table.begin(), table.end(), code,
                                     [](const Entry& entry, std::int32_t value) { return entry.code < value; });
    if (it != table.end() && it->code == code) {
        return std::string(it->text);
    }
    // An unlisted code still gives a usable text, such as "Status: 32169".
    return "Status: " + std::to_string(code);
}

int DbxStatusTableSize() { return kTableSize; }

// The valid range is 0 to DbxStatusTableSize() - 1. A negative index becomes a huge unsigned
// value, so at() throws std::out_of_range for it as for one too large.
std::int32_t DbxStatusTableCode(int index) { return Table().at(static_cast<std::size_t>(index)).code; }

} // namespace tavrel
