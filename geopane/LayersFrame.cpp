/*
 * Paints a frame as one white outline: a rounded panel with a small pointer bulging from its right
 * edge. The constructor reserves a right contents margin for the pointer, so that child widgets
 * stay inside the panel.
 */
#include "LayersFrame_p.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Room on the right for the pointer towards the layers button.
constexpr int PointerMargin = 11;
constexpr int PointerOffset = 10;
constexpr int PointerSize = 20;

} // namespace

LayersFrame::LayersFrame(QWidget *parent)
    : QFrame(parent)
{
    setContentsMargins(0, 0, PointerMargin, 0);
}

void LayersFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    // The panel is inset by 1 px on three sides and by the pointer margin on the right. Its corner
    // radius is 20 percent of its shorter side, so a 200x100 panel gets a radius of 20.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -PointerMargin, -1);
    const double radius = 0.2 * qMin(r.width(), r.height());
    QPainterPath panel;
    panel.addRoundedRect(r, radius, radius);
    QPainterPath pointer;
    // Two quarter arcs, starting PointerOffset below the top of the panel, form the pointer.
    // Uniting the paths draws the panel and the pointer with no seam between them.
    pointer.moveTo(r.right(), r.top() + PointerOffset);
    pointer.arcTo(QRectF(r.right(), r.top() + PointerOffset, PointerSize, PointerSize), 180, 90);
    pointer.arcTo(QRectF(r.right(), r.top() + PointerOffset + PointerSize, PointerSize, PointerSize), 90, 90);
    pointer.closeSubpath();
    painter.drawPath(panel.united(pointer));
}
