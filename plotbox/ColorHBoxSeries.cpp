/*
 * Stores horizontal bars, each running from x1 to x2 in row y, and paints them as outlined
 * rectangles filled with a texture, a gradient, one colour or two colours. addBar records a bar,
 * widens the series bound by both of its ends through newPoint, and keeps track of the lowest row,
 * the highest row and how many distinct rows there are. draw turns those row figures into one bar
 * height in data units, and fillBar then paints each bar. The optional length caption is drawn in
 * device pixels by dropping the painter transform briefly for each bar.
 */
#include "ColorHBoxSeries.h"

#include <QPainter>
#include <QSet>
#include <QVector>

#include <cmath>
#include <limits>

namespace plotbox {

class ColorHBoxSeriesPrivate
{
public:
    QVector<ColorHBoxSeries::Bar> bars;
    QColor outlineColor = Qt::black;
    // Bar height in pixels, reported by pointSize; with autoHeght on it is the upper limit.
    int barHeight = 20;
    // NaN until the first bar is added, which addBar reads as "no row yet".
    double minRow = std::numeric_limits<double>::quiet_NaN();
    double maxRow = std::numeric_limits<double>::quiet_NaN();
    // Number of distinct y values, kept in step with rows; barPixelHeight divides by one less than
    // it.
    int rowCount = 0;
    bool autoHeght = true;
    bool showLength = false;
    // The distinct rows, so that counting them stays cheap with many bars.
    QSet<double> rows;
};

ColorHBoxSeries::Bar::Bar()
{
    // QGradient's default constructor leaves the spread undefined, and
    // copying the bar would read it.
    gradient.setSpread(QGradient::PadSpread);
}

ColorHBoxSeries::ColorHBoxSeries(QObject *parent)
    : Series(parent)
    , d(std::make_unique<ColorHBoxSeriesPrivate>())
{
}

ColorHBoxSeries::~ColorHBoxSeries() = default;

// Rejects a bar before any state changes, so rows and the bound never hold a non-finite value. A
// repeated y is counted once: bars at y 1, 1 and 3 give rowCount 2, minRow 1 and maxRow 3.
void ColorHBoxSeries::addBar(const Bar &bar)
{
    if (!isFinite(QPointF(bar.x1, bar.y)) || !std::isfinite(bar.x2))
        return;
    if (!d->rows.contains(bar.y)) {
        d->rows.insert(bar.y);
        ++d->rowCount;
    }
    d->bars.append(bar);
    newPoint(QPointF(bar.x1, bar.y));
    newPoint(QPointF(bar.x2, bar.y));
    if (std::isnan(d->minRow) || d->minRow > bar.y)
        d->minRow = bar.y;
    if (std::isnan(d->maxRow) || d->maxRow < bar.y)
        d->maxRow = bar.y;
}

// A bar with the default fill; each overload then sets the one fill field it was given.
ColorHBoxSeries::Bar ColorHBoxSeries::barAt(double x1, double x2, double y)
{
    Bar bar;
    bar.x1 = x1;
    bar.x2 = x2;
    bar.y = y;
    return bar;
}

void ColorHBoxSeries::addBar(double x1, double x2, double y, QColor color)
{
    Bar bar = barAt(x1, x2, y);
    bar.color = color;
    addBar(bar);
}

void ColorHBoxSeries::addBar(double x1, double x2, double y, QColor color, QColor color2)
{
    Bar bar = barAt(x1, x2, y);
    bar.color = color;
    bar.color2 = color2;
    addBar(bar);
}

void ColorHBoxSeries::addBar(double x1, double x2, double y, QGradient gradient)
{
    Bar bar = barAt(x1, x2, y);
    bar.gradient = gradient;
    addBar(bar);
}

void ColorHBoxSeries::addBar(double x1, double x2, double y, QPixmap pixmap)
{
    Bar bar = barAt(x1, x2, y);
    bar.pixmap = pixmap;
    addBar(bar);
}

void ColorHBoxSeries::addPoint(const QPointF &point)
{
    if (!isFinite(point))
        return;
    addBar(point.x(), point.x(), point.y(), QColor(Qt::red));
    newPoint(point);
}

QSize ColorHBoxSeries::pointSize() const
{
    return QSize(1, d->barHeight);
}

bool ColorHBoxSeries::autoHeght() const
{
    return d->autoHeght;
}

void ColorHBoxSeries::setAutHeght(bool on)
{
    d->autoHeght = on;
}

void ColorHBoxSeries::setShowLength(bool on)
{
    d->showLength = on;
}

// The spacing is the mean over the whole range, so rows 0, 1 and 10 give 5 data units. For
// example, rows 0 to 4 with m22 = 10 give 10 pixels, less the gap 8, so 8 replaces 20. With m22 =
// 30 the spacing is 28, and the 20-pixel height stays.
double ColorHBoxSeries::barPixelHeight(const QTransform &transform) const
{
    double height = d->barHeight;
    if (!d->autoHeght)
        return height;
    // Pixel distance between neighbouring rows, less a 2-pixel gap. With a
    // single row it is 0/0, and the comparison below leaves the height alone.
    double rowDistance = transform.m22() * ((d->maxRow - d->minRow) / (d->rowCount - 1));
    rowDistance += rowDistance < 0 ? 2 : -2;
    if (height > std::abs(rowDistance))
        height = rowDistance;
    return height;
}

// Picks one fill in this order: texture, then gradient, then a single colour, then the two-colour
// split. A bar whose gradient is set is therefore filled with the gradient even when it also has a
// colour.
void ColorHBoxSeries::fillBar(QPainter &painter, const Bar &bar, const QRectF &rect) const
{
    const QTransform transform = painter.transform();
    if (!bar.pixmap.isNull()) {
        QBrush texture(bar.pixmap);
        // The texture keeps its pixel size whatever the data scale.
        texture.setTransform(transform.inverted());
        painter.setBrush(texture);
    } else if (bar.gradient.type() != QGradient::NoGradient) {
        painter.setBrush(QBrush(bar.gradient));
    } else if (!bar.color2.isValid()) {
        painter.setBrush(QBrush(bar.color));
    } else {
        // Splits the rectangle at the row centre bar.y, in data coordinates, into two halves of
        // equal height.
        QRectF upper = rect;
        upper.setBottom(bar.y);
        QRectF lower = rect;
        lower.setTop(bar.y);
        // The first colour goes to whichever half is higher on screen, so the
        // picture does not depend on the sign of the scale.
        if (transform.map(upper.center()).y() > transform.map(lower.center()).y())
            std::swap(upper, lower);
        painter.fillRect(upper, bar.color);
        painter.fillRect(lower, bar.color2);
        // After the halves are painted, the brush is cleared so that drawRect below only outlines
        // the bar.
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRect(rect);
}

void ColorHBoxSeries::draw(QPainter &painter)
{
    const QTransform transform = painter.transform();
    // A zero vertical scale would divide by zero below.
    if (transform.m22() == 0)
        return;
    // Converts the pixel height into data units, so that the rectangle below is centred on its
    // row.
    const double height = barPixelHeight(transform) / std::abs(transform.m22());
    const double half = height / 2;

    QPen pen(d->outlineColor);
    // A cosmetic pen keeps the outline one pixel wide at any scale.
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (const Bar &bar : qAsConst(d->bars)) {
        const QRectF rect(bar.x1, bar.y - half, bar.x2 - bar.x1, height);
        fillBar(painter, bar, rect);
        if (!d->showLength)
            continue;
        // The caption is drawn in device coordinates so the text is not scaled with the data. The
        // saved transform is restored before the next bar is drawn.
        painter.resetTransform();
        // Shows at most 6 significant digits, switching to exponent form for very large or small
        // lengths.
        painter.drawText(transform.mapRect(rect), Qt::AlignCenter, QString::number(bar.x2 - bar.x1, 'g', 6));
        painter.setTransform(transform);
    }
}

} // namespace plotbox
