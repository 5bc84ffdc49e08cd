#ifndef GEOPANE_TILEPICTURES_P_H
#define GEOPANE_TILEPICTURES_P_H

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>

/*!
    The stand-in pictures the map shows where it has no tile image: white,
    framed in light gray, with a short text.
*/
namespace TilePictures {

/*! Side of a tile picture in pixels. */
constexpr int TileSize = 256;

/*!
    Returns a white tile picture with a light gray frame and \a text drawn in
    \a colour inside \a textArea with the alignment \a flags.
*/
QPixmap framedText(const QString &text, const QColor &colour, const QRect &textArea = QRect(0, 0, TileSize, TileSize),
    int flags = Qt::AlignCenter);

} // namespace TilePictures

#endif
