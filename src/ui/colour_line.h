#pragma once
// A line of one colour, as the etched separators are drawn: a filled frame.

class QFrame;
class QRect;
class QWidget;

namespace tavrel {

// A child frame of parent covering rect, filled with the colour 0xRRGGBB.
QFrame* AddColourLine(QWidget* parent, const QRect& rect, unsigned rgb);

} // namespace tavrel
