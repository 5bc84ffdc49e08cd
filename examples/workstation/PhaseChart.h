#ifndef WORKSTATION_PHASECHART_H
#define WORKSTATION_PHASECHART_H

#include <plotbox/Chart.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QTimer>

namespace plotbox {
class VLine;
}
class TrafficLight;

// The phase history of every controller: one row per controller, one
// coloured band per phase (or mode), time on a date-time axis that scrolls
// with the clock. A marker line shows the selected time; the operator moves
// it with a double click into the chart or by dragging its caption.
class PhaseChart : public plotbox::Chart
{
    Q_OBJECT

public:
    explicit PhaseChart(QWidget *parent = nullptr);

    // Gives \a light a row labelled \a name and starts recording its bands.
    void addRow(const TrafficLight *light, const QString &name);
    // Takes the current look of \a light into its row.
    void record(const TrafficLight *light);
    // Marks the row of \a light as the chosen one.
    void setChosen(const TrafficLight *light);
    // Moves the time marker to \a secondsSinceEpoch.
    void selectTime(double secondsSinceEpoch);
    double selectedTime() const;
    // What the chosen controller showed at the selected time, for a status line.
    QString selectedTimeText() const;

Q_SIGNALS:
    void selectedTimeChanged();

private:
    struct Band
    {
        double start = 0;
        double end = 0; // the band still open runs until now
        QString key;
        QString text;
        QColor colour;
    };
    struct Row
    {
        const TrafficLight *light = nullptr;
        QString name;
        QList<Band> bands;
    };

    void rebuild();
    void relabelRows();
    void onDoubleClick(Qt::MouseButton button, QPoint pixel, QPointF point);
    void onMarkerMoved(double position);
    Row *rowOf(const TrafficLight *light);
    static double now();

    QList<Row> m_rows;
    const TrafficLight *m_chosen = nullptr;
    plotbox::VLine *m_marker = nullptr;
    QTimer m_scrollTimer;
};

#endif
