#include "PolylineReducer_p.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace plotbox {

namespace {

// The points of one pixel column, by index.
struct ColumnRun
{
    int column = 0;
    int first = 0;
    int last = 0;
    int lowest = 0;
    int highest = 0;
};

} // namespace

PolylineReducer::PolylineReducer(const QTransform &transform, const QRectF &clipRect)
    : m_transform(transform)
{
    // One column of slack on each side keeps the merged outside columns
    // clear of the visible ones.
    const double left = std::floor(qBound(-1e9, clipRect.left(), 1e9));
    const double right = std::ceil(qBound(-1e9, clipRect.right(), 1e9));
    m_firstColumn = int(left) - 1;
    m_lastColumn = int(right) + 1;
}

int PolylineReducer::columnOf(double deviceX) const
{
    const double column = std::floor(deviceX);
    if (!(column > m_firstColumn))
        return m_firstColumn;
    if (column > m_lastColumn)
        return m_lastColumn;
    return int(column);
}

QVector<QPointF> PolylineReducer::reduce(const QPointF *points, int count)
{
    QVector<QPointF> out;
    if (count <= 0)
        return out;
    out.reserve(std::min(count, 4 * (m_lastColumn - m_firstColumn + 1)));

    const double sx = m_transform.m11();
    const double sy = m_transform.m22();
    const double dx = m_transform.dx();
    const double dy = m_transform.dy();

    // Only the indexes of a run are kept; its points are mapped again when
    // the run is written out.
    auto device = [&](int i) { return QPointF(points[i].x() * sx + dx, points[i].y() * sy + dy); };

    ColumnRun run;
    double lowestY = 0;
    double highestY = 0;
    auto startRun = [&](int i, int column, double y) {
        run = ColumnRun{column, i, i, i, i};
        lowestY = highestY = y;
    };
    auto flush = [&]() {
        out.append(device(run.first));
        if (run.last == run.first)
            return;
        // The lowest and highest point in their original order.
        const int earlier = std::min(run.lowest, run.highest);
        const int later = std::max(run.lowest, run.highest);
        if (earlier != run.first && earlier != run.last)
            out.append(device(earlier));
        if (later != earlier && later != run.first && later != run.last)
            out.append(device(later));
        out.append(device(run.last));
    };

    startRun(0, columnOf(points[0].x() * sx + dx), points[0].y() * sy + dy);
    for (int i = 1; i < count; ++i) {
        const double x = points[i].x() * sx + dx;
        const double y = points[i].y() * sy + dy;
        const int column = columnOf(x);
        if (column != run.column) {
            flush();
            startRun(i, column, y);
            continue;
        }
        run.last = i;
        if (y < lowestY) {
            lowestY = y;
            run.lowest = i;
        } else if (y > highestY) {
            highestY = y;
            run.highest = i;
        }
    }
    flush();
    return out;
}

} // namespace plotbox
