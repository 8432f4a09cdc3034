#pragma once
// The three choices the user makes before a run.

namespace tavrel {

// Relative: coordinates from the design's origin point; Absolute: as the design holds them.
enum class GridOption { Relative, Absolute };
enum class UnitsOption { Mils, Millimetres };
// Centroid: the centre of the component's outline; Pin1: the location of its pad 1.
enum class OriginOption { Centroid, Pin1 };

struct RunOptions {
    GridOption grid = GridOption::Relative;
    UnitsOption units = UnitsOption::Mils;
    OriginOption origin = OriginOption::Centroid;
};

} // namespace tavrel
