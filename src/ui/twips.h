#pragma once
// The windows are laid out in twips (1440 to the inch); these turn them into
// pixels at the screen's logical resolution.

#include <cmath>

namespace tavrel {

inline constexpr double kTwipsPerInch = 1440.0;

// Rounded to the nearest pixel.
inline int TwipsToPixels(int twips, double dotsPerInch)
{
    return static_cast<int>(std::lround(twips * dotsPerInch / kTwipsPerInch));
}

} // namespace tavrel
