#ifndef PLOTBOX_COLORHBOXSERIES_H
#define PLOTBOX_COLORHBOXSERIES_H

#include <plotbox/Series.h>

#include <QColor>
#include <QGradient>
#include <QPixmap>

namespace plotbox {

class ColorHBoxSeriesPrivate;

/*!
    \class plotbox::ColorHBoxSeries
    A series of coloured horizontal bars, for example the time bands of
    states in several rows.

    Each bar runs from x1 to x2 in the row y. Bars are 20 pixels high; with
    autoHeght() on, they are made lower where needed so that neighbouring rows
    do not overlap.
*/
class PLOTBOX_EXPORT ColorHBoxSeries : public Series
{
    Q_OBJECT
public:
    /*! One bar: its extent, its row and how it is filled. */
    struct PLOTBOX_EXPORT Bar
    {
        /*! A bar at 0 … 0 in row 0 with no fill. */
        Bar();

        double x1 = 0;       //!< start
        double x2 = 0;       //!< end
        double y = 0;        //!< row
        QColor color;        //!< fill, or upper half of a two-colour bar
        QColor color2;       //!< lower half of a two-colour bar; invalid for one colour
        QPixmap pixmap;      //!< texture; used when not null
        QGradient gradient;  //!< fill when there is neither a texture nor a colour
    };

    explicit ColorHBoxSeries(QObject *parent = nullptr);
    ~ColorHBoxSeries() override;

    using Series::addPoint;

    /*! Adds a copy of \a bar. A bar with a non-finite coordinate is ignored. */
    void addBar(const Bar &bar);
    /*! Adds a bar filled with \a color. */
    void addBar(double x1, double x2, double y, QColor color);
    /*! Adds a bar whose upper half on screen is \a color and lower half \a color2. */
    void addBar(double x1, double x2, double y, QColor color, QColor color2);
    /*! Adds a bar filled with \a gradient. */
    void addBar(double x1, double x2, double y, QGradient gradient);
    /*! Adds a bar filled with the texture \a pixmap, at its pixel size. */
    void addBar(double x1, double x2, double y, QPixmap pixmap);

    /*! Adds a red bar of zero length at \a point. */
    void addPoint(const QPointF &point) override;
    /*! Draws every bar, outlined in black. */
    void draw(QPainter &painter) override;
    /*! 1 × the bar height (20 pixels). */
    QSize pointSize() const override;

    /*! Whether bars are made lower to keep neighbouring rows apart. */
    bool autoHeght() const;
    /*! Turns the automatic bar-height limit on or off. */
    void setAutHeght(bool on);
    /*! Draws each bar's length (x2 − x1) as text on the bar. */
    void setShowLength(bool on);

private:
    static Bar barAt(double x1, double x2, double y);
    void fillBar(QPainter &painter, const Bar &bar, const QRectF &rect) const;
    double barPixelHeight(const QTransform &transform) const;

    std::unique_ptr<ColorHBoxSeriesPrivate> d;
};

} // namespace plotbox

#endif
