/*
 * Stores filled rectangles in data coordinates and draws each one with its own outline colour,
 * fill colour and opacity, plus an optional caption. addRect widens the series bound by two
 * opposite corners. draw skips the whole series while it is hidden and restores the painter state
 * when it is done.
 */
#include "RectangleSeries.h"

#include <QPainter>
#include <QVector>

namespace plotbox {

namespace {

constexpr int captionPointSize = 12;

} // namespace

class RectangleSeriesPrivate
{
public:
    QVector<RectangleSeries::Rect> rects;
};

RectangleSeries::RectangleSeries(QObject *parent)
    : Series(parent)
    , d(std::make_unique<RectangleSeriesPrivate>())
{
}

RectangleSeries::~RectangleSeries() = default;

void RectangleSeries::addRect(const Rect &rect)
{
    // Both corners are checked, so the bound updated below never receives a non-finite value.
    if (!isFinite(rect.rect.topLeft()) || !isFinite(rect.rect.bottomRight()))
        return;
    d->rects.append(rect);
    newPoint(rect.rect.topLeft());
    newPoint(rect.rect.bottomRight());
}

void RectangleSeries::addPoint(const QPointF &point)
{
    addRect(Rect{QRectF(point, QSizeF(0, 0)), QColor(Qt::black), QColor(Qt::red), 1.0, QString()});
}

void RectangleSeries::draw(QPainter &painter)
{
    if (!visible())
        return;
    // The save and restore pair undoes the font, pen, brush and opacity changes made here.
    painter.save();
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPointSize(captionPointSize);
    painter.setFont(font);
    QPen pen;
    pen.setWidth(1);
    // A cosmetic pen keeps outlines one pixel wide however the data is scaled.
    pen.setCosmetic(true);
    const QTransform transform = painter.transform();
    for (const Rect &rect : qAsConst(d->rects)) {
        pen.setColor(rect.pen);
        painter.setPen(pen);
        painter.setBrush(QBrush(rect.brush, Qt::SolidPattern));
        // Set for every rectangle, so one rectangle's opacity does not carry over to the next.
        painter.setOpacity(rect.opacity);
        painter.drawRect(rect.rect);
        if (rect.text.isEmpty())
            continue;
        // The caption is drawn in device pixels, at the fixed point size, along the top of the
        // mapped rectangle. The transform is then put back for the next rectangle.
        painter.resetTransform();
        painter.drawText(transform.mapRect(rect.rect), Qt::AlignHCenter, rect.text);
        painter.setTransform(transform);
    }
    painter.restore();
}

QSize RectangleSeries::pointSize() const
{
    return QSize(1, 1);
}

} // namespace plotbox
