#ifndef PLOTBOX_SERIES_H
#define PLOTBOX_SERIES_H

#include <plotbox/plotbox_export.h>

#include <QObject>
#include <QRectF>
#include <QSize>

#include <cmath>
#include <memory>

class QDateTime;
class QPainter;
class QTime;

namespace plotbox {

class ChartPrivate;
class SeriesPrivate;

/*!
    \class plotbox::Series
    The abstract base of every data series shown by plotbox::Chart.

    A series keeps its id, its visibility and the bounding rectangle of all the
    points added so far. Once added to a chart it belongs to the chart, which
    deletes it. While it belongs to a chart, every added point and every change
    of visibility asks the chart to rescale.

    Points with a coordinate that is not a finite number are ignored: one such
    value would otherwise make the chart's range, and so the whole picture,
    unusable.
*/
class PLOTBOX_EXPORT Series : public QObject
{
    Q_OBJECT
public:
    explicit Series(QObject *parent = nullptr);
    ~Series() override;

    /*! The id given by Chart::addSeries(); 0 before the series is added. */
    int id() const;

    /*! The smallest rectangle holding every point added so far; null before the first point. */
    QRectF bound() const;

    /*! Whether the series takes part in the chart's automatic scaling. */
    bool visible() const;
    /*! Shows or hides the series; a change asks the owning chart to rescale. */
    void setVisible(bool visible);

    /*!
        Draws the series. The painter carries the transform from data
        coordinates to pixels.
    */
    virtual void draw(QPainter &painter) = 0;

    /*! Adds one point in data coordinates. */
    virtual void addPoint(const QPointF &point) = 0;

    /*! The size in pixels of one drawn point; the chart keeps that much room at the plot's edges. */
    virtual QSize pointSize() const = 0;

    /*!
        Adds the point (\a time, \a value), with x as the seconds of \a time
        since 1970-01-01 00:00 UTC taken as an unsigned 32-bit number, so that
        times after 2038 stay positive. An invalid \a time adds nothing.
    */
    void addPoint(const QDateTime &time, double value);

    /*!
        Adds the point (\a time, \a value) on the same seconds scale as the
        QDateTime overload, with \a time taken as a time of day of today's date
        in local time. An invalid \a time adds nothing.
    */
    void addPoint(const QTime &time, double value);

protected:
    /*! Takes \a point into the bound and, in a chart, asks the chart to rescale. */
    void newPoint(const QPointF &point);

    /*! Whether both coordinates of \a point are finite; series store only such points. */
    static bool isFinite(const QPointF &point)
    {
        return std::isfinite(point.x()) && std::isfinite(point.y());
    }

private:
    friend class ChartPrivate;
    void setChart(ChartPrivate *chart, int id);
    void requestRescale();

    std::unique_ptr<SeriesPrivate> d;
};

} // namespace plotbox

#endif
