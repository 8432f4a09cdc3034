// The corrections report from a record: the CSV's order, texts quoted where a
// reader would split them, the rule's own numbers, and the footprints left
// without a rule counted and ordered.
#include "corrections/correction_set.h"
#include "preview/corrections_report.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Builds a record by hand from one rule and five parts and compares the whole report as one
// string, so order, quoting and number form are fixed together. The parts go in unsorted, which
// leaves the sorting to the report, and each names its rule by index, -1 for none.
TEST(CorrectionsReport, ListsEachPartInTheCsvOrderAndTheFootprintsWithoutRule)
{
    if (!CorrectionsAvailable()) {
        GTEST_SKIP() << "this build has no pattern engine";
    }
    const RulesText rules{"kikit:their.csv", "Footprint,Part,X,Y,Rotation\n^SO,,0.50,0.25,-90\n"};
    std::string error;
    const auto set = CorrectionSet::FromTexts(std::span(&rules, 1), error);
    ASSERT_NE(set, nullptr) << error;

    PlacementRecord record;
    // The record is given a bare pointer, so set has to live until the report is built.
    record.corrections = set.get();
    const auto part = [&record](const char* ref, const char* value, const char* footprint, bool bottom, int rule,
                                bool listed = true) {
        RecordedPart recorded;
        recorded.placement.refDes = ref;
        recorded.placement.type = value;
        recorded.placement.pattern = footprint;
        recorded.placement.bottom = bottom;
        recorded.placement.rule = rule;
        recorded.placement.listed = listed;
        record.parts.push_back(recorded);
    };
    part("R10", "10k", "R_0603,small", false, -1);
    part("U1", "\"op\"", "SO8", true, 0);
    // Not listed, so Hole appears neither as a row nor among the footprints without a rule.
    part("MEC1", "", "Hole", false, -1, false);
    part("R2", "10k", "R_0603,small", false, -1);
    part("C1", "1u", "C_0805", false, -1);

    EXPECT_EQ(BuildCorrectionsReport(record), "Designator,Footprint,Value,Side,Rule,Pattern,Rotation,DX,DY\n"
                                              "C1,C_0805,1u,top,,,0,0,0\n"
                                              "R2,\"R_0603,small\",10k,top,,,0,0,0\n"
                                              "R10,\"R_0603,small\",10k,top,,,0,0,0\n"
                                              "U1,SO8,\"\"\"op\"\"\",bottom,their.csv:2,^SO,-90,0.5,0.25\n"
                                              "\n"
                                              "Footprint without rule,Parts\n"
                                              "C_0805,1\n"
                                              "\"R_0603,small\",2\n");
}

} // namespace
} // namespace tavrel
