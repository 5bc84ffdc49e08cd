#ifndef PLOTBOX_CHART_H
#define PLOTBOX_CHART_H

#include <plotbox/plotbox_export.h>

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <memory>

namespace plotbox {

class Axis;
class ChartPrivate;
class Series;
class VLine;

/*!
    \class plotbox::Chart
    A chart widget: any number of series against a horizontal and a vertical
    axis, with a dashed grid, axis labels and draggable vertical markers.

    The chart scales itself to its visible series. Data changes rescale at once
    or, with setRefreshTimeout(), after a delay that gathers a burst of points
    into one rescale. The user zooms with a rubber band (left drag; with Shift
    only along x) or the wheel (Shift: x only, Control: y only), pans with the
    middle button, returns to automatic scaling with a rubber band drawn up and
    to the left, and drags markers by their captions.

    The chart owns the series added to it; markers become children of the
    widget.
*/
class PLOTBOX_EXPORT Chart : public QWidget
{
    Q_OBJECT
public:
    explicit Chart(QWidget *parent = nullptr);
    ~Chart() override;

    /*!
        Adds \a series with the smallest id of 1 or more that no series in the
        chart has, and returns that id. Returns -1, adding nothing, for a null
        series; a series already in the chart keeps its id, which is returned.
    */
    Q_INVOKABLE int addSeries(plotbox::Series *series);
    /*!
        Adds \a series with the id \a id and takes ownership of it, unless a
        series with that id is present, in which case nothing changes.
    */
    Q_INVOKABLE void addSeries(plotbox::Series *series, int id);
    /*! The series with \a id, the last added first; null when there is none. */
    Q_INVOKABLE plotbox::Series *findSeries(int id) const;
    /*!
        Adds the marker \a line and makes the chart its parent. A marker leaves
        the chart when it is destroyed.
    */
    Q_INVOKABLE void addVLine(plotbox::VLine *line);
    /*! Deletes every series; the shown range stays. */
    Q_INVOKABLE void removeAllSeries();
    /*!
        Deletes every series, removes the custom labels of both axes, drops the
        minimum grid steps and returns to automatic scaling. Markers stay.
    */
    Q_INVOKABLE void clear();

    /*! The horizontal axis. */
    Axis *xAxis() const;
    /*! The vertical axis. */
    Axis *yAxis() const;

    /*! The fill of the plot area; dark cyan by default. */
    QColor bgColor() const;
    /*! Sets the fill of the plot area. */
    void setBgColor(const QColor &color);

    /*! Shows only \a text, centred, until it is cleared with an empty string. */
    void setError(const QString &text);

    /*! Makes vertical grid lines at least \a step data units apart; 0 for no limit. */
    void setMinGridStepX(double step);
    /*! Makes horizontal grid lines at least \a step data units apart; 0 for no limit. */
    void setMinGridStepY(double step);

    /*!
        Makes automatic scaling show the data range enlarged by \a value (the
        data then fill 1/\a value of the plot). Values that are not positive
        and finite are ignored.
    */
    void setAutoScaleValue(double value);

    /*!
        Delays rescaling after data changes by \a ms milliseconds; 0 or less
        rescales at once. Setting a negative value performs a pending rescale
        at once.
    */
    void setRefreshTimeout(int ms);

    /*!
        Saves the chart, laid out for \a size pixels, as an image whose format
        follows the file name's suffix; "svg" writes SVG. Returns whether the
        file was written.
    */
    bool saveAsImage(const QString &fileName, QSize size);
    /*!
        Saves the chart as SVG. An empty \a size means the widget's size; with
        \a millimetres, \a size is in millimetres. Returns whether the file was
        written.
    */
    bool saveAsSvg(const QString &fileName, QSize size, bool millimetres);

    /*! 200 × 100 pixels. */
    QSize sizeHint() const override;

Q_SIGNALS:
    /*!
        A press accepted by the chart, with \a button, the pointer \a px_pos in
        widget pixels and \a pt_pos in data coordinates.
    */
    void mousePress(Qt::MouseButton button, QPoint px_pos, QPointF pt_pos);
    /*! A double click, with the same arguments as mousePress(). */
    void mouseButtonDblClick(Qt::MouseButton button, QPoint px_pos, QPointF pt_pos);

private:
    std::unique_ptr<ChartPrivate> d;
};

} // namespace plotbox

#endif
