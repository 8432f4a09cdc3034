/*
 * Checks that VersionLabelText puts its one dot after the major number, so that 1, 0, 5 reads
 * 1.05.
 */
#include "base/version_label.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(VersionLabelText, JoinsMinorAndRevisionWithoutADot)
{
    struct Row {
        int major, minor, revision;
        const char* label;
    };
    // In the second row 12 and 3 give the same digits as 1 and 23 would.
    const Row rows[] = {
        {1, 0, 5, "Version 1.05"},
        {1, 12, 3, "Version 1.123"}, // no separator even where it reads ambiguously
        {2, 13, 7, "Version 2.137"},
        {0, 0, 0, "Version 0.00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(VersionLabelText(row.major, row.minor, row.revision), row.label);
    }
}

} // namespace
} // namespace tavrel
