// The chart's mouse and keyboard handling: ChartPrivate is the event filter
// of the chart widget.

#include "Chart_p.h"

#include "VLine.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

namespace plotbox {

namespace {

// A rubber band smaller than this, in pixels, is taken for a slip of the hand.
constexpr int minSelectionSize = 5;
// Both factors scale the shown range's width and height about its centre. For example, a shown x
// range of 0…100 becomes -5…105 with 1.1 and 5…95 with 0.9.
constexpr double wheelZoomOut = 1.1;
constexpr double wheelZoomIn = 0.9;

// This reads the application's current modifier state, not the modifiers carried by the event
// being handled.
bool shiftHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

bool controlHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
}

} // namespace

// Only events of the chart widget are handled. Paint returns true so the widget does not paint
// itself over the chart. Resize returns false so the widget still sees it, after plotRect has been
// laid out for the new size and the transform and grid recomputed.
bool ChartPrivate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != widget)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        // Nothing worth drawing until the pending rescale.
        if (gridInvalid && refreshTimer.isActive())
            return false;
        QPainter painter(widget);
        paint(painter, static_cast<QPaintEvent *>(event)->rect());
        return true;
    }
    case QEvent::Resize:
        layout(QRect(QPoint(0, 0), static_cast<QResizeEvent *>(event)->size()));
        updateTransformAndGrid();
        return false;
    case QEvent::MouseButtonPress:
        return mousePressEvent(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return mouseMoveEvent(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return mouseReleaseEvent(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonDblClick:
        return mouseDoubleClickEvent(static_cast<QMouseEvent *>(event));
    case QEvent::KeyPress:
        return keyPressEvent(static_cast<QKeyEvent *>(event));
    case QEvent::Wheel:
        return wheelEvent(static_cast<QWheelEvent *>(event));
    default:
        return QObject::eventFilter(watched, event);
    }
}

// Reached only for left presses outside plotRect. Looping over a copy keeps the loop valid if
// vlines changes during the calls. Returning false lets the widget see the press too.
bool ChartPrivate::pressMarkers(QMouseEvent *event)
{
    // The first marker whose caption is hit keeps the press; every other
    // selected marker is deselected.
    const QList<VLine *> lines = vlines;
    VLine *pressed = nullptr;
    for (VLine *line : lines) {
        if (!pressed) {
            line->processMousePress(event, inverseTransform);
            if (line->mousePressed()) {
                pressed = line;
                continue;
            }
        }
        if (line->selected())
            line->setSelected(false);
    }
    return false;
}

// While an error is shown or the grid is invalid, presses pass through untouched. A Shift band
// starts one pixel wide and as tall as the plot, so only its right edge follows the pointer.
// Presses with other buttons start nothing, but like left and middle presses inside the plot they
// emit mousePress and are consumed.
bool ChartPrivate::mousePressEvent(QMouseEvent *event)
{
    if (!error.isEmpty() || gridInvalid)
        return false;
    if (!plotRect.contains(event->pos()) && event->button() == Qt::LeftButton)
        return pressMarkers(event);

    if (event->button() == Qt::LeftButton) {
        selecting = true;
        xOnlySelection = shiftHeld();
        selectionRect = xOnlySelection ? QRect(event->pos().x(), plotRect.top(), 1, plotRect.height())
                                       : QRect(event->pos(), QSize(1, 1));
        widget->update(selectionRect);
        widget->setCursor(Qt::CrossCursor);
    } else if (event->button() == Qt::MiddleButton) {
        panning = true;
        panStart = event->localPos();
        widget->setCursor(Qt::ClosedHandCursor);
    }
    Q_EMIT mousePress(event->button(), event->pos(), inverseTransform.map(event->localPos()));
    return true;
}

// Any moving marker triggers one full repaint. For a rubber band, both the old and the new band
// area are repainted, so the old outline is erased. Panning shifts worldRect by the data distance
// moved since the last event: dragging from data x 10 to 12 moves the range by -2, so the data
// follow the pointer. Leaving the plot ends the pan.
bool ChartPrivate::mouseMoveEvent(QMouseEvent *event)
{
    if (!error.isEmpty() || gridInvalid)
        return false;
    if (!vlines.isEmpty()) {
        const QPointF dataPos = inverseTransform.map(event->localPos());
        const QList<VLine *> lines = vlines;
        bool repainted = false;
        for (VLine *line : lines) {
            line->processMouseMove(dataPos, minGridStepX, visibleWorldRect, transform);
            if (!repainted && line->mouseMoving()) {
                widget->update();
                repainted = true;
            }
        }
    }
    if (selecting) {
        widget->update(selectionRect.normalized());
        if (xOnlySelection)
            selectionRect.setRight(event->pos().x());
        else
            selectionRect.setBottomRight(event->pos());
        widget->update(selectionRect.normalized());
    }
    if (panning) {
        if (!plotRect.contains(event->pos())) {
            panning = false;
            widget->unsetCursor();
            return false;
        }
        // Once panned, the range no longer follows data changes.
        autoScale = false;
        worldRect.translate(inverseTransform.map(panStart) - inverseTransform.map(event->localPos()));
        updateTransformAndGrid();
        widget->update();
        panStart = event->localPos();
    }
    return true;
}

// selectionRect is kept, so the caller can still read the finished band.
void ChartPrivate::endSelection()
{
    selecting = false;
    xOnlySelection = false;
    widget->update(selectionRect.normalized());
    widget->unsetCursor();
}

// The axes get the new range before layout() reads their label sizes. autoScale is turned off so
// that later data changes do not undo the zoom.
void ChartPrivate::zoomTo(const QRectF &range)
{
    worldRect = range;
    giveAxesRanges();
    layout();
    updateTransformAndGrid();
    widget->update();
    autoScale = false;
}

// Every marker gets the release, whatever the button. Only a band whose right edge lies left of
// its left edge and whose bottom lies above its top counts as the return gesture. An x-only band
// never qualifies, since its top stays above its bottom. Bands under 5 pixels in either direction
// are dropped; for an x-only band only the width can fall short. Mapping the normalized band
// through the inverse transform gives the data range to zoom to.
bool ChartPrivate::mouseReleaseEvent(QMouseEvent *event)
{
    if (!error.isEmpty() || gridInvalid)
        return false;
    const QList<VLine *> lines = vlines;
    for (VLine *line : lines)
        line->processMouseRelease();

    if (selecting && event->button() == Qt::LeftButton) {
        endSelection();
        if (selectionRect.left() > selectionRect.right() && selectionRect.top() > selectionRect.bottom()) {
            // Drawn up and to the left: back to automatic scaling.
            autoScale = true;
            if (refreshTimeout > 0) {
                if (!refreshTimer.isActive())
                    refreshTimer.start(refreshTimeout);
            } else {
                on_refresh_timer_timeout();
            }
            layout();
            updateTransformAndGrid();
            return false;
        }
        const QRect band = selectionRect.normalized();
        if (band.width() < minSelectionSize || band.height() < minSelectionSize)
            return false;
        zoomTo(inverseTransform.mapRect(QRectF(band)));
    }
    if (panning && event->button() == Qt::MiddleButton) {
        panning = false;
        widget->unsetCursor();
    }
    return true;
}

// Unlike the other handlers, this emits even while an error is shown, and it returns false so the
// widget still gets the event.
bool ChartPrivate::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_EMIT mouseButtonDblClick(event->button(), event->pos(), inverseTransform.map(event->localPos()));
    return false;
}

// Escape drops the rubber band without zooming.
bool ChartPrivate::keyPressEvent(QKeyEvent *event)
{
    if (!error.isEmpty() || gridInvalid)
        return false;
    if (event->key() != Qt::Key_Escape || !selecting)
        return false;
    endSelection();
    return true;
}

// The vertical wheel delta decides the direction; the horizontal delta is used only when the
// vertical one is zero. A zero or positive delta zooms out. Shift takes precedence when both Shift
// and Control are held. The grid's validity is not checked here.
bool ChartPrivate::wheelEvent(QWheelEvent *event)
{
    if (!error.isEmpty())
        return false;
    const QPoint delta = event->angleDelta();
    const double factor = (delta.y() != 0 ? delta.y() : delta.x()) >= 0 ? wheelZoomOut : wheelZoomIn;
    double fx = factor;
    double fy = factor;
    if (shiftHeld())
        fy = 1;
    else if (controlHeld())
        fx = 1;
    zoomTo(scaledAboutCentre(worldRect, fx, fy));
    return true;
}

} // namespace plotbox
