#include "LineSeries.h"

#include "Painting_p.h"
#include "PointBuffer_p.h"
#include "PolylineReducer_p.h"

#include <QPainter>
#include <QPen>
#include <QVector>

namespace plotbox {

class LineSeriesPrivate
{
public:
    // Contiguous storage: 16 bytes a point, and fast to walk when drawing.
    PointBuffer points;
    QColor color = Qt::red;
    // Ascending x, the usual case of measurements over time, lets drawing
    // search for pixel columns and take whole blocks from their summary
    // instead of visiting every point.
    bool sortedByX = true;
    std::vector<PolylineReducer::BlockExtremes> blocks;
};

LineSeries::LineSeries(QObject *parent)
    : Series(parent)
    , d(std::make_unique<LineSeriesPrivate>())
{
}

LineSeries::~LineSeries() = default;

void LineSeries::draw(QPainter &painter)
{
    if (d->points.size() < 2)
        return;
    QPen pen(d->color);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(QBrush(d->color, Qt::SolidPattern));

    const QTransform transform = painter.transform();
    if (transform.type() > QTransform::TxScale) {
        painter.drawPolyline(d->points.constData(), d->points.size());
        return;
    }
    painter.resetTransform();
    PolylineReducer reducer(transform, paintableRect(painter));
    const QVector<QPointF> pixels
        = reducer.reduce(d->points.constData(), d->points.size(), d->sortedByX ? &d->blocks : nullptr);
    painter.drawPolyline(pixels.constData(), pixels.size());
    painter.setTransform(transform);
}

void LineSeries::addPoint(const QPointF &point)
{
    if (!isFinite(point) || !d->points.append(point))
        return;
    const int index = d->points.size() - 1;
    if (d->sortedByX && index > 0 && point.x() < d->points.constData()[index - 1].x()) {
        d->sortedByX = false;
        d->blocks = {};
    }
    if (d->sortedByX)
        PolylineReducer::addToBlocks(d->blocks, d->points.constData(), index);
    newPoint(point);
}

QSize LineSeries::pointSize() const
{
    return QSize(1, 1);
}

int LineSeries::pointCount() const
{
    return d->points.size();
}

} // namespace plotbox
