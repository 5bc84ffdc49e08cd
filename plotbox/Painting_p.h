#ifndef PLOTBOX_PAINTING_P_H
#define PLOTBOX_PAINTING_P_H

#include <QPaintDevice>
#include <QPainter>
#include <QRectF>

namespace plotbox {

// The part of the device that drawing can reach, in the painter's current
// coordinates: the clip when there is one, else the whole device.
inline QRectF paintableRect(const QPainter &painter)
{
    if (painter.hasClipping())
        return painter.clipBoundingRect();
    const QPaintDevice *device = painter.device();
    return painter.transform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
}

} // namespace plotbox

#endif
