#include "Series.h"

#include "Chart_p.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace plotbox {

class SeriesPrivate
{
public:
    int id = 0;
    QRectF bound;
    bool empty = true;
    bool visible = true;
    // The chart that added the series; it is told of changes only while it
    // is still the parent.
    ChartPrivate *chart = nullptr;
};

namespace {

// QDateTime::toTime_t() semantics: the seconds as an unsigned 32-bit number,
// all ones when the time cannot be expressed so.
double secondsSinceEpoch(const QDateTime &time)
{
    const qint64 seconds = time.toSecsSinceEpoch();
    if (seconds < 0 || seconds > std::numeric_limits<quint32>::max())
        return std::numeric_limits<quint32>::max();
    return double(seconds);
}

} // namespace

Series::Series(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<SeriesPrivate>())
{
}

Series::~Series() = default;

int Series::id() const
{
    return d->id;
}

QRectF Series::bound() const
{
    return d->bound;
}

bool Series::visible() const
{
    return d->visible;
}

void Series::setVisible(bool visible)
{
    if (d->visible == visible)
        return;
    d->visible = visible;
    requestRescale();
}

void Series::addPoint(const QDateTime &time, double value)
{
    if (!time.isValid())
        return;
    addPoint(QPointF(secondsSinceEpoch(time), value));
}

void Series::addPoint(const QTime &time, double value)
{
    if (!time.isValid())
        return;
    addPoint(QDateTime(QDate::currentDate(), time, Qt::LocalTime), value);
}

void Series::newPoint(const QPointF &point)
{
    QRectF &bound = d->bound;
    if (d->empty) {
        bound = QRectF(point, QSizeF(0, 0));
        d->empty = false;
    } else {
        if (point.x() > bound.right())
            bound.setRight(point.x());
        else if (point.x() < bound.left())
            bound.setLeft(point.x());
        if (point.y() > bound.bottom())
            bound.setBottom(point.y());
        else if (point.y() < bound.top())
            bound.setTop(point.y());
    }
    if (d->visible)
        requestRescale();
}

void Series::setChart(ChartPrivate *chart, int id)
{
    d->chart = chart;
    d->id = id;
    setParent(chart);
}

void Series::requestRescale()
{
    // Only a series held by a chart has anybody to tell. Comparing with the
    // remembered chart keeps this cheap: it runs for every added point.
    if (d->chart && parent() == d->chart)
        d->chart->requestRescale();
}

} // namespace plotbox
