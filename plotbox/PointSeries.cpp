/*
 * Stores points and draws each one as a small pixmap marker, pre-rendered once, centred on the
 * point's device position. The drawing is done without the painter transform, so the markers keep
 * their pixel size. Points outside the paint area are skipped, and so is a point whose marker
 * would land exactly on the one drawn just before.
 */
#include "PointSeries.h"

#include "Painting_p.h"

#include "PointBuffer_p.h"

#include <QPainter>
#include <QPixmap>
#include <QVector>

#include <climits>
#include <cmath>

namespace plotbox {

namespace {

enum MarkerShape { SquareMarker = 1, CircleMarker = 2 };

// Marker width and height in pixels; draw also widens the visible area by this much.
constexpr int markerSize = 7;

} // namespace

class PointSeriesPrivate
{
public:
    PointSeriesPrivate();

    PointBuffer points;
    int markerShape = SquareMarker;
    QPixmap marker;
    QColor color = Qt::red;
};

PointSeriesPrivate::PointSeriesPrivate()
    : marker(markerSize, markerSize)
{
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setPen(QPen(color, 0));
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    // One pixel short of the pixmap, so that the outline stays inside the 7 × 7 pixmap.
    const QRect box(0, 0, markerSize - 1, markerSize - 1);
    if (markerShape == CircleMarker)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
}

PointSeries::PointSeries(QObject *parent)
    : Series(parent)
    , d(std::make_unique<PointSeriesPrivate>())
{
}

PointSeries::~PointSeries() = default;

void PointSeries::draw(QPainter &painter)
{
    const QTransform transform = painter.transform();
    painter.resetTransform();
    painter.setPen(QPen(d->color));
    painter.setBrush(QBrush(d->color, Qt::SolidPattern));

    const QPointF halfMarker(d->marker.width() / 2.0, d->marker.height() / 2.0);
    // Widened by a marker's size on each side, so markers whose centre lies just off the edge are
    // still drawn in part.
    const QRectF visible = paintableRect(painter).adjusted(-markerSize, -markerSize, markerSize, markerSize);
    // A marker drawn on the pixel of the previous one would change nothing.
    QPoint previousPixel(INT_MIN, INT_MIN);
    for (const QPointF &point : d->points) {
        const QPointF centre = transform.map(point);
        if (!visible.contains(centre))
            continue;
        const QPointF topLeft = centre - halfMarker;
        // Rounds the marker's top-left corner to a whole pixel. A centre at x 10.2 gives 6.7,
        // rounded to 7, so the marker covers pixels 7 to 13 around 10.
        const QPoint pixel(int(std::floor(topLeft.x() + 0.5)), int(std::floor(topLeft.y() + 0.5)));
        if (pixel == previousPixel)
            continue;
        previousPixel = pixel;
        painter.drawPixmap(pixel, d->marker);
    }
    painter.setTransform(transform);
}

void PointSeries::addPoint(const QPointF &point)
{
    if (!isFinite(point))
        return;
    if (!d->points.append(point))
        return;
    newPoint(point);
}

QSize PointSeries::pointSize() const
{
    return d->marker.size();
}

int PointSeries::pointCount() const
{
    return d->points.size();
}

} // namespace plotbox
