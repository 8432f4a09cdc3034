#pragma once
// The program's pictures, drawn from the SVGs in its Qt resource (:/tavrel).

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace tavrel {

// One of the program's pictures ("tavrel" the icon, "tavrel_logo" the logo),
// drawn at size logical pixels for a screen of the given pixel ratio.
QPixmap ProgramPicture(const QString& name, QSize size, qreal devicePixelRatio);
// The program icon at the usual icon sizes.
QIcon ProgramIcon();

} // namespace tavrel
