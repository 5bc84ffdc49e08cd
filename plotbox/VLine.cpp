/*
 * Implements the chart's vertical marker: setters change the VLinePrivate state and ask the parent
 * widget to repaint, while the friend ChartPrivate calls updateGeometry() to turn the data
 * position into cached pixel lines, a bracket and a caption box, and then draw() to paint them. A
 * drag is a sequence of three calls. processMousePress() on the caption box starts a grab. Each
 * processMouseMove() snaps the position and recomputes the geometry. processMouseRelease() either
 * emits moved() or toggles the selection. The dirty flag tells the chart that geometry must be
 * recomputed, and geometryValid false, set when the position lies outside the visible range, makes
 * both draw() and a press on the caption do nothing.
 */
#include "VLine.h"

#include "VLine_p.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <cmath>

namespace plotbox {

namespace {

// The caption box before it grows to fit its text, and its place above the
// line's upper end.
constexpr int captionBoxWidth = 20;
constexpr int captionBoxHeight = 10;
constexpr int captionGap = 15;
constexpr int bracketHeight = 4;
// A width whose magnitude is at or below this counts as zero, so VLine(5, "a", 1e-13) is a plain
// line.
constexpr double bandThreshold = 1e-12;

} // namespace

// isBand is fixed here; setWidth() never changes it afterwards.
VLinePrivate::VLinePrivate(double pos, const QString &caption, double width)
    : pos(pos)
    , width(width)
    , caption(caption)
    , isBand(std::abs(width) > bandThreshold)
{
}

// Truncation goes toward zero on both sides: target 7.9 with step 2 gives trunc(3.95) * 2 = 6, and
// -7.9 gives -6. A NaN step also fails the test below and returns the target unchanged.
double VLinePrivate::snappedPosition(double target, double step) const
{
    // Without a positive step there is nothing to snap to: follow the pointer.
    if (!(step > 0))
        return target;
    // Truncation in floating point: a 32-bit integer would overflow for far
    // targets or tiny steps.
    return std::trunc(target / step) * step;
}

VLine::VLine(double pos, const QString &caption, double width, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<VLinePrivate>(pos, caption, width))
{
}

VLine::~VLine()
{
    Q_EMIT beforeDestroyed(this);
}

double VLine::pos() const
{
    return d->pos;
}

bool VLine::move(double x)
{
    // An equal position neither marks the marker dirty nor emits moved().
    if (qFuzzyCompare(d->pos, x))
        return false;
    d->pos = x;
    d->dirty = true;
    updateParent();
    Q_EMIT moved(d->pos);
    return true;
}

double VLine::width() const
{
    return d->width;
}

// Marks the geometry dirty so that the second line and the bracket are rebuilt at the next
// updateGeometry().
void VLine::setWidth(double width)
{
    if (qFuzzyCompare(d->width, width))
        return;
    d->width = width;
    d->dirty = true;
    updateParent();
}

QString VLine::caption() const
{
    return d->caption;
}

// The caption box is not resized here, and the flag is not set, so the old box stays until the
// chart next recomputes geometry.
void VLine::setCaption(const QString &caption)
{
    if (d->caption == caption)
        return;
    d->caption = caption;
    if (d->visible)
        updateParent();
}

QColor VLine::color(bool selected) const
{
    return d->colors[selected ? 1 : 0];
}

// Index 0 holds the unselected colour and 1 the selected one, as in draw().
void VLine::setColor(const QColor &color, bool selected)
{
    d->colors[selected ? 1 : 0] = color;
}

bool VLine::selected() const
{
    return d->selected;
}

void VLine::setSelected(bool selected)
{
    if (d->selected == selected)
        return;
    d->selected = selected;
    updateParent();
}

bool VLine::visible() const
{
    return d->visible;
}

void VLine::setVisible(bool visible)
{
    if (d->visible == visible)
        return;
    d->visible = visible;
    updateParent();
}

QRect VLine::rcLabel() const
{
    return d->rcLabel;
}

bool VLine::dirty() const
{
    return d->dirty;
}

bool VLine::mousePressed() const
{
    return d->mousePressed;
}

bool VLine::mouseMoving() const
{
    return d->mouseMoving;
}

void VLine::draw(QPainter &painter)
{
    // Uses only geometry cached by updateGeometry(); nothing is computed while painting.
    if (!d->visible || !d->geometryValid)
        return;
    painter.setPen(QPen(d->colors[d->selected ? 1 : 0]));
    painter.drawLine(d->line);
    if (d->isBand) {
        painter.drawLine(d->line2);
        painter.drawPolyline(d->bracket);
    }
    painter.drawText(d->rcLabel, Qt::AlignCenter, d->caption);
}

void VLine::updateGeometry(const QRectF &visibleWorldRect, const QTransform &transform)
{
    // Cleared first, so a marker outside the view also counts as up to date.
    d->dirty = false;
    // Strict bounds: a marker exactly on the left or right edge is not drawn and cannot be
    // grabbed.
    if (!(visibleWorldRect.left() < d->pos && d->pos < visibleWorldRect.right())) {
        d->geometryValid = false;
        return;
    }
    const QPointF a = transform.map(QPointF(d->pos, visibleWorldRect.top()));
    const QPointF b = transform.map(QPointF(d->pos, visibleWorldRect.bottom()));
    d->line = QLineF(a, b);
    // A 20x10 box centred on the line, 15 px above b: a.x 100 and b.y 50 give the box (90, 35, 20,
    // 10).
    QRect box(int(a.x() - captionBoxWidth / 2), int(b.y() - captionGap), captionBoxWidth, captionBoxHeight);
    if (d->isBand) {
        const QPointF e = transform.map(QPointF(d->pos + d->width, visibleWorldRect.top()));
        const QPointF f = transform.map(QPointF(d->pos + d->width, visibleWorldRect.bottom()));
        d->line2 = QLineF(e, f);
        d->bracket = QPolygonF({b, QPointF(b.x(), b.y() - bracketHeight), QPointF(f.x(), f.y() - bracketHeight), f});
        // Centres the caption between the two lines: b.x 100 and e.x 160 shift the box by 30 px.
        box.translate(int((e.x() - b.x()) / 2), 0);
    }
    // Without a parent widget rcLabel keeps its previous value.
    if (QWidget *widget = parentWidget()) {
        // An empty or short caption still leaves the whole box to grab.
        const QRect text = QFontMetrics(widget->font()).boundingRect(box, Qt::AlignCenter, d->caption);
        d->rcLabel = box.united(text);
    }
    d->geometryValid = true;
}

void VLine::processMousePress(QMouseEvent *event, const QTransform &inverseTransform)
{
    if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton)
        return;
    if (d->geometryValid && d->rcLabel.contains(event->pos())) {
        d->mousePressed = true;
        // The grab offset in data units keeps the marker from jumping to the pointer: pos 10 with
        // the pointer at 10.3 stores 0.3, and later moves subtract it.
        d->pressOffset = inverseTransform.map(QPointF(event->pos())).x() - d->pos;
    } else if (d->selected) {
        setSelected(false);
    }
}

void VLine::processMouseMove(const QPointF &dataPos, double step, const QRectF &visibleWorldRect,
                             const QTransform &transform)
{
    if (!d->mousePressed)
        return;
    const double target = dataPos.x() - d->pressOffset;
    // Moves no larger than one step are ignored, so the marker advances only after the pointer has
    // passed a step; NaN targets are ignored too.
    if (!(std::abs(target - d->pos) > step))
        return;
    // moved() is not emitted during the drag, only on release.
    d->pos = d->snappedPosition(target, step);
    d->mouseMoving = true;
    if (!d->selected)
        setSelected(true);
    // Recomputed directly rather than through the dirty flag, so the caption box follows the
    // pointer at once.
    updateGeometry(visibleWorldRect, transform);
}

void VLine::processMouseRelease()
{
    if (!d->mousePressed)
        return;
    d->mousePressed = false;
    if (d->mouseMoving) {
        Q_EMIT moved(d->pos);
    } else {
        // A press and release without a move toggles the selection, bypassing setSelected().
        d->selected = !d->selected;
        updateParent();
    }
    d->mouseMoving = false;
}

QWidget *VLine::parentWidget() const
{
    // Null when the parent is not a widget; then no repaint is requested and the caption box is
    // not measured.
    return qobject_cast<QWidget *>(parent());
}

void VLine::updateParent()
{
    if (QWidget *widget = parentWidget())
        widget->update();
}

} // namespace plotbox
