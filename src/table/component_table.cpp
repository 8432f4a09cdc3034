#include "table/component_table.h"

#include "table/refdes_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

namespace tavrel {
namespace {

std::vector<std::string> SplitCells(std::string_view text, char separator, int count)
{
    std::vector<std::string> cells(static_cast<std::size_t>(count > 0 ? count : 0));
    std::size_t start = 0;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        const std::size_t end = text.find(separator, start);
        cells[column] = std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return cells;
}

const std::string kNoCell;

} // namespace

ComponentTable::ComponentTable()
{
    // The spaces after a title only widen its column; they are not part of it.
    std::vector<std::string> titles = SplitCells(kComponentTableHeader, '|', kComponentColumnCount);
    for (std::string& title : titles) {
        title.erase(title.find_last_not_of(' ') + 1);
    }
    m_rows.push_back(std::move(titles));
}

void ComponentTable::SetColumnCount(int count) { m_columnCount = count > 0 ? count : 0; }

void ComponentTable::AppendRow(std::string_view tabSeparatedCells)
{
    m_rows.push_back(SplitCells(tabSeparatedCells, '\t', m_columnCount));
}

ComponentTable::Row ComponentTable::MakeRow(Row cells, int columnCount)
{
    // The cells stay where they were made: most rows come with one cell a column.
    cells.resize(static_cast<std::size_t>(columnCount > 0 ? columnCount : 0));
    for (std::string& cell : cells) {
        // As JoinRowCells does: a TAB inside a design text becomes a space.
        for (std::size_t at = cell.find('\t'); at != std::string::npos; at = cell.find('\t', at + 1)) {
            cell[at] = ' ';
        }
    }
    return cells;
}

void ComponentTable::AppendRowCells(Row cells) { m_rows.push_back(MakeRow(std::move(cells), m_columnCount)); }

const std::string& ComponentTable::CellText(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0) {
        return kNoCell;
    }
    const std::vector<std::string>& cells = m_rows[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size()) {
        return kNoCell;
    }
    return cells[static_cast<std::size_t>(column)];
}

namespace {

// What the sort moves: the parts of a key that order most pairs and the
// index of the key and its row. Trivially copyable, so the merges move 32
// bytes rather than a key's string; keys[index] settles equal heads.
struct KeyedPlace {
    std::uint64_t head;
    double value;
    std::size_t letterCount;
    std::size_t index;
};

KeyedPlace EntryOf(const RefDesKey& key, std::size_t index) { return {key.head, key.value, key.letters.size(), index}; }

// The key of a row's designator cell.
RefDesKey KeyOfRow(const std::vector<std::string>& cells)
{
    const auto refDes = static_cast<std::size_t>(ColumnIndex(ComponentColumn::RefDes));
    return MakeRefDesKey(refDes < cells.size() ? std::string_view(cells[refDes]) : std::string_view());
}

// Counts comparisons and asks progress every few thousand of them, until it
// answers false.
class ProgressAsker {
public:
    explicit ProgressAsker(const std::function<bool()>& progress) : m_progress(progress), m_asking(bool(progress)) {}
    void Compared()
    {
        if (m_asking && (++m_comparisons & 4095) == 0) {
            m_asking = m_progress();
        }
    }

private:
    const std::function<bool()>& m_progress;
    bool m_asking;
    std::size_t m_comparisons = 0;
};

// stable_sort puts x before y only when less(x, y); that is when y belongs
// after x, the one answer (1) on which a row may move after another. The
// comparison is RefDesKeyOrder's on the entries' copies of the keys' parts.
void SortKeyed(std::vector<KeyedPlace>& entries, const std::vector<RefDesKey>& keys,
               const std::function<bool()>& progress)
{
    ProgressAsker asker(progress);
    std::stable_sort(entries.begin(), entries.end(), [&](const KeyedPlace& x, const KeyedPlace& y) {
        asker.Compared();
        if (x.head != y.head) {
            return y.head > x.head;
        }
        if (y.letterCount <= 8 && y.letterCount == x.letterCount) {
            return y.value > x.value;
        }
        return RefDesKeyOrderOfEqualHeads(keys[y.index], keys[x.index]) > 0;
    });
}

} // namespace

void ComponentTable::OrderRows(const std::function<bool()>& progress)
{
    const std::size_t n = m_rows.size() - 1; // the header is not ordered
    if (n < 2) {
        return;
    }
    std::vector<RefDesKey> keys;
    keys.reserve(n);
    std::vector<KeyedPlace> entries;
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys.push_back(KeyOfRow(m_rows[i + 1]));
        entries.push_back(EntryOf(keys.back(), i));
    }
    SortKeyed(entries, keys, progress);

    std::vector<std::vector<std::string>> ordered;
    ordered.reserve(m_rows.size());
    ordered.push_back(std::move(m_rows[0]));
    for (const KeyedPlace& entry : entries) {
        ordered.push_back(std::move(m_rows[entry.index + 1]));
    }
    m_rows = std::move(ordered);
}

ComponentTable::OrderedRun ComponentTable::OrderRun(std::vector<Row> rows, std::vector<std::size_t> places)
{
    std::vector<RefDesKey> keys;
    keys.reserve(rows.size());
    std::vector<KeyedPlace> entries;
    entries.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keys.push_back(KeyOfRow(rows[i]));
        entries.push_back(EntryOf(keys.back(), i));
    }
    SortKeyed(entries, keys, {});
    OrderedRun run;
    run.rows.reserve(rows.size());
    run.keys.reserve(rows.size());
    run.places.reserve(rows.size());
    for (const KeyedPlace& entry : entries) {
        run.rows.push_back(std::move(rows[entry.index]));
        run.keys.push_back(std::move(keys[entry.index]));
        run.places.push_back(places[entry.index]);
    }
    return run;
}

void ComponentTable::AppendOrderedRuns(std::span<OrderedRun> runs, const std::function<bool()>& progress)
{
    // Merged pairwise; of two rows with equal keys the one made first goes
    // first, as the stable sort of all the rows in their places' order keeps it.
    struct Entry {
        const RefDesKey* key;
        Row* row;
        std::size_t place;
    };
    std::vector<std::vector<Entry>> merging;
    std::size_t total = 0;
    for (OrderedRun& run : runs) {
        std::vector<Entry> entries;
        entries.reserve(run.rows.size());
        for (std::size_t i = 0; i < run.rows.size(); ++i) {
            entries.push_back({&run.keys[i], &run.rows[i], run.places[i]});
        }
        total += entries.size();
        merging.push_back(std::move(entries));
    }
    ProgressAsker asker(progress);
    const auto less = [&](const Entry& x, const Entry& y) {
        asker.Compared();
        const int order = RefDesKeyOrder(*x.key, *y.key);
        return order < 0 || (order == 0 && x.place < y.place);
    };
    while (merging.size() > 1) {
        std::vector<std::vector<Entry>> merged;
        for (std::size_t i = 0; i < merging.size(); i += 2) {
            if (i + 1 == merging.size()) {
                merged.push_back(std::move(merging[i]));
                break;
            }
            std::vector<Entry> both;
            both.reserve(merging[i].size() + merging[i + 1].size());
            std::merge(merging[i].begin(), merging[i].end(), merging[i + 1].begin(), merging[i + 1].end(),
                       std::back_inserter(both), less);
            merged.push_back(std::move(both));
        }
        merging = std::move(merged);
    }
    m_rows.reserve(m_rows.size() + total);
    if (!merging.empty()) {
        for (const Entry& entry : merging.front()) {
            m_rows.push_back(std::move(*entry.row));
        }
    }
}

std::string JoinRowCells(std::span<const std::string> cells)
{
    std::size_t size = cells.size();
    for (const std::string& cell : cells) {
        size += cell.size();
    }
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            text.push_back('\t');
        }
        // A TAB inside a design text would shift the cells after it.
        const std::size_t start = text.size();
        text += cells[i];
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\t', ' ');
    }
    return text;
}

std::string RotationText(std::int32_t rotationTenths)
{
    // Tenths hold one decimal at most, so the shortest form of tenths / 10 is
    // exact in integers: no floating-point text to trim.
    const std::int64_t tenths = rotationTenths;
    const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
    const std::int64_t whole = magnitude / 10;
    const std::int64_t tenth = magnitude % 10;

    std::string text(1, tenths < 0 ? '-' : ' ');
    if (whole != 0 || tenth == 0) {
        text += std::to_string(whole);
    }
    if (tenth != 0) {
        text.push_back('.');
        text.push_back(static_cast<char>('0' + tenth));
    }
    return text;
}

} // namespace tavrel
