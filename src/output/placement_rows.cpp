/*
 * Sorts placement rows by designator through a list of indices, so the order can be used by itself
 * or applied by moving the rows.
 */
#include "output/placement_rows.h"

#include "table/refdes_order.h"

#include <algorithm>

namespace tavrel {

std::vector<std::size_t> DesignatorOrder(const std::vector<PlacementRow>& rows)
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
    // The comparison is called with its arguments swapped: x goes first when y's key comes after
    // x's.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& x, const Entry& y) { return RefDesKeyAfter(y.key, x.key); });
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.push_back(entry.index);
    }
    return order;
}

void OrderByDesignator(std::vector<PlacementRow>& rows)
{
    std::vector<PlacementRow> ordered;
    ordered.reserve(rows.size());
    for (const std::size_t place : DesignatorOrder(rows)) {
        // DesignatorOrder has returned before the first move and gives each index once, so no row
        // is read after being moved from.
        ordered.push_back(std::move(rows[place]));
    }
    rows = std::move(ordered);
}

} // namespace tavrel
