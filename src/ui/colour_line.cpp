/*
 * Makes a line from a child frame filled by its palette's Window colour; without the auto-fill,
 * the parent's background would show through instead.
 */
#include "ui/colour_line.h"

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QRect>

namespace tavrel {

QFrame* AddColourLine(QWidget* parent, const QRect& rect, unsigned rgb)
{
    auto* frame = new QFrame(parent);
    frame->setGeometry(rect);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(QRgb{rgb}));
    frame->setPalette(palette);
    return frame;
}

} // namespace tavrel
