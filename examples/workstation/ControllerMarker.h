#ifndef WORKSTATION_CONTROLLERMARKER_H
#define WORKSTATION_CONTROLLERMARKER_H

#include <QFont>
#include <QGraphicsItem>
#include <QString>

class TrafficLight;

// A controller on the map: a disc at its intersection in the colour of its
// signals, with the phase inside and beside it the intersection's name, or
// only the controller's id where names would crowd each other. The marker
// keeps its pixel size at every zoom.
class ControllerMarker : public QGraphicsItem
{
public:
    static constexpr qreal Radius = 11;

    ControllerMarker(const TrafficLight &light, const QString &name, const QPointF &lonLat);

    const TrafficLight &light() const { return m_light; }
    QString name() const { return m_name; }

    // Takes the controller's current state into the colour and the tool tip.
    void refresh();
    void setChosen(bool chosen);
    // Labels the marker with the intersection's name (true) or the controller's id.
    void setNameShown(bool shown);
    bool isChosen() const { return m_chosen; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QRectF labelRect() const;
    QString label() const;

    const TrafficLight &m_light;
    const QString m_name;
    QFont m_labelFont;
    bool m_chosen = false;
    bool m_nameShown = true;
};

#endif
