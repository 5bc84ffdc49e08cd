#ifndef PLOTBOX_RECTANGLESERIES_H
#define PLOTBOX_RECTANGLESERIES_H

#include <plotbox/Series.h>

#include <QColor>
#include <QString>

namespace plotbox {

class RectangleSeriesPrivate;

/*!
    \class plotbox::RectangleSeries
    A series of filled rectangles in data coordinates, each with an optional
    caption. Unlike the other kinds, a hidden rectangle series is not drawn.
*/
class PLOTBOX_EXPORT RectangleSeries : public Series
{
    Q_OBJECT
public:
    /*! One rectangle with its colours, opacity and caption. */
    struct Rect
    {
        QRectF rect;         //!< data coordinates
        QColor pen;          //!< outline
        QColor brush;        //!< fill
        double opacity = 1;  //!< painter opacity, 0 to 1
        QString text;        //!< caption, drawn in bold at the top of the rectangle
    };

    explicit RectangleSeries(QObject *parent = nullptr);
    ~RectangleSeries() override;

    using Series::addPoint;

    /*! Adds a copy of \a rect. A rectangle with a non-finite coordinate is ignored. */
    void addRect(const Rect &rect);
    /*! Adds a zero-size red rectangle outlined in black at \a point. */
    void addPoint(const QPointF &point) override;
    /*! Draws every rectangle and its caption, unless the series is hidden. */
    void draw(QPainter &painter) override;
    /*! 1 × 1 pixel. */
    QSize pointSize() const override;

private:
    std::unique_ptr<RectangleSeriesPrivate> d;
};

} // namespace plotbox

#endif
