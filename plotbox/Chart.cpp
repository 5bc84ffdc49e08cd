/*
 * Chart is the widget shell. ChartPrivate owns the series list, both axes, the grid steps and the
 * refresh and saving logic. The constructor installs ChartPrivate as the widget's event filter and
 * forwards its mouse signals as Chart's own. Chart's own methods pick series ids, check their
 * input and ask for repaints after changing state.
 */
#include "Chart.h"

#include "Chart_p.h"
#include "Series.h"
#include "VLine.h"

#include <QSize>

#include <cmath>

// Declared here and registered at run time, so that the press signals can be
// queued and spied on without the public header claiming a Qt type.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace plotbox {

namespace {

constexpr int preferredWidth = 200;
constexpr int preferredHeight = 100;

} // namespace

Chart::Chart(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<ChartPrivate>(this))
{
    qRegisterMetaType<Qt::MouseButton>("Qt::MouseButton");
    setFocusPolicy(Qt::WheelFocus);
    // The filter gets the widget's events before Chart's own event handlers do.
    installEventFilter(d.get());
    setAutoFillBackground(false);
    connect(d.get(), &ChartPrivate::mousePress, this, &Chart::mousePress);
    connect(d.get(), &ChartPrivate::mouseButtonDblClick, this, &Chart::mouseButtonDblClick);
}

Chart::~Chart() = default;

int Chart::addSeries(Series *series)
{
    if (!series)
        return -1;
    // A series that was already added keeps its id and is not added twice.
    if (d->seriesList.contains(series))
        return series->id();
    // Takes the smallest free id from 1 upward: with ids 1, 2 and 4 in use, the new series gets 3.
    int id = 1;
    while (findSeries(id))
        ++id;
    d->addSeries(series, id);
    return id;
}

void Chart::addSeries(Series *series, int id)
{
    // A taken id or a series already in the list is ignored without any signal to the caller.
    if (!series || d->seriesList.contains(series) || findSeries(id))
        return;
    d->addSeries(series, id);
}

Series *Chart::findSeries(int id) const
{
    // Searches from the most recently added series backwards.
    for (auto it = d->seriesList.crbegin(); it != d->seriesList.crend(); ++it) {
        if ((*it)->id() == id)
            return *it;
    }
    return nullptr;
}

void Chart::addVLine(VLine *line)
{
    d->addVLine(line);
}

void Chart::removeAllSeries()
{
    d->deleteAllSeries();
    update();
}

// Unlike removeAllSeries(), this also drops custom labels, resets both grid steps and refreshes.
void Chart::clear()
{
    d->deleteAllSeries();
    d->xAxis.resetCustomLabels();
    d->yAxis.resetCustomLabels();
    d->minGridStepX = 0;
    d->minGridStepY = 0;
    d->refresh();
    update();
}

Axis *Chart::xAxis() const
{
    return &d->xAxis;
}

Axis *Chart::yAxis() const
{
    return &d->yAxis;
}

QColor Chart::bgColor() const
{
    return d->bgColor;
}

void Chart::setBgColor(const QColor &color)
{
    if (d->bgColor == color)
        return;
    d->bgColor = color;
    update();
}

void Chart::setError(const QString &text)
{
    d->error = text;
    update();
}

void Chart::setMinGridStepX(double step)
{
    d->setMinGridStep(d->minGridStepX, step);
}

void Chart::setMinGridStepY(double step)
{
    d->setMinGridStep(d->minGridStepY, step);
}

void Chart::setAutoScaleValue(double value)
{
    // Zero, negative or infinite values would collapse, mirror or blow up the
    // shown range.
    if (!(value > 0) || !std::isfinite(value))
        return;
    // The factor is stored as a reciprocal, so a value of 2 stores 0.5, and a refresh happens only
    // while auto-scale is on.
    const double factor = 1.0 / value;
    if (factor == d->autoScaleFactor)
        return;
    d->autoScaleFactor = factor;
    if (d->autoScale)
        d->refresh();
}

void Chart::setRefreshTimeout(int ms)
{
    d->setRefreshTimeout(ms);
}

bool Chart::saveAsImage(const QString &fileName, QSize size)
{
    return d->save(fileName, size, false);
}

bool Chart::saveAsSvg(const QString &fileName, QSize size, bool millimetres)
{
    // An empty size falls back to the widget's size here, while saveAsImage() hands an empty size
    // to save() unchanged.
    if (size.isEmpty())
        size = this->size();
    return d->save(fileName, size, millimetres);
}

QSize Chart::sizeHint() const
{
    return QSize(preferredWidth, preferredHeight);
}

} // namespace plotbox
