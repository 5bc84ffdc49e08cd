/*
 * VLine's private state: the values set through the public API, and the pixel geometry that
 * updateGeometry() caches for draw() and for hit-testing the caption.
 */
#ifndef PLOTBOX_VLINE_P_H
#define PLOTBOX_VLINE_P_H

#include <QColor>
#include <QLineF>
#include <QPolygonF>
#include <QRect>
#include <QString>

namespace plotbox {

class VLinePrivate
{
public:
    VLinePrivate(double pos, const QString &caption, double width);

    double snappedPosition(double target, double step) const;

    double pos;
    double width;
    QString caption;
    bool selected = false;
    bool visible = true;
    QRect rcLabel;
    QLineF line;
    QLineF line2;
    QPolygonF bracket;
    bool geometryValid = false;
    bool mousePressed = false;
    bool mouseMoving = false;
    bool isBand;
    // Starts true so that the chart's first pass computes the geometry.
    bool dirty = true;
    double pressOffset = 0;
    // Unselected black, selected blue.
    QColor colors[2] = {Qt::black, Qt::blue};
};

} // namespace plotbox

#endif
