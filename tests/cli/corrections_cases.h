#pragma once
// The corrections run that both systems must answer alike (tests/win32 runs it
// through tavrel-cli.exe): corrections.csv on demo.json, both of this folder.
// R1 (top, 90) is hit by its value (-45, dy 0.25), U2 (bottom, -90) by the
// whole footprint rule (180) before the partial one above it.

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::corrections_case {

// The options before the design, run in the folder that holds both files.
inline std::vector<std::string> Options()
{
    return {"--units",   "mm",        "--corrections", "corrections.csv", "--corrections-report", "report.csv", "--csv",
            "parts.csv", "--preview", "parts.svg",     "--export",        "jlcpcb=cpl.csv"};
}

inline constexpr std::string_view kSummary =
    "Corrections: 2 parts corrected, 2 footprints matched no rule (corrections.csv)";
inline constexpr std::string_view kReport = "Designator,Footprint,Value,Side,Rule,Pattern,Rotation,DX,DY\n"
                                            "J1,HDR1X2,HDR_1X2,bottom,,,0,0,0\n"
                                            "J2,TP1,TP,top,,,0,0,0\n"
                                            "R1,R0805,RES_0805,top,corrections.csv:3,^RES_,-45,0,0.25\n"
                                            "U2,SO8,SOIC_8,bottom,corrections.csv:4,^SO8$,180,0,0\n"
                                            "\n"
                                            "Footprint without rule,Parts\n"
                                            "HDR1X2,1\n"
                                            "TP1,1\n";
// Lines of parts.csv, and of cpl.csv with the house's own bottom rule after
// the correction (180 - (-270) is 90).
inline constexpr std::string_view kCsvLines[] = {"\"R1\",\"RES_0805\",\"R0805\",2.29000,1.27000,45.0000,top",
                                                 "\"U2\",\"SOIC_8\",\"SO8\",5.08000,6.35000,-270.0000,bottom"};
inline constexpr std::string_view kCplLines[] = {"R1,RES_0805,R0805,2.2900,1.2700,45.00,Top",
                                                 "U2,SOIC_8,SO8,5.0800,6.3500,90.00,Bottom"};

// Rules files refused with their line and fault, nothing written.
struct BadRules {
    std::string_view rules;
    std::string_view error;
};
inline constexpr BadRules kBadRules[] = {
    {"match,pattern,rotation,dx,dy\nshape,^R,0,0,0\n",
     "rules.csv:2: unknown match \"shape\" (designator, value or footprint expected)"},
    {"match,pattern,rotation,dx,dy\nfootprint,^R[,0,0,0\n", "rules.csv:2: the pattern \"^R[\" does not compile"},
    {"match,pattern,rotation,dx,dy\n\nfootprint,^R,ninety,0,0\n", "rules.csv:3: rotation \"ninety\" is not a number"},
};

} // namespace tavrel::corrections_case
