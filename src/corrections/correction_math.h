#pragma once
// The one calculation of a corrected part, for both sides. The outputs round
// the exact angle themselves: the insertion file to tenths (TenthsOfMicro),
// each format to its own decimals after its own bottom rule (FormatAngle).
//
// A rule turns a part by c and moves it by (dx, dy) in the part's own frame,
// both as seen looking at the part's own side. For a part at θ seen from the
// top:
//
//            top                      bottom
//   θ'       θ + c                    θ − c
//   x'       x + dx·cos θ − dy·sin θ  x + dx·cos θ + dy·sin θ
//   y'       y + dx·sin θ + dy·cos θ  y + dx·sin θ − dy·cos θ
//
// Seen from below, a bottom part lies at 180 − θ, and the same rule turns it by
// +c and moves it by (dx, dy) in its own frame: it means the same on both
// sides. A format's own bottom rule then applies to θ' (seen from below: 180 − θ').

#include "corrections/correction_rules.h"
#include "dbx/records.h"

#include <cstdint>
#include <string>

namespace tavrel {

inline constexpr std::int64_t kMicroPerDegree = 1000000;

struct CorrectedPlacement {
    DbPoint point{0, 0};
    std::int64_t angleMicro = 0;     // θ', millionths of a degree, exact
    std::int32_t rotationTenths = 0; // θ' to the nearest tenth, halves away from zero
    // The moved point before `point` holds it to the int32 range: what the
    // caller checks to refuse a part the correction moved off the file's range.
    double movedX = 0;
    double movedY = 0;
};

/// `point` in database units, `rotationTenths` the part's θ as the design
/// holds it. The moved point is rounded to the database unit (0.00001 mm).
CorrectedPlacement ApplyCorrection(const CorrectionRule& rule, DbPoint point, std::int32_t rotationTenths, bool bottom);

/// Millionths of a degree to tenths, halves away from zero (the insertion file's angle).
std::int32_t TenthsOfMicro(std::int64_t micro);

} // namespace tavrel
