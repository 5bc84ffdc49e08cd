#include "TilePictures_p.h"

#include <QPainter>

namespace TilePictures {

QPixmap framedText(const QString &text, const QColor &colour, const QRect &textArea, int flags)
{
    QPixmap picture(TileSize, TileSize);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(Qt::lightGray);
    // The frame's right and bottom lines fall just outside the picture, as
    // for a rectangle of the picture's own size.
    painter.drawRect(0, 0, TileSize, TileSize);
    painter.setPen(colour);
    painter.drawText(textArea, flags, text);
    return picture;
}

} // namespace TilePictures
