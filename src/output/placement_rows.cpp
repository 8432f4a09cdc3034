#include "output/placement_rows.h"

#include "table/refdes_order.h"

#include <algorithm>

namespace tavrel {

void OrderByDesignator(std::vector<PlacementRow>& rows)
{
    struct Entry {
        RefDesKey key;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The table keys its rows by the cell text, in which a TAB became a space.
        std::string cell = rows[i].ref;
        std::replace(cell.begin(), cell.end(), '\t', ' ');
        entries.push_back({MakeRefDesKey(cell), i});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& x, const Entry& y) { return RefDesKeyAfter(y.key, x.key); });
    std::vector<PlacementRow> ordered;
    ordered.reserve(rows.size());
    for (const Entry& entry : entries) {
        ordered.push_back(std::move(rows[entry.index]));
    }
    rows = std::move(ordered);
}

} // namespace tavrel
