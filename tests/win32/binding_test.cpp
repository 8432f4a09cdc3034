// The binding to dbx32.dll in-process, against our test library: loading by
// plain and by decorated names, the clear refusals, and walks that the library
// continues from the records' unused bytes alone.

#include "dbx/dbx32_library.h"
#include "win32_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tavrel {
namespace {

using ::testing::HasSubstr;

// The same string goes in through the variable and is expected back in designPath, so the library
// must report the path unchanged.
const std::string kBoard = std::string(TAVREL_SOURCE_DIR) + "/examples/demo.kicad_pcb";

// The library reads the variable inside this process, once, when an operation first needs the
// design. A Served must therefore stand before the first call, and its destructor removes the
// variable so that no later test inherits a design.
struct Served {
    explicit Served(const std::string& design) { SetEnvironmentVariableA("TAVREL_TEST_DBX_DESIGN", design.c_str()); }
    ~Served() { SetEnvironmentVariableA("TAVREL_TEST_DBX_DESIGN", nullptr); }
};

TEST(Dbx32Binding, FindsTheOperationsByPlainOrDecoratedName)
{
    const Served served(kBoard);
    for (const char* variant : {"plain", "decorated"}) {
        SCOPED_TRACE(variant);
        std::string error;
        const auto library = Dbx32Library::Load(test::TestLibrary(variant).string(), error);
        ASSERT_NE(library, nullptr) << error;
        DbxContext ctx{};
        // Every later call needs the context that the open fills, so a failed open ends the test
        // here.
        ASSERT_EQ(library->TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
        DesignInfoRecord info{};
        EXPECT_EQ(library->TGetDesignInfo(ctx, info), DbxStatus::Ok);
        EXPECT_EQ(std::string(info.designPath), kBoard);
        LayerRecord board{};
        EXPECT_EQ(library->TGetLayerByName(ctx, "BOARD", board), DbxStatus::Ok);
        EXPECT_EQ(library->TCloseDesign(ctx, ""), DbxStatus::Ok);
    }
}

TEST(Dbx32Binding, RefusesAMissingLibraryOrOneThatLacksAnOperation)
{
    std::string error;
    EXPECT_EQ(Dbx32Library::Load("Z:\\no\\such\\folder\\dbx32.dll", error), nullptr);
    EXPECT_THAT(error, HasSubstr("Cannot load the design library Z:\\no\\such\\folder\\dbx32.dll: "));

    // Without this, text left over from the first refusal could be taken for the second.
    error.clear();
    EXPECT_EQ(Dbx32Library::Load(test::TestLibrary("lacking").string(), error), nullptr);
    EXPECT_THAT(error, HasSubstr("dbx32.dll lacks the operation TGetPadShapeByLayer:"));
}

// The library keeps no cursor of its own: a copy of a record continues the
// walk exactly as the record does, and two walks over different components run
// side by side without disturbing each other.
TEST(Dbx32Binding, WalksContinueFromTheRecordsUnusedBytes)
{
    const Served served(kBoard);
    std::string error;
    const auto library = Dbx32Library::Load(test::TestLibrary("plain").string(), error);
    ASSERT_NE(library, nullptr) << error;
    DbxContext ctx{};
    ASSERT_EQ(library->TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);

    ComponentRecord first{};
    ASSERT_EQ(library->TGetFirstComponent(ctx, first), DbxStatus::Ok);
    // A plain copy takes the unused bytes along, and with them the position of the walk.
    ComponentRecord second = first;
    ASSERT_EQ(library->TGetNextComponent(ctx, second), DbxStatus::Ok);
    ComponentRecord again = first;
    ASSERT_EQ(library->TGetNextComponent(ctx, again), DbxStatus::Ok);
    // Compares the unused bytes too, so the two steps must have left the same position and not
    // just the same visible fields.
    EXPECT_EQ(std::memcmp(&second, &again, sizeof second), 0);
    // Rules out a step that hands back the first component again, which the comparison above would
    // accept.
    EXPECT_STRNE(first.refDes, second.refDes);

    // Lists the x coordinates of a component's pads as the mark of its walk. Any status but Ok
    // ends the list, whether it is the end or an error.
    const auto padsOf = [&](const ComponentRecord& component) {
        std::vector<std::int32_t> styles;
        PadRecord pad{};
        for (DbxStatus s = library->TGetFirstCompPad(ctx, component.refDes, pad); s == DbxStatus::Ok;
             s = library->TGetNextCompPad(ctx, pad)) {
            styles.push_back(pad.location.x);
        }
        return styles;
    };
    const std::vector<std::int32_t> alone1 = padsOf(first);
    const std::vector<std::int32_t> alone2 = padsOf(second);
    // With a single pad on either side there would be no continued step for the other walk to
    // disturb.
    ASSERT_GE(alone1.size(), 2u);
    ASSERT_GE(alone2.size(), 2u);

    std::vector<std::int32_t> side1;
    std::vector<std::int32_t> side2;
    PadRecord pad1{};
    PadRecord pad2{};
    DbxStatus s1 = library->TGetFirstCompPad(ctx, first.refDes, pad1);
    DbxStatus s2 = library->TGetFirstCompPad(ctx, second.refDes, pad2);
    // The walks take turns until both have ended. With 2 and 3 pads the order is 1, 2, 1, 2, 2:
    // the shorter walk drops out and the longer goes on alone.
    while (s1 == DbxStatus::Ok || s2 == DbxStatus::Ok) {
        if (s1 == DbxStatus::Ok) {
            side1.push_back(pad1.location.x);
            s1 = library->TGetNextCompPad(ctx, pad1);
        }
        if (s2 == DbxStatus::Ok) {
            side2.push_back(pad2.location.x);
            s2 = library->TGetNextCompPad(ctx, pad2);
        }
    }
    EXPECT_EQ(side1, alone1);
    EXPECT_EQ(side2, alone2);
    library->TCloseDesign(ctx, "");
}

} // namespace
} // namespace tavrel
