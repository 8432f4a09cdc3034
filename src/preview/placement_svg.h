#pragma once
// The placement picture: an SVG of what a run measured, in the insertion file's
// coordinates (Relative or Absolute, mils or mm as one user unit each), y up.
//
// Layout, one group per board side so that a viewer can hide one:
//
//   g#outline   the "BOARD" lines and arcs (an arc by its extent, dashed: the
//               records give nothing more), each at its own width
//   g#marks     the board extents (dashed box) and the design's origin
//   g#top, g#bottom, g#left-out   (class "side top" etc.), each with
//     path.pads.smt / path.pads.th   pad outlines, holes cut out
//     path.box.smt / path.box.th     the Centroid boxes (through-hole dashed)
//     path.point                     per part "M x y" then a cross and a tick along its rotation
//     path.pin1                      a dot on each pad 1
//     path.unmatched, path.unmatched.polar   with corrections: a ring on each
//                                    part that no rule hit (polar: its pin 1
//                                    lies away from its centre)
//     g.labels                       one text per part, x and y at its point
//   g#legend    units, origin mode, grid and the count in each section; the
//               rules files of the run, when it had any
//
// With corrections every part is drawn as the house will place it: its point
// moved by the rule, its tick at the corrected angle and its pin-1 dot turned
// by the rule about the moved point (the pads stay as the design has them).
//
// One path per kind of drawing rather than an element per stroke keeps a
// 20,000-part picture small enough for a browser.

#include "geometry/placement_record.h"

#include <string>
#include <string_view>

namespace tavrel {

std::string BuildPlacementSvg(const PlacementRecord& record);

/// The picture's name next to the insertion file: its "INS" becomes "svg"
/// (board.INS gives board.svg); any other name gets ".svg" added.
std::string PlacementPictureName(std::string_view insertionPath);

} // namespace tavrel
