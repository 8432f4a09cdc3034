// The layouts themselves are checked at compile time in records.h; here the
// record helpers that copy texts in and out of fixed fields.
#include "dbx/dbx.h"
#include "dbx/records.h"
#include "dbx/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tavrel {
namespace {

TEST(RecordFields, StoreFieldCutsToTheFieldAndPadsWithNul)
{
    ComponentRecord record{};
    std::memset(record.refDes, 'x', sizeof record.refDes);
    StoreField(record.refDes, "R1");
    EXPECT_EQ(std::string(record.refDes, 3), std::string("R1\0", 3));
    EXPECT_EQ(record.refDes[99], '\0');

    const std::string longText(120, 'A');
    StoreField(record.refDes, longText);
    EXPECT_EQ(TrimAtNul(record.refDes), std::string(100, 'A')); // no NUL left: all 100 bytes
}

TEST(RecordFields, RefDesArgumentIsTheWholeFieldPlusNul)
{
    ComponentRecord record{};
    std::memset(record.refDes, 'R', sizeof record.refDes);
    const RefDesArgument argument(record.refDes);
    EXPECT_EQ(std::strlen(argument.c_str()), 100u);

    StoreField(record.refDes, std::string("U1\0tail", 7));
    EXPECT_STREQ(RefDesArgument(record.refDes).c_str(), "U1");
}

} // namespace
} // namespace tavrel
