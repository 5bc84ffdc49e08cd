#include "PolylineReducer_p.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace plotbox {

namespace {

constexpr int blockOf(int index)
{
    return PolylineReducer::blockOf(index);
}

constexpr int blockStart(int block)
{
    return block * PolylineReducer::pointsPerBlock;
}

} // namespace

PolylineReducer::PolylineReducer(const QTransform &transform, const QRectF &clipRect)
    : m_scaleX(transform.m11())
    , m_scaleY(transform.m22())
    , m_dx(transform.dx())
    , m_dy(transform.dy())
{
    // One column of slack on each side keeps the merged outside columns
    // clear of the visible ones.
    const double left = std::floor(qBound(-1e9, clipRect.left(), 1e9));
    const double right = std::ceil(qBound(-1e9, clipRect.right(), 1e9));
    m_firstColumn = int(left) - 1;
    m_lastColumn = int(right) + 1;
}

int PolylineReducer::columnOf(const QPointF &point) const
{
    const double x = point.x() * m_scaleX + m_dx;
    if (!(x >= m_firstColumn + 1))
        return m_firstColumn;
    if (x >= m_lastColumn)
        return m_lastColumn;
    // Truncation toward zero, corrected to floor for negative x.
    const int column = int(x);
    return column > x ? column - 1 : column;
}

// The end of the sorted run left or right of the clip: gallop ahead, then
// bisect, so that the points out of sight are hardly read.
int PolylineReducer::outsideRunEnd(int first, int column) const
{
    if (column == m_lastColumn)
        return m_count;
    int inside = first;
    int step = 1;
    int outside = first + 1;
    while (outside < m_count && columnOf(m_points[outside]) == column) {
        inside = outside;
        step *= 2;
        outside = first + step < m_count ? first + step : m_count;
    }
    while (outside - inside > 1) {
        const int middle = inside + (outside - inside) / 2;
        if (columnOf(m_points[middle]) == column)
            inside = middle;
        else
            outside = middle;
    }
    return outside;
}

// The end of a sorted run inside the clip: the first point at or after the
// data x where the next pixel column begins. Whole blocks are skipped by
// their last point.
int PolylineReducer::sortedRunEnd(int first, int column) const
{
    const double nextColumnX = (column + 1 - m_dx) / m_scaleX;
    int end = first + 1;
    const int firstBlockEnd = std::min(m_count, blockStart(blockOf(first) + 1));
    while (end < firstBlockEnd && m_points[end].x() < nextColumnX)
        ++end;
    if (end < firstBlockEnd)
        return end;
    while (end + pointsPerBlock <= m_count && m_points[end + pointsPerBlock - 1].x() < nextColumnX)
        end += pointsPerBlock;
    while (end < m_count && m_points[end].x() < nextColumnX)
        ++end;
    return end;
}

int PolylineReducer::unsortedRunEnd(int first, int column) const
{
    int end = first + 1;
    while (end < m_count && columnOf(m_points[end]) == column)
        ++end;
    return end;
}

// The lowest and highest point of first … last: whole blocks from their
// summary when there is one, the rest point by point.
PolylineReducer::BlockExtremes PolylineReducer::extremesOf(int first, int last) const
{
    BlockExtremes extremes{m_points[first].y(), m_points[first].y(), first, first};
    auto takePoint = [&](int i) {
        const double y = m_points[i].y();
        if (y < extremes.lowY) {
            extremes.lowY = y;
            extremes.lowest = i;
        }
        if (y > extremes.highY) {
            extremes.highY = y;
            extremes.highest = i;
        }
    };
    int i = first + 1;
    if (m_blocks) {
        for (; i <= last && i % pointsPerBlock != 0; ++i)
            takePoint(i);
        for (; i + pointsPerBlock - 1 <= last; i += pointsPerBlock) {
            const BlockExtremes &block = (*m_blocks)[size_t(blockOf(i))];
            if (block.lowY < extremes.lowY) {
                extremes.lowY = block.lowY;
                extremes.lowest = block.lowest;
            }
            if (block.highY > extremes.highY) {
                extremes.highY = block.highY;
                extremes.highest = block.highest;
            }
        }
    }
    for (; i <= last; ++i)
        takePoint(i);
    return extremes;
}

void PolylineReducer::appendRun(const Run &run)
{
    auto device = [this](int i) {
        return QPointF(m_points[i].x() * m_scaleX + m_dx, m_points[i].y() * m_scaleY + m_dy);
    };
    m_out.append(device(run.first));
    if (run.last == run.first)
        return;
    // Outside the clip only the ends matter: they carry the segments that
    // cross into the visible columns.
    if (run.column != m_firstColumn && run.column != m_lastColumn) {
        const BlockExtremes extremes = extremesOf(run.first, run.last);
        const int earlier = std::min(extremes.lowest, extremes.highest);
        const int later = std::max(extremes.lowest, extremes.highest);
        if (earlier != run.first && earlier != run.last)
            m_out.append(device(earlier));
        if (later != earlier && later != run.first && later != run.last)
            m_out.append(device(later));
    }
    m_out.append(device(run.last));
}

QVector<QPointF> PolylineReducer::reduce(const QPointF *points, int count, const std::vector<BlockExtremes> *blocks)
{
    m_out.clear();
    if (count <= 0)
        return m_out;
    // A mirrored x scale turns ascending data into descending pixels.
    const bool sorted = blocks && m_scaleX > 0;
    m_points = points;
    m_count = count;
    m_blocks = sorted ? blocks : nullptr;
    m_out.reserve(std::min(count, 4 * (m_lastColumn - m_firstColumn + 1)));

    int first = 0;
    while (first < count) {
        const int column = columnOf(points[first]);
        int end;
        if (!sorted)
            end = unsortedRunEnd(first, column);
        else if (column == m_firstColumn || column == m_lastColumn)
            end = outsideRunEnd(first, column);
        else
            end = sortedRunEnd(first, column);
        appendRun(Run{column, first, end - 1});
        first = end;
    }
    return std::move(m_out);
}

} // namespace plotbox
