/*
 * Renders SVG pictures from the Qt resource into transparent pixmaps and assembles the program
 * icon from seven square ones.
 */
#include "ui/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tavrel {

QPixmap ProgramPicture(const QString& name, QSize size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(QStringLiteral(":/tavrel/%1.svg").arg(name));
    // Allocated in device pixels: 32 logical pixels at a ratio of 1.5 make 48.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(ProgramPicture(QStringLiteral("tavrel"), QSize(side, side), 1.0));
    }
    return icon;
}

} // namespace tavrel
