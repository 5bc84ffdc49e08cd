#ifndef PLOTBOX_LINESERIES_H
#define PLOTBOX_LINESERIES_H

#include <plotbox/Series.h>

namespace plotbox {

class LineSeriesPrivate;

/*!
    \class plotbox::LineSeries
    A series drawn as a red polyline through its points, in the order added.

    Drawing stays fast with millions of points: consecutive points that fall
    into one pixel column are drawn as the few points that paint the same
    pixels.
*/
class PLOTBOX_EXPORT LineSeries : public Series
{
    Q_OBJECT
public:
    explicit LineSeries(QObject *parent = nullptr);
    ~LineSeries() override;

    using Series::addPoint;

    /*! Draws a one-pixel line from each point to the next. */
    void draw(QPainter &painter) override;
    /*! Appends \a point; points with a non-finite coordinate are ignored. */
    void addPoint(const QPointF &point) override;
    /*! 1 × 1 pixel. */
    QSize pointSize() const override;

    /*! The number of points held. */
    int pointCount() const;

private:
    std::unique_ptr<LineSeriesPrivate> d;
};

} // namespace plotbox

#endif
