#pragma once
// The designs and option sets whose insertion files both systems must write
// alike, and where the expected files lie.

#include <string>
#include <vector>

namespace tavrel {

struct PlatformCase {
    std::string design; // relative to the source folder
    std::string units;
    std::string origin;
    std::string grid;

    std::vector<std::string> Options() const { return {"--units", units, "--origin", origin, "--grid", grid}; }
    std::string ExpectedName() const
    {
        std::string stem = design;
        for (char& c : stem) {
            c = c == '.' || c == '/' ? '_' : c;
        }
        return stem + "-" + units + "-" + origin + "-" + grid + ".txt";
    }
};

inline std::vector<PlatformCase> PlatformCases()
{
    std::vector<PlatformCase> cases;
    for (const char* design : {"examples/demo.kicad_pcb", "examples/demo.json", "tests/cli/data/demo.json"}) {
        cases.push_back({design, "mil", "centroid", "relative"});
        cases.push_back({design, "mm", "pin1", "absolute"});
        cases.push_back({design, "mm", "centroid", "relative"});
        cases.push_back({design, "mil", "pin1", "absolute"});
    }
    return cases;
}

inline std::string PlatformExpectedPath(const PlatformCase& c)
{
    return std::string(TAVREL_SOURCE_DIR) + "/tests/cli/data/platform/" + c.ExpectedName();
}

} // namespace tavrel
