#include "table/component_table.h"
#include "table/refdes_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tavrel {
namespace {

std::vector<std::string> Column(const ComponentTable& table, int column)
{
    std::vector<std::string> cells;
    for (int row = 1; row < table.RowCount(); ++row) {
        cells.push_back(table.CellText(row, column));
    }
    return cells;
}

// A row whose designator is `refDes` and whose Type cell tells the rows apart.
void Append(ComponentTable& table, const std::string& refDes, const std::string& tag)
{
    table.SetColumnCount(8);
    table.AppendRow(refDes + "\t" + tag + "\t1.00\t2.00\t 90\t-1\t-1\tP");
}

TEST(ComponentTable, StartsWithTheHeaderRowOnly)
{
    const ComponentTable table;
    EXPECT_EQ(table.RowCount(), 1);
    const std::vector<std::string> titles = {"RefDes", "Type", "X", "Y", "Rotation", "SMT Flag", "Top Flag", "Pattern"};
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(table.CellText(0, column), titles[static_cast<std::size_t>(column)]);
    }
}

TEST(ComponentTable, AppendSplitsAtTabsAndStoresCellsAsGiven)
{
    ComponentTable table;
    table.SetColumnCount(8);
    table.AppendRow("R1\tRES 0805\t12.50\t-3.40\t 90\t-1\t0\t R0805 ");
    table.AppendRow("U2\tIC");                       // too few cells
    table.AppendRow("A\tB\tC\tD\tE\tF\tG\tH\tI\tJ"); // too many
    table.AppendRow("");
    ASSERT_EQ(table.RowCount(), 5);

    const std::vector<std::string> first = {"R1", "RES 0805", "12.50", "-3.40", " 90", "-1", "0", " R0805 "};
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(table.CellText(1, column), first[static_cast<std::size_t>(column)]) << "column " << column;
    }
    EXPECT_EQ(table.CellText(2, 1), "IC");
    EXPECT_EQ(table.CellText(2, 2), "") << "missing cells are empty";
    EXPECT_EQ(table.CellText(3, 7), "H") << "cells past the column count are dropped";
    EXPECT_EQ(table.CellText(3, 8), "");
    EXPECT_EQ(table.CellText(4, 0), "");
    EXPECT_EQ(table.CellText(9, 0), "") << "outside the table";
    EXPECT_EQ(table.CellText(1, -1), "");
}

TEST(ComponentTable, JoinRowCellsKeepsTabsInADesignTextFromShiftingCells)
{
    const std::vector<std::string> cells = {"R1", "RES\t0805", "1.00", "2.00", " 0", "0", "-1", "P\tQ"};
    ComponentTable table;
    table.SetColumnCount(8);
    table.AppendRow(JoinRowCells(cells));
    EXPECT_EQ(table.CellText(1, 1), "RES 0805");
    EXPECT_EQ(table.CellText(1, 2), "1.00");
    EXPECT_EQ(table.CellText(1, 7), "P Q");
}

TEST(ComponentTable, AppendRowCellsStoresWhatTheJoinedRowWould)
{
    const std::vector<std::vector<std::string>> rows = {
        {"R1", "RES\t0805", "1.00", "2.00", " 0", "0", "-1", "P\tQ"},
        {"U2", "IC"},                                          // too few cells
        {"A", "B", "C", "D", "E", "F", "G", "H", "I\tJ", "K"}, // too many
        {},
    };
    for (const int columns : {8, 3, 0}) {
        ComponentTable joined;
        ComponentTable moved;
        joined.SetColumnCount(columns);
        moved.SetColumnCount(columns);
        for (std::vector<std::string> cells : rows) {
            joined.AppendRow(JoinRowCells(cells));
            moved.AppendRowCells(cells);
        }
        ASSERT_EQ(moved.RowCount(), joined.RowCount());
        for (int row = 1; row < joined.RowCount(); ++row) {
            for (int column = 0; column <= 10; ++column) {
                EXPECT_EQ(moved.CellText(row, column), joined.CellText(row, column))
                    << columns << " columns, row " << row << ", column " << column;
            }
        }
    }
}

TEST(ComponentTable, OrderRowsSortsByDesignatorAndKeepsTheHeaderFirst)
{
    ComponentTable table;
    for (const char* refDes : {"R10", "c1", "U10A", "R2", "TP1", "C2", "U2B", "TP", "R1_2", "R12"}) {
        Append(table, refDes, "");
    }
    table.OrderRows();
    EXPECT_EQ(table.CellText(0, 0), "RefDes");
    EXPECT_EQ(Column(table, 0),
              (std::vector<std::string>{"C2", "R2", "R10", "R12", "R1_2", "TP", "TP1", "U10A", "U2B", "c1"}));
    // The rest of each row moves with its designator.
    EXPECT_EQ(table.CellText(1, 7), "P");
}

TEST(ComponentTable, EqualKeysKeepTheirAppendOrder)
{
    ComponentTable table;
    Append(table, "R1", "first");
    Append(table, "C5", "");
    Append(table, "R01", "second");
    Append(table, "R1", "third");
    Append(table, "R001", "fourth");
    Append(table, "A1", "");
    table.OrderRows();
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"A1", "C5", "R1", "R01", "R1", "R001"}));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "", "first", "second", "third", "fourth"}));
}

TEST(ComponentTable, OrderRowsLeavesZeroOrOneDataRowAlone)
{
    ComponentTable empty;
    empty.OrderRows();
    EXPECT_EQ(empty.RowCount(), 1);
    EXPECT_EQ(empty.CellText(0, 0), "RefDes");

    ComponentTable one;
    Append(one, "Z9", "only");
    one.OrderRows();
    ASSERT_EQ(one.RowCount(), 2);
    EXPECT_EQ(one.CellText(1, 1), "only");
}

// Random designators against a model of the ordering written out here, not the
// code's own comparator: the non-digits compared as bytes, then the digits' value
// (at most three digits, so an int holds it exactly), equal keys in append order.
TEST(ComponentTable, OrderMatchesAStableSortByLettersThenNumber)
{
    std::mt19937 random(20240611);
    // Letter parts that first differ past their eighth byte, and bytes of 0x80 and up.
    const std::vector<std::string> letters = {"R", "C",         "U",          "TP",         "r",        "U_",
                                              "",  "CONNECTOR", "CONNECTORS", "CONNECTOR_", "\xC3\xA9", "R\xC3\xA9"};
    ComponentTable table;
    struct Entry {
        std::string letters;
        int number = 0;
        std::string tag;
    };
    std::vector<Entry> reference;
    for (int i = 0; i < 600; ++i) {
        std::string refDes = letters[random() % letters.size()];
        const int digits = static_cast<int>(random() % 4);
        Entry entry{refDes, 0, std::to_string(i)};
        for (int d = 0; d < digits; ++d) {
            const int digit = static_cast<int>(random() % 10);
            refDes.push_back(static_cast<char>('0' + digit));
            entry.number = entry.number * 10 + digit;
        }
        if (random() % 5 == 0) {
            refDes.push_back('A');
            entry.letters.push_back('A');
        }
        Append(table, refDes, entry.tag);
        reference.push_back(entry);
    }
    std::stable_sort(reference.begin(), reference.end(), [](const Entry& a, const Entry& b) {
        return a.letters != b.letters ? a.letters < b.letters : a.number < b.number;
    });
    table.OrderRows();
    ASSERT_EQ(table.RowCount(), 601);
    for (int row = 1; row <= 600; ++row) {
        ASSERT_EQ(table.CellText(row, 1), reference[static_cast<std::size_t>(row - 1)].tag) << "row " << row;
    }
}

// Rows ordered in runs apart and merged: the order of one OrderRows over all of
// them, equal keys in append order across the runs too, however they are cut.
TEST(ComponentTable, OrderedRunsMergeToTheOrderOfOrderRows)
{
    std::mt19937 random(20261218);
    const std::vector<std::string> letters = {"R", "C", "U", "r", ""};
    std::vector<std::string> designators;
    for (int i = 0; i < 500; ++i) {
        // Few letters and small numbers: many equal keys ("R1", "R01"), some across runs.
        designators.push_back(letters[random() % letters.size()] + std::string(random() % 2, '0') +
                              std::to_string(random() % 12));
    }
    ComponentTable whole;
    for (std::size_t i = 0; i < designators.size(); ++i) {
        Append(whole, designators[i], std::to_string(i));
    }
    whole.OrderRows();

    const std::vector<std::vector<std::size_t>> cutSets = {
        {},                                                                       // one run
        {0, 0, 250},                                                              // empty runs first and between
        {1, 499},                                                                 // a run of one row at each end
        {31, 62, 93, 124, 155, 186, 217, 248, 279, 310, 341, 372, 403, 434, 465}, // sixteen runs
        {500},                                                                    // an empty last run
    };
    // Each row goes to run runOf(i); a run holds its rows in the order made.
    const auto mergedFrom = [&](std::size_t runCount, const std::function<std::size_t(std::size_t)>& runOf) {
        std::vector<std::vector<ComponentTable::Row>> rows(runCount);
        std::vector<std::vector<std::size_t>> places(runCount);
        for (std::size_t i = 0; i < designators.size(); ++i) {
            std::vector<std::string> cells = {
                designators[i], std::to_string(i), "1.00", "2.00", " 90", "-1", "-1", "P"};
            rows[runOf(i)].push_back(ComponentTable::MakeRow(cells, 8));
            places[runOf(i)].push_back(i);
        }
        std::vector<ComponentTable::OrderedRun> runs;
        for (std::size_t r = 0; r < runCount; ++r) {
            runs.push_back(ComponentTable::OrderRun(std::move(rows[r]), std::move(places[r])));
        }
        ComponentTable merged;
        merged.AppendOrderedRuns(runs);
        EXPECT_EQ(Column(merged, 0), Column(whole, 0));
        EXPECT_EQ(Column(merged, 1), Column(whole, 1));
        EXPECT_EQ(merged.CellText(0, 0), "RefDes");
    };
    for (const std::vector<std::size_t>& cuts : cutSets) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        mergedFrom(cuts.size() + 1, [&](std::size_t i) {
            return static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), i) - cuts.begin());
        });
    }
    // Runs that share out the rows in turn or at random, as walkers taking
    // pieces of the design as they come free do.
    SCOPED_TRACE("dealt");
    mergedFrom(3, [](std::size_t i) { return i % 3; });
    std::vector<std::size_t> dealt(designators.size());
    for (std::size_t& run : dealt) {
        run = random() % 7;
    }
    mergedFrom(7, [&](std::size_t i) { return dealt[i]; });
}

TEST(RotationText, SignOrSpaceThenTheShortestMagnitude)
{
    struct Row {
        std::int32_t tenths;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {900, " 90"},
        {455, " 45.5"},
        {0, " 0"},
        {5, " .5"},
        {3599, " 359.9"},
        {2700, " 270"},
        {1800, " 180"},
        {-900, "-90"},
        {-5, "-.5"},
        {-10, "-1"},
        {-3601, "-360.1"},
        {2147483647, " 214748364.7"},
        {-2147483647 - 1, "-214748364.8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tenths);
        EXPECT_EQ(RotationText(row.tenths), row.expected);
    }
}

} // namespace
} // namespace tavrel
