/*
 * Draws a controller as a QGraphicsItem placed at its intersection's longitude and latitude but
 * sized in pixels, because ItemIgnoresTransformations keeps the view's zoom from scaling it. paint
 * asks SignalLook for the light's colour and key each time, so refresh only renews the tool tip
 * and schedules a repaint. A chosen marker gets a red ring and a higher z-value, and switching the
 * label between name and id changes the bounding rectangle.
 */
#include "ControllerMarker.h"

#include "SignalLook.h"
#include "TrafficLight.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Pixels between the disc's edge and the label.
constexpr qreal LabelGap = 4;
// How far the chosen ring reaches beyond the disc, in pixels.
constexpr qreal ChosenRing = 5;

} // namespace

ControllerMarker::ControllerMarker(const TrafficLight &light, const QString &name, const QPointF &lonLat)
    : m_light(light)
    , m_name(name)
    , m_labelFont(QStringLiteral("DejaVu Sans"))
{
    m_labelFont.setPixelSize(11);
    m_labelFont.setBold(true);
    setPos(lonLat);
    setFlag(ItemIgnoresTransformations);
    // Markers sit at z 10 and a chosen one at 11, so the chosen marker is drawn over neighbours it
    // overlaps.
    setZValue(10);
    refresh();
}

void ControllerMarker::refresh()
{
    setToolTip(SignalLook::toolTip(m_light, m_name));
    update();
}

void ControllerMarker::setChosen(bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    setZValue(chosen ? 11 : 10);
    update();
}

void ControllerMarker::setNameShown(bool shown)
{
    if (shown == m_nameShown)
        return;
    // The label's width changes boundingRect, so the scene must be told first; this also repaints
    // the old area.
    prepareGeometryChange();
    m_nameShown = shown;
}

QString ControllerMarker::label() const
{
    return m_nameShown ? m_name : QString::number(m_light.id());
}

QRectF ControllerMarker::labelRect() const
{
    const QFontMetricsF metrics(m_labelFont);
    // E.g. the label starts 11 + 4 = 15 px right of the centre, is centred on it vertically, and
    // is 4 px wider than the text to hold the halo.
    return QRectF(Radius + LabelGap, -metrics.height() / 2, metrics.horizontalAdvance(label()) + 4, metrics.height());
}

QRectF ControllerMarker::boundingRect() const
{
    // E.g. 11 + 5 + 1 = 17, a 34 px square that holds the ring and its pen.
    const qreal outer = Radius + ChosenRing + 1;
    return QRectF(-outer, -outer, 2 * outer, 2 * outer).united(labelRect());
}

void ControllerMarker::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const SignalLook look = SignalLook::of(m_light);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_chosen) {
        painter->setPen(QPen(QColor(0xd0, 0x10, 0x10), 3));
        painter->setBrush(Qt::NoBrush);
        // Radius 15 with a 3 px pen reaches 16.5 px, inside the 17 px bound.
        painter->drawEllipse(QPointF(0, 0), Radius + ChosenRing - 1, Radius + ChosenRing - 1);
    }
    painter->setPen(QPen(Qt::black, 1.5));
    painter->setBrush(look.colour);
    painter->drawEllipse(QPointF(0, 0), Radius, Radius);

    QFont keyFont = m_labelFont;
    // A key of two or more characters gets the smaller font to fit inside the disc.
    keyFont.setPixelSize(look.key.size() > 1 ? 9 : 12);
    painter->setFont(keyFont);
    // Dark text on light colours and white text on dark ones.
    painter->setPen(look.colour.lightness() > 150 ? Qt::black : Qt::white);
    painter->drawText(QRectF(-Radius, -Radius, 2 * Radius, 2 * Radius), Qt::AlignCenter, look.key);

    // The name with a white halo, readable on streets and blocks alike.
    const QRectF label = labelRect();
    QPainterPath text;
    // The baseline is the rectangle's top plus the ascent, 2 px in from its left edge.
    text.addText(label.left() + 2, QFontMetricsF(m_labelFont).ascent() + label.top(), m_labelFont, this->label());
    painter->strokePath(text, QPen(QColor(255, 255, 255, 230), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->fillPath(text, Qt::black);
}
