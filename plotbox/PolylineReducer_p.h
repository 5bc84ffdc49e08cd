#ifndef PLOTBOX_POLYLINEREDUCER_P_H
#define PLOTBOX_POLYLINEREDUCER_P_H

#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QVector>

namespace plotbox {

/*
    Turns a polyline in data coordinates into the polyline in device pixels
    that paints the same pixels with at most four points per pixel column.

    Consecutive points that fall into one pixel column are replaced by the
    first and last of them and, in their original order, the lowest and the
    highest: every segment inside the column lies between those, and the
    segments into the neighbouring columns keep their true end points. Columns
    left and right of the clip rectangle are merged into one column each,
    since nothing drawn there is visible.

    The transform must be a scale and translation (QTransform::TxScale or
    less).
*/
class PolylineReducer
{
public:
    PolylineReducer(const QTransform &transform, const QRectF &clipRect);

    QVector<QPointF> reduce(const QPointF *points, int count);

private:
    int columnOf(double deviceX) const;

    QTransform m_transform;
    int m_firstColumn;
    int m_lastColumn;
};

} // namespace plotbox

#endif
