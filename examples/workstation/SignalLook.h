#ifndef WORKSTATION_SIGNALLOOK_H
#define WORKSTATION_SIGNALLOOK_H

#include <QColor>
#include <QString>

class TrafficLight;

// How the workstation shows what a controller's signals do: one colour per
// phase, yellow for yellow flashing, dark for lights off, grey while unknown.
// The map markers and the phase bands of the chart use the same look.
struct SignalLook
{
    QString key;       // equal keys look the same: "1", "YF", "OS", "?"
    QColor colour;
    QString text;      // for the operator: "phase 1", "yellow flashing", ...

    static SignalLook of(const TrafficLight &light);
    // Phase, program and control source, as rich text.
    static QString stateText(const TrafficLight &light);
    // A tool tip text with the controller's name, phase and state.
    static QString toolTip(const TrafficLight &light, const QString &name);
};

#endif
