#include "PhaseChart.h"

#include "SignalLook.h"
#include "TrafficLight.h"

#include <plotbox/Axis.h>
#include <plotbox/ColorHBoxSeries.h>
#include <plotbox/VLine.h>

#include <QDateTime>

namespace {

// The chart shows this much of the past, and keeps a longer history for
// the time marker; older bands are dropped so that a long session does not
// grow without end.
constexpr double ShownSeconds = 180;
constexpr double KeptSeconds = 3600;
constexpr int ScrollIntervalMsec = 1000;

QString clockText(double secondsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(secondsSinceEpoch * 1000)).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

PhaseChart::PhaseChart(QWidget *parent)
    : plotbox::Chart(parent)
{
    setBgColor(QColor(0xf6, 0xf6, 0xf2));
    xAxis()->setDatetime(true);
    xAxis()->setDatetimeFormat(QStringLiteral("hh:mm:ss"));
    // Marker drags snap to whole seconds.
    setMinGridStepX(1);
    m_marker = new plotbox::VLine(now(), clockText(now()));
    m_marker->setColor(QColor(0xd0, 0x10, 0x10), false);
    addVLine(m_marker);
    connect(m_marker, &plotbox::VLine::moved, this, &PhaseChart::onMarkerMoved);
    connect(this, &plotbox::Chart::mouseButtonDblClick, this, &PhaseChart::onDoubleClick);
    connect(&m_scrollTimer, &QTimer::timeout, this, &PhaseChart::rebuild);
    m_scrollTimer.start(ScrollIntervalMsec);
}

double PhaseChart::now()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

void PhaseChart::addRow(const TrafficLight *light, const QString &name)
{
    m_rows.append({ light, name, {} });
    relabelRows();
    record(light);
}

PhaseChart::Row *PhaseChart::rowOf(const TrafficLight *light)
{
    for (Row &row : m_rows) {
        if (row.light == light)
            return &row;
    }
    return nullptr;
}

void PhaseChart::record(const TrafficLight *light)
{
    Row *row = rowOf(light);
    if (!row)
        return;
    const SignalLook look = SignalLook::of(*light);
    if (!row->bands.isEmpty() && row->bands.last().key == look.key)
        return;
    const double time = now();
    if (!row->bands.isEmpty())
        row->bands.last().end = time;
    row->bands.append({ time, 0, look.key, look.text, look.colour });
    while (row->bands.first().end > 0 && row->bands.first().end < time - KeptSeconds)
        row->bands.removeFirst();
    rebuild();
}

void PhaseChart::setChosen(const TrafficLight *light)
{
    m_chosen = light;
    relabelRows();
    emit selectedTimeChanged();
}

// Rows count from the top: the first controller is the highest row.
void PhaseChart::relabelRows()
{
    yAxis()->resetCustomLabels();
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows.at(i);
        const QString label = row.light == m_chosen ? QStringLiteral("\u25b6 ") + row.name : row.name;
        yAxis()->setCustomLabel(m_rows.size() - i, label);
    }
    update();
}

// The series is made anew from the recorded bands, clipped to the shown
// time, so that the open bands grow and the picture scrolls with the clock.
void PhaseChart::rebuild()
{
    const double end = now();
    const double start = end - ShownSeconds;
    auto series = new plotbox::ColorHBoxSeries;
    for (int i = 0; i < m_rows.size(); ++i) {
        for (const Band &band : m_rows.at(i).bands) {
            const double bandEnd = band.end > 0 ? band.end : end;
            if (bandEnd > start)
                series->addBar(qMax(band.start, start), bandEnd, m_rows.size() - i, band.colour);
        }
    }
    removeAllSeries();
    // A moment of history is needed before the time axis has a width.
    if (series->bound().width() < 1) {
        delete series;
        return;
    }
    addSeries(series);
}

void PhaseChart::onDoubleClick(Qt::MouseButton button, QPoint, QPointF point)
{
    if (button == Qt::LeftButton)
        selectTime(point.x());
}

void PhaseChart::selectTime(double secondsSinceEpoch)
{
    if (!m_marker->move(secondsSinceEpoch))
        onMarkerMoved(secondsSinceEpoch);
}

void PhaseChart::onMarkerMoved(double position)
{
    m_marker->setCaption(clockText(position));
    update();
    emit selectedTimeChanged();
}

double PhaseChart::selectedTime() const
{
    return m_marker->pos();
}

QString PhaseChart::selectedTimeText() const
{
    const double time = selectedTime();
    QString text = tr("Selected time %1").arg(clockText(time));
    for (const Row &row : m_rows) {
        if (row.light != m_chosen)
            continue;
        for (const Band &band : row.bands) {
            if (band.start <= time && (band.end <= 0 || time < band.end))
                text += tr(": %1 showed %2").arg(row.name, band.text);
        }
    }
    return text;
}
