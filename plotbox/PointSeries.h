#ifndef PLOTBOX_POINTSERIES_H
#define PLOTBOX_POINTSERIES_H

#include <plotbox/Series.h>

namespace plotbox {

class PointSeriesPrivate;

/*!
    \class plotbox::PointSeries
    A series drawn as a red 7 × 7 pixel square centred on each point.

    The markers keep their pixel size whatever the chart's scale. A hidden
    point series is still drawn; hiding only takes it out of the chart's
    automatic scaling.
*/
class PLOTBOX_EXPORT PointSeries : public Series
{
    Q_OBJECT
public:
    explicit PointSeries(QObject *parent = nullptr);
    ~PointSeries() override;

    using Series::addPoint;

    /*! Draws the marker centred on every point. */
    void draw(QPainter &painter) override;
    /*! Appends \a point; points with a non-finite coordinate are ignored. */
    void addPoint(const QPointF &point) override;
    /*! The marker size, 7 × 7 pixels. */
    QSize pointSize() const override;

    /*! The number of points held. */
    int pointCount() const;

private:
    std::unique_ptr<PointSeriesPrivate> d;
};

} // namespace plotbox

#endif
