#ifndef PLOTBOX_POLYLINEREDUCER_P_H
#define PLOTBOX_POLYLINEREDUCER_P_H

#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <vector>

namespace plotbox {

/*
    Turns a polyline in data coordinates into the polyline in device pixels
    that paints the same pixels with at most four points per pixel column.

    Consecutive points that fall into one pixel column are replaced by the
    first and last of them and, in their original order, the lowest and the
    highest: every segment inside the column lies between those, and the
    segments into the neighbouring columns keep their true end points. The
    columns left and right of the clip rectangle are each merged into one run
    of which only the ends are kept, since nothing drawn there is visible.

    With x sorted ascending, runs are found by searching, and the lowest and
    highest point of whole blocks of pointsPerBlock points come from a
    summary kept while the points are added, so drawing reads a small part of
    a long series.

    The transform must be a scale and translation (QTransform::TxScale or
    less).
*/
class PolylineReducer
{
public:
    // The lowest and highest point of one block of points.
    struct BlockExtremes
    {
        double lowY;
        double highY;
        int lowest;
        int highest;
    };
    static constexpr int pointsPerBlock = 64;

    static constexpr int blockOf(int index) { return index / pointsPerBlock; }

    // Keeps blocks up to date after points[index] was appended. Inline: it
    // runs for every added point.
    static void addToBlocks(std::vector<BlockExtremes> &blocks, const QPointF *points, int index)
    {
        const double y = points[index].y();
        if (size_t(blockOf(index)) == blocks.size()) {
            blocks.push_back(BlockExtremes{y, y, index, index});
            return;
        }
        BlockExtremes &block = blocks.back();
        if (y < block.lowY) {
            block.lowY = y;
            block.lowest = index;
        } else if (y > block.highY) {
            block.highY = y;
            block.highest = index;
        }
    }

    PolylineReducer(const QTransform &transform, const QRectF &clipRect);

    // blocks may be null; it is used only for points sorted by x.
    QVector<QPointF> reduce(const QPointF *points, int count, const std::vector<BlockExtremes> *blocks);

private:
    struct Run
    {
        int column;
        int first;
        int last;
    };

    int columnOf(const QPointF &point) const;
    int outsideRunEnd(int first, int column) const;
    int sortedRunEnd(int first, int column) const;
    int unsortedRunEnd(int first, int column) const;
    BlockExtremes extremesOf(int first, int last) const;
    void appendRun(const Run &run);

    const QPointF *m_points = nullptr;
    int m_count = 0;
    const std::vector<BlockExtremes> *m_blocks = nullptr;
    QVector<QPointF> m_out;
    double m_scaleX;
    double m_scaleY;
    double m_dx;
    double m_dy;
    int m_firstColumn;
    int m_lastColumn;
};

} // namespace plotbox

#endif
