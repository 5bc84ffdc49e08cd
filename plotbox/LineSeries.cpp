#include "LineSeries.h"

#include "Painting_p.h"
#include "PolylineReducer_p.h"

#include <QPainter>
#include <QPen>
#include <QVector>

namespace plotbox {

class LineSeriesPrivate
{
public:
    // Contiguous storage: 16 bytes a point, and fast to walk when drawing.
    QVector<QPointF> points;
    QColor color = Qt::red;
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
    const QVector<QPointF> pixels = reducer.reduce(d->points.constData(), d->points.size());
    painter.drawPolyline(pixels.constData(), pixels.size());
    painter.setTransform(transform);
}

void LineSeries::addPoint(const QPointF &point)
{
    if (!isFinite(point))
        return;
    d->points.append(point);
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
