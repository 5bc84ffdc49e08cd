/*
 * Declares ChartPrivate, the object that holds a chart widget's series, markers, axes, scaling and
 * interaction state as public fields and does its layout, painting and event handling. Pixel
 * geometry (plotRect, transform) and data geometry (worldRect and the ranges derived from it) come
 * from one chain: layout(), then updateTransformAndGrid(), which sets gridInvalid when a step
 * fails. Mouse, wheel, key, paint and resize events of widget arrive through eventFilter().
 */
#ifndef PLOTBOX_CHART_P_H
#define PLOTBOX_CHART_P_H

// Private to plotbox: not installed. Exported only so that the autotests can
// inspect the layout and grid arithmetic.

#include <plotbox/Axis.h>
#include <plotbox/plotbox_export.h>

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QTransform>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;

namespace plotbox {

class Series;
class VLine;

class PLOTBOX_EXPORT ChartPrivate : public QObject
{
    Q_OBJECT
public:
    explicit ChartPrivate(QWidget *chart);
    ~ChartPrivate() override;

    // Rounds a raw grid step to 1, 5 or 10 times a power of ten.
    static double niceStep(double step);
    static QRectF scaledAboutCentre(const QRectF &rect, double fx, double fy);

    void addSeries(Series *series, int id);
    void deleteAllSeries();
    void addVLine(VLine *line);

    // A data change: rescale now or after refreshTimeout, if following the data.
    void requestRescale();
    // Back to automatic scaling, then the same as a data change.
    void refresh();
    void setRefreshTimeout(int ms);
    void setMinGridStep(double &minStep, double step);
    void layout(const QRect &rect = QRect());
    void updateTransformAndGrid();
    void paint(QPainter &painter, const QRect &area);
    bool save(const QString &fileName, QSize size, bool millimetres);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The chart widget itself: parent of this object and target of every repaint.
    QWidget *const widget;

    // Owned and deleted by deleteAllSeries(); the order of the list is the painting order.
    QList<Series *> seriesList;
    // Not owned; a marker is removed when it emits beforeDestroyed.
    QList<VLine *> vlines;
    QTimer refreshTimer;
    // Negative or 0 rescales at once.
    int refreshTimeout = -1;
    QColor bgColor = Qt::darkCyan;
    Axis xAxis;
    Axis yAxis;
    // At 1, automatic scaling shows exactly the data range.
    double autoScaleFactor = 1.0;
    double minGridStepX = 0;
    double minGridStepY = 0;
    // Turned off by zooming and panning; data changes then leave the range alone.
    bool autoScale = true;
    // When non-empty, only this text is drawn, and presses, moves, releases, keys and the wheel
    // are passed through.
    QString error;
    // The plot area in widget pixels, inside the label space and margins.
    QRect plotRect;
    QRectF visibleWorldRect;
    // padX and padY are the largest point width and height among visible series: pixels kept clear
    // on each side of the data.
    int padX = 0;
    int padY = 0;
    QTransform transform;
    QTransform inverseTransform;
    // Grid and label steps are in data units.
    double gridStepX = 0;
    double gridStepY = 0;
    double labelStepX = 0;
    double labelStepY = 0;
    // The first grid lines at or after the padded range's left and top.
    double firstGridX = 0;
    double firstGridY = 0;
    // The data range being shown; its top is the smallest y.
    QRectF worldRect;
    QRectF paddedWorldRect;
    double labelGapX = 3.0;
    double labelGapY = 3.0;
    // True until the first successful computation of transform and grid.
    bool gridInvalid = true;
    // In widget pixels, and not normalized while a drag is in progress.
    QRect selectionRect;
    bool selecting = false;
    bool panning = false;
    // The pointer position of the last pan step.
    QPointF panStart;
    bool xOnlySelection = false;

Q_SIGNALS:
    void mousePress(Qt::MouseButton button, QPoint px_pos, QPointF pt_pos);
    void mouseButtonDblClick(Qt::MouseButton button, QPoint px_pos, QPointF pt_pos);
    // After every rescale; lets the autotests count them.
    void rescaled();

private Q_SLOTS:
    void on_refresh_timer_timeout();
    void on_vline_destroyed(plotbox::VLine *line);

private:
    bool computeTransform();
    bool computeGridX();
    bool computeGridY();
    void giveAxesRanges();
    QSizeF labelSizeInData() const;

    void paintGrid(QPainter &painter);
    void paintMarkers(QPainter &painter);
    void paintXLabels(QPainter &painter);
    void paintYLabels(QPainter &painter);
    void paintFrame(QPainter &painter);
    void paintSelection(QPainter &painter);

    bool mousePressEvent(QMouseEvent *event);
    bool mouseMoveEvent(QMouseEvent *event);
    bool mouseReleaseEvent(QMouseEvent *event);
    bool mouseDoubleClickEvent(QMouseEvent *event);
    bool keyPressEvent(QKeyEvent *event);
    bool wheelEvent(QWheelEvent *event);
    bool pressMarkers(QMouseEvent *event);
    void endSelection();
    void zoomTo(const QRectF &range);
};

} // namespace plotbox

#endif
