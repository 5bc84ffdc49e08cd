/*
 * Keeps a chart's state and does its arithmetic: series bounds are merged into worldRect, layout()
 * carves plotRect out of the widget around the axis labels, and updateTransformAndGrid() derives
 * the data-to-pixel transform and the grid and label steps from both. Any failure along that chain
 * sets gridInvalid, and paint() then draws only a message. A rescale either runs at once or waits
 * for the single-shot refreshTimer, so a burst of changes costs one. paint() serves both the
 * widget and save(), which lays the chart out for another size and restores plotRect afterwards.
 */
#include "Chart_p.h"

#include "Chart.h"
#include "Series.h"
#include "VLine.h"

#include <QFileInfo>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgGenerator>
#include <QWidget>

#include <cmath>
#include <utility>

namespace plotbox {

namespace {

// Room above and to the right of the plot, pixels.
constexpr int plotMargin = 20;
// Grid cells are at least this wide or high, pixels.
constexpr int gridCellSize = 50;
// Even a small plot is split into at least this many grid cells in each direction.
constexpr int minGridCells = 2;
// Grid steps that are tiny next to the values could otherwise make the grid
// and label loops run (nearly) forever.
constexpr int maxGridLines = 10000;
// Gap between the y labels and the plot's left edge, pixels.
constexpr int yLabelGap = 3;
// The raster paint engine cannot address more than this many pixels a side.
constexpr int maxImageSide = 32767;
// Used to turn millimetres into pixels at the SVG generator's resolution.
constexpr double millimetresPerInch = 25.4;

const QColor selectionFill(50, 255, 50, 127);

// Calls f(v) for v = first, first + step, ... while v < end.
template<typename Function>
void forEachGridValue(double first, double step, double end, Function f)
{
    // The count bound also ends the loop when step is zero: with first 0, step 1 and end 1e9, only
    // 10000 values are visited. A NaN end stops the loop at once, because the comparison fails.
    for (int i = 0; i < maxGridLines; ++i) {
        const double value = first + i * step;
        if (!(value < end))
            return;
        f(value);
    }
}

// Widens labelStep by whole grid steps until one label of labelSize fits.
double labelStepFor(double gridStep, double labelSize)
{
    // With gridStep 5 and labels 12 data units wide, labelStep grows 5, 10, 15 and stops at 15, so
    // every third grid line is labelled.
    double labelStep = gridStep;
    for (int i = 0; i < maxGridLines && labelSize > labelStep; ++i)
        labelStep += gridStep;
    return labelStep;
}

// Calls f(value, text) for the axis' custom labels within from … to;
// returns whether the axis has custom labels at all.
template<typename Function>
bool forEachCustomLabel(const Axis &axis, double from, double to, Function f)
{
    // Both bounds are inclusive, and the QMap yields the labels in ascending key order. A true
    // result hides the automatic labels even when none of the custom ones fall in the range.
    const QMap<double, QString> labels = axis.customLabels();
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        if (it.key() >= from && it.key() <= to)
            f(it.key(), it.value());
    }
    return !labels.isEmpty();
}

} // namespace

// Single-shot, so that one burst of data changes ends in one rescale.
ChartPrivate::ChartPrivate(QWidget *chart)
    : QObject(chart)
    , widget(chart)
    , xAxis(chart)
    , yAxis(chart)
{
    refreshTimer.setSingleShot(true);
    connect(&refreshTimer, &QTimer::timeout, this, &ChartPrivate::on_refresh_timer_timeout);
}

// Only the series are owned here; markers are children of the widget.
ChartPrivate::~ChartPrivate()
{
    deleteAllSeries();
}

double ChartPrivate::niceStep(double step)
{
    if (step == 0 || !std::isfinite(step))
        return step;
    const double magnitude = std::pow(10.0, std::floor(std::log10(std::abs(step))));
    const double ratio = std::abs(step) / magnitude;
    double nice = 10 * magnitude;
    if (ratio < 3)
        nice = magnitude;
    else if (ratio < 8)
        nice = 5 * magnitude;
    return std::copysign(nice, step);
}

// Factors above 1 widen the range and factors below 1 narrow it; the centre stays put.
QRectF ChartPrivate::scaledAboutCentre(const QRectF &rect, double fx, double fy)
{
    const QPointF centre = rect.center();
    const double width = rect.width() * fx;
    const double height = rect.height() * fy;
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

// No duplicate or null check happens here. Hidden series do not trigger a rescale, but layout and
// transform are recomputed either way.
void ChartPrivate::addSeries(Series *series, int id)
{
    seriesList.append(series);
    series->setChart(this, id);
    // Deleting a series behind the chart's back must not leave it in the list.
    connect(series, &QObject::destroyed, this, [this, series]() {
        seriesList.removeAll(series);
        widget->update();
    });
    if (series->visible())
        requestRescale();
    layout();
    updateTransformAndGrid();
    widget->update();
}

// The list is emptied first, and each series is disconnected before deletion, so the destroyed
// handler neither edits seriesList nor calls widget->update() for these deletions. This also holds
// when called from the destructor.
void ChartPrivate::deleteAllSeries()
{
    const QList<Series *> doomed = std::exchange(seriesList, {});
    for (Series *series : doomed) {
        disconnect(series, &QObject::destroyed, this, nullptr);
        delete series;
    }
}

// Null and already added markers are ignored. The marker's geometry is set from the current
// transform, which may still be the default one if no grid has been computed yet.
void ChartPrivate::addVLine(VLine *line)
{
    if (!line || vlines.contains(line))
        return;
    connect(line, &VLine::beforeDestroyed, this, &ChartPrivate::on_vline_destroyed);
    vlines.append(line);
    line->setParent(widget);
    line->updateGeometry(visibleWorldRect, transform);
}

// A running timer is not restarted, so the first change of a burst sets the deadline. With a
// timeout of 100 ms and changes at 0, 50 and 90 ms, there is one rescale, at 100 ms.
void ChartPrivate::requestRescale()
{
    if (!autoScale)
        return;
    if (refreshTimeout <= 0)
        on_refresh_timer_timeout();
    else if (!refreshTimer.isActive())
        refreshTimer.start(refreshTimeout);
}

void ChartPrivate::refresh()
{
    // Setting autoScale first lets requestRescale() go ahead even after a zoom.
    autoScale = true;
    requestRescale();
    layout();
    updateTransformAndGrid();
}

void ChartPrivate::setRefreshTimeout(int ms)
{
    if (ms == refreshTimeout)
        return;
    // Rescaling now only makes sense for a rescale that is waiting; without
    // one it would throw away a range the user zoomed to.
    if (ms < 0 && refreshTimer.isActive())
        on_refresh_timer_timeout();
    refreshTimeout = ms;
}

// minStep refers to either minGridStepX or minGridStepY, so one method serves both axes.
void ChartPrivate::setMinGridStep(double &minStep, double step)
{
    if (minStep == step)
        return;
    minStep = step;
    updateTransformAndGrid();
    widget->update();
}

// Starting from a null rect, united() yields the first visible bound itself. padX and padY become
// the largest point size among visible series, in pixels. A flat series at y 5 becomes 4.5…5.5,
// and one at -5 becomes -5.5…-4.5. At 0 the range stays flat, and the grid then turns invalid. A
// factor of 1.25 turns 0…100 into -12.5…112.5. Stopping the timer keeps a pending timeout from
// rescaling a second time after a direct call.
void ChartPrivate::on_refresh_timer_timeout()
{
    worldRect = QRectF();
    padX = padY = 0;
    for (Series *series : qAsConst(seriesList)) {
        if (!series->visible())
            continue;
        const QSize pointSize = series->pointSize();
        padX = std::max(padX, pointSize.width());
        padY = std::max(padY, pointSize.height());
        worldRect = worldRect.united(series->bound());
    }
    if (worldRect.height() == 0) {
        // A flat series gets ±10 % of its value; a negative value must not
        // turn the axis upside down.
        const double top = worldRect.top();
        worldRect.setTop(std::min(top * 0.9, top * 1.1));
        worldRect.setBottom(std::max(top * 0.9, top * 1.1));
    }
    if (autoScale && autoScaleFactor != 1.0)
        worldRect = scaledAboutCentre(worldRect, autoScaleFactor, autoScaleFactor);
    giveAxesRanges();
    updateTransformAndGrid();
    refreshTimer.stop();
    widget->update();
    Q_EMIT rescaled();
}

void ChartPrivate::on_vline_destroyed(VLine *line)
{
    vlines.removeAll(line);
    widget->update();
}

// In data terms, a QRectF's top is the smallest y.
void ChartPrivate::giveAxesRanges()
{
    xAxis.setRange(worldRect.left(), worldRect.right());
    yAxis.setRange(worldRect.top(), worldRect.bottom());
}

// An empty rect means the widget's own rect. For a 200 × 100 widget with y labels 30 wide, x
// labels 15 high and 3-pixel gaps, plotRect starts at x 33 and y 20 and is 147 × 62.
void ChartPrivate::layout(const QRect &rect)
{
    const QRect area = rect.isEmpty() ? widget->rect() : rect;
    plotRect = area.adjusted(int(yAxis.labelsWidth() + labelGapX), plotMargin, -plotMargin,
                             -int(xAxis.labelsHeight() + labelGapY));
}

// sx and sy are pixels per data unit after keeping padX and padY pixels clear on each side; a
// zero-width or zero-height range makes them non-finite. The calls apply to a point in reverse
// order. The data corner moves to the origin, is scaled, and is shifted so that worldRect's left
// and top land padX right of plotRect's left and padY above its bottom. The y axis is then
// mirrored. For plotRect left 33, no padding and x range 0…10, sx is 14.7, and x 5 maps to pixel
// 106.5.
bool ChartPrivate::computeTransform()
{
    const double sx = (plotRect.width() - 2 * padX) / worldRect.width();
    const double sy = (plotRect.height() - 2 * padY) / worldRect.height();
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    // y grows upwards: mirror, then move the data's corner to the plot's
    // bottom left inside the point-size margins.
    transform = QTransform();
    transform.scale(1, -1);
    transform.translate(plotRect.left() + padX, padY - plotRect.bottom());
    transform.scale(sx, sy);
    transform.translate(-worldRect.left(), -worldRect.top());
    bool invertible = false;
    inverseTransform = transform.inverted(&invertible);
    if (!invertible)
        return false;
    // visibleWorldRect is the data range the whole plot covers, point margins included.
    // paddedWorldRect widens worldRect by the pad turned into data units.
    visibleWorldRect = inverseTransform.mapRect(QRectF(plotRect));
    const double marginX = padX * std::abs(inverseTransform.m11());
    const double marginY = padY * std::abs(inverseTransform.m22());
    paddedWorldRect = worldRect.adjusted(-marginX, -marginY, marginX, marginY);
    return true;
}

// The mapped size is in data units and always positive, since mapRect normalizes through the
// mirroring.
QSizeF ChartPrivate::labelSizeInData() const
{
    return inverseTransform.mapRect(QRectF(0, 0, xAxis.labelsWidth(), yAxis.labelsHeight())).size();
}

// A 147-pixel plot gives 2 cells. With a padded width of 10, the raw step is 5, and niceStep keeps
// 5. A padded left of -0.3 puts the first line at ceil(-0.06) × 5 = 0.
bool ChartPrivate::computeGridX()
{
    const int cells = std::max(minGridCells, plotRect.width() / gridCellSize);
    const double raw = paddedWorldRect.width() / cells;
    if (raw == 0)
        return false;
    gridStepX = niceStep(raw);
    if (minGridStepX > gridStepX)
        gridStepX = minGridStepX;
    if (gridStepX == 0)
        return false;
    labelStepX = labelStepFor(gridStepX, labelSizeInData().width());
    firstGridX = std::ceil(paddedWorldRect.left() / gridStepX) * gridStepX;
    return true;
}

// With a nice step of 5, a minimum of 7 and a padded top of 1, the lines fall at 5, 12, 19 and so
// on.
bool ChartPrivate::computeGridY()
{
    const int cells = std::max(minGridCells, plotRect.height() / gridCellSize);
    const double raw = paddedWorldRect.height() / cells;
    if (raw == 0)
        return false;
    gridStepY = niceStep(raw);
    // The first line sits on a multiple of the nice step even when the
    // minimum step is larger.
    firstGridY = std::ceil(paddedWorldRect.top() / gridStepY) * gridStepY;
    if (minGridStepY > gridStepY)
        gridStepY = minGridStepY;
    if (gridStepY == 0)
        return false;
    labelStepY = labelStepFor(gridStepY, labelSizeInData().height());
    return true;
}

// The || chain stops at the first failure. The transform comes before the grid because the grid
// reads paddedWorldRect and inverseTransform. Markers are updated even when the grid is invalid.
void ChartPrivate::updateTransformAndGrid()
{
    gridInvalid = plotRect.isEmpty() || worldRect.isEmpty() || !computeTransform() || !computeGridX()
        || !computeGridY();
    if (!gridInvalid) {
        gridInvalid = std::isnan(gridStepX) || std::isnan(firstGridX) || std::isnan(gridStepY)
            || std::isnan(firstGridY);
    }
    for (VLine *line : qAsConst(vlines))
        line->updateGeometry(visibleWorldRect, transform);
}

// With no series, an invalid grid leaves the chart blank. Clipping to plotRect limits the
// background fill to the plot. Series draw in data coordinates under transform, and everything
// after the markers draws in pixels.
void ChartPrivate::paint(QPainter &painter, const QRect &area)
{
    if (!error.isEmpty()) {
        painter.drawText(area, Qt::AlignCenter, error);
        return;
    }
    if (gridInvalid) {
        if (!seriesList.isEmpty())
            painter.drawText(area, Qt::AlignCenter, Chart::tr("Invalid grid parameters"));
        return;
    }
    painter.setClipRect(plotRect);
    painter.fillRect(area, bgColor);
    painter.setTransform(transform);
    paintGrid(painter);
    for (Series *series : qAsConst(seriesList))
        series->draw(painter);
    paintMarkers(painter);
    painter.setClipping(false);
    painter.resetTransform();
    painter.setPen(Qt::black);
    paintXLabels(painter);
    paintYLabels(painter);
    paintFrame(painter);
    paintSelection(painter);
}

// A zero-width cosmetic pen stays one pixel wide however far the transform scales.
void ChartPrivate::paintGrid(QPainter &painter)
{
    QPen pen(Qt::lightGray, 0, Qt::DashLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const QRectF &range = paddedWorldRect;
    forEachGridValue(firstGridX, gridStepX, range.right(), [&](double x) {
        painter.drawLine(QLineF(x, range.top(), x, range.bottom()));
    });
    forEachGridValue(firstGridY, gridStepY, range.bottom(), [&](double y) {
        painter.drawLine(QLineF(range.left(), y, range.right(), y));
    });
}

// Markers draw in pixels, outside the clip. Any marker flagged as dirty recomputes its geometry
// from the current transform first.
void ChartPrivate::paintMarkers(QPainter &painter)
{
    if (vlines.isEmpty())
        return;
    painter.setClipping(false);
    painter.resetTransform();
    const QList<VLine *> lines = vlines;
    for (VLine *line : lines) {
        if (line->dirty())
            line->updateGeometry(visibleWorldRect, transform);
        line->draw(painter);
    }
}

// Each label is a box centred on its grid line's pixel x, directly below the gap under the plot.
// Automatic labels run every labelStepX from firstGridX and skip values left of the visible range.
void ChartPrivate::paintXLabels(QPainter &painter)
{
    painter.setFont(xAxis.labelsFont());
    const int width = xAxis.labelsWidth();
    const int height = xAxis.labelsHeight();
    const double top = plotRect.bottom() + labelGapX;
    auto drawLabel = [&](double x, const QString &text) {
        const double centre = transform.map(QPointF(x, 0)).x();
        painter.drawText(QRectF(centre - width / 2.0, top, width, height), Qt::AlignHCenter | Qt::AlignTop, text);
    };
    if (forEachCustomLabel(xAxis, paddedWorldRect.left(), paddedWorldRect.right(), drawLabel))
        return;
    forEachGridValue(firstGridX, labelStepX, paddedWorldRect.right(), [&](double x) {
        if (x >= visibleWorldRect.left())
            drawLabel(x, xAxis.labelString(x, false));
    });
}

// Each label box is one grid step tall, centred on y, and right-aligned so that it ends yLabelGap
// pixels left of the plot. Mapping a zero-width rect at the visible left edge gives the pixel top
// and height; the width is then set and the box shifted left.
void ChartPrivate::paintYLabels(QPainter &painter)
{
    painter.setFont(yAxis.labelsFont());
    const int width = yAxis.labelsWidth();
    auto drawLabel = [&](double y, const QString &text) {
        QRectF box = transform.mapRect(QRectF(visibleWorldRect.left(), y - gridStepY / 2, 0, gridStepY));
        box.setWidth(width);
        box.translate(-(width + yLabelGap), 0);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    };
    if (forEachCustomLabel(yAxis, paddedWorldRect.top(), paddedWorldRect.bottom(), drawLabel))
        return;
    forEachGridValue(firstGridY, labelStepY, paddedWorldRect.bottom(), [&](double y) {
        if (y >= visibleWorldRect.top())
            drawLabel(y, yAxis.labelString(y, false));
    });
}

// A thin outline is drawn first; the bottom and left edges are then redrawn 2 pixels wide as the
// axis lines.
void ChartPrivate::paintFrame(QPainter &painter)
{
    painter.resetTransform();
    QPen pen(Qt::black, 0, Qt::SolidLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plotRect);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawLine(plotRect.bottomLeft(), plotRect.bottomRight());
    painter.drawLine(plotRect.bottomLeft(), plotRect.topLeft() + QPoint(0, 1));
}

// Turning clipping back on restores the plotRect clip set at the start of paint(), so the band is
// cut to the plot. Shrinking the rect by one pixel keeps the outline inside the band.
void ChartPrivate::paintSelection(QPainter &painter)
{
    if (!selecting)
        return;
    painter.setBrush(selectionFill);
    painter.setPen(Qt::black);
    painter.setClipping(true);
    painter.drawRect(selectionRect.normalized().adjusted(0, 0, -1, -1));
}

// The suffix test ignores case. With a generator resolution of 96, 100 mm becomes int(9600 / 25.4)
// = 377 pixels. The chart is laid out again only when the size differs from plotRect's size, and
// afterwards only plotRect is restored before recomputing. Raster images start white; the painter
// ends before saving, so the image is complete.
bool ChartPrivate::save(const QString &fileName, QSize size, bool millimetres)
{
    const bool svg = QFileInfo(fileName).suffix().toLower() == QLatin1String("svg");
    QSvgGenerator generator;
    if (svg && millimetres) {
        const int resolution = generator.resolution();
        size = QSize(int(size.width() * resolution / millimetresPerInch),
                     int(resolution * size.height() / millimetresPerInch));
    }
    if (size.isEmpty() || size.width() > maxImageSide || size.height() > maxImageSide)
        return false;

    const QRect savedPlotRect = plotRect;
    const bool relaid = size != plotRect.size();
    if (relaid) {
        layout(QRect(QPoint(0, 0), size));
        updateTransformAndGrid();
    }
    const QRect area(QPoint(0, 0), size);
    bool written = false;
    if (svg) {
        generator.setFileName(fileName);
        generator.setSize(size);
        generator.setViewBox(area);
        QPainter painter;
        if (painter.begin(&generator)) {
            paint(painter, area);
            written = painter.end();
        }
    } else {
        QImage image(size, QImage::Format_ARGB32);
        if (!image.isNull()) {
            image.fill(Qt::white);
            QPainter painter(&image);
            paint(painter, area);
            painter.end();
            written = image.save(fileName);
        }
    }
    if (relaid) {
        plotRect = savedPlotRect;
        updateTransformAndGrid();
    }
    return written;
}

} // namespace plotbox
