/*
 * Checks how texts from fixed fields are trimmed, how a numeric status becomes a text and how a
 * failing status is shown to the user. The trim and text tests run tables of input and expected
 * output. A further test walks the status table itself through its size and its codes by index, so
 * an entry added later is checked without a new row. The message test puts a recorder in place of
 * the message box and compares the strings handed to it.
 */
#include "dbx/status.h"
#include "dbx/text.h"
#include "dbx/dbx_error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tavrel {
namespace {

TEST(TrimAtNul, CutsAtFirstNulThenStripsSpacesOnly)
{
    struct Row {
        std::string input;
        std::string expected;
        const char* what;
    };
    // Inputs with a NUL inside are built with an explicit length, since the constructor from a
    // bare literal would stop at the first NUL: 9 counts the five bytes before it, the NUL and
    // xyz.
    const std::vector<Row> rows = {
        {std::string("  U1 \0xyz", 9), "U1", "text before the NUL, outer spaces removed"},
        {std::string("\0U1", 3), "", "a leading NUL gives an empty text"},
        {"  R7  ", "R7", "no NUL: only the outer spaces go"},
        {"\tR7\t", "\tR7\t", "tabs are not spaces"},
        {"", "", "empty"},
        {"   ", "", "only spaces"},
        {std::string("A B\0", 4), "A B", "inner space stays"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(TrimAtNul(row.input), row.expected);
    }
}

TEST(DbxStatusText, TableTextsAndTheDefault)
{
    struct Row {
        std::int32_t code;
        const char* expected;
    };
    // A code without an entry is answered with "Status: " and its signed decimal number, so the
    // negative codes and the largest one come back in full.
    const Row rows[] = {
        {0, "Status: OK"},
        {32001, "Connection Error"},
        {32016, "Database Error"},
        {32102, "Server Terminated"},
        {32163, "No More Items"},
        {32168, "No More Components"},
        {32178, "Invalid Padstyle"},
        {32179, "Status: 32179"}, // a gap: "Invalid Pin Number" is 32279
        {32180, "Invalid Radius"},
        {32188, "Mismatched Pin Numbers"},
        {32201, "Invalid Attribute Name"},
        {32202, "Status: 32202"},
        {32209, "Duplicate Refdes"},
        {32226, "Point Not Found"},
        {32239, "Unable to open file"},
        {32258, "Internal Parameter Error"},
        {32279, "Invalid Pin Number"},
        {-1, "Status: -1"},
        {1, "Status: 1"},
        {-32768, "Status: -32768"},
        {2147483647, "Status: 2147483647"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(DbxStatusText(static_cast<DbxStatus>(row.code)), row.expected);
    }
}

TEST(DbxStatusText, EveryTableEntryHasItsOwnText)
{
    ASSERT_GT(DbxStatusTableSize(), 0);
    std::set<std::string> texts;
    // Starting at -1 lets code 0, which is OK, pass as the first entry; from then on each code
    // must exceed the one before.
    std::int32_t previous = -1;
    for (int i = 0; i < DbxStatusTableSize(); ++i) {
        const std::int32_t code = DbxStatusTableCode(i);
        EXPECT_GT(code, previous) << "codes ascend without duplicates";
        previous = code;
        const std::string text = DbxStatusText(static_cast<DbxStatus>(code));
        // An entry whose text equals the fallback would look the same as a missing one.
        EXPECT_NE(text, "Status: " + std::to_string(code)) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(DbxStatusTableSize())) << "two entries share a text";

    // Every status the system acts on is in the table.
    std::set<std::int32_t> codes;
    for (int i = 0; i < DbxStatusTableSize(); ++i) {
        codes.insert(DbxStatusTableCode(i));
    }
    for (const DbxStatus named :
         {DbxStatus::Ok, DbxStatus::InvalidConvHandle, DbxStatus::ServerTerminated, DbxStatus::AlreadyConnected,
          DbxStatus::NoConnection, DbxStatus::GetFirstNotCalled, DbxStatus::NoMoreItems, DbxStatus::NoMoreComponents,
          DbxStatus::InvalidPadstyle, DbxStatus::InvalidLayerId, DbxStatus::ComponentNotFound, DbxStatus::LayerNotFound,
          DbxStatus::NameTooLong, DbxStatus::UnableToOpenFile}) {
        EXPECT_EQ(codes.count(ToInt(named)), 1u) << ToInt(named);
    }
}

// Joins title, text and detail with bars, so one string shows all three and an empty detail leaves
// a bar at the end.
struct RecordingMessages final : UserMessages {
    void ShowMessage(std::string_view title, std::string_view text, std::string_view detail) override
    {
        shown.push_back(std::string(title) + "|" + std::string(text) + "|" + std::string(detail));
    }
    std::vector<std::string> shown;
};

TEST(ShowDbxError, OneBoxTitledWithTheProductName)
{
    RecordingMessages messages;
    ShowDbxError(messages, DbxStatus::ServerTerminated);
    ShowDbxError(messages, static_cast<DbxStatus>(32179), "board.json:1:1: empty file");
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0], "Tavrel|DBX - Server Terminated|");
    EXPECT_EQ(messages.shown[1], "Tavrel|DBX - Status: 32179|board.json:1:1: empty file");
}

} // namespace
} // namespace tavrel
