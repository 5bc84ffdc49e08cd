#include "DemoTour.h"

#include "ControlPanel.h"
#include "ControlRoom.h"
#include "PhaseChart.h"
#include "TrafficLight.h"
#include "Workstation.h"

#include <TavrixLink/Notification.h>
#include <TavrixLink/Response.h>
#include <geopane/TileView.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>

namespace {

constexpr int PollIntervalMsec = 200;
constexpr int MaxPauseMsec = 3000;
// After its time is up the tour still waits this long for a missing step.
constexpr int GraceMsec = 30000;
// The controller the tour works on: the middle one of the city's list.
constexpr int ChosenIndexDivisor = 2;
// The phases of the simulated controllers.
constexpr uint PhaseCount = 4;
// The controller's own status code for a command carried out (">O.K."); 0 means the same.
constexpr int ControllerDone = 0x1200;

} // namespace

DemoTour::DemoTour(Workstation &window, ControlRoom &room, int seconds, const QDir &output, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_room(room)
    , m_seconds(seconds)
    , m_output(output)
{
    m_poll.setInterval(PollIntervalMsec);
    connect(&m_poll, &QTimer::timeout, this, &DemoTour::checkControllers);
    m_grace.setSingleShot(true);
    m_grace.setInterval(GraceMsec);
    connect(&m_grace, &QTimer::timeout, this, &DemoTour::finish);
}

void DemoTour::start()
{
    m_window.log(tr("Tour: %1 s, images go to %2").arg(m_seconds).arg(QDir::toNativeSeparators(m_output.absolutePath())));
    m_poll.start();
    QTimer::singleShot(m_seconds * 1000, this, &DemoTour::timeUp);
}

// Every controller on line with a known phase: the workstation is ready to be shown.
void DemoTour::checkControllers()
{
    const QList<TrafficLight *> &lights = m_room.lights();
    if (!m_room.isLoggedIn() || lights.isEmpty())
        return;
    for (const TrafficLight *light : lights) {
        if (!light->isConnected() || light->currentPhase() == 0)
            return;
    }
    m_poll.stop();
    m_light = lights.at(lights.size() / ChosenIndexDivisor);
    connect(m_light, &LightObject::responseFinished, this, &DemoTour::onResponse);
    connect(m_light, &LightObject::notification, this, &DemoTour::onNotification);
    clickMarker();
    // A pause, so that the chart shows some history before the change: a
    // quarter of the tour, at most a few seconds.
    QTimer::singleShot(qMin(MaxPauseMsec, m_seconds * 1000 / 4), this, &DemoTour::setPhase);
}

// Chooses the controller the way the operator does, by a click on its
// marker; directly if the marker is out of sight.
void DemoTour::clickMarker()
{
    QPoint pixel;
    if (m_window.markerPixel(m_light, &pixel)) {
        QWidget *viewport = m_window.mapView()->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, pixel, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
        QCoreApplication::sendEvent(viewport, &release);
    }
    if (m_window.chosen() != m_light) {
        m_window.log(tr("Tour: the marker of controller %1 took no click").arg(m_light->id()));
        m_window.choose(m_light);
    }
}

void DemoTour::setPhase()
{
    // Two phases on: neither the current phase nor the one the controller is about to enter.
    m_targetPhase = (m_light->currentPhase() + 1) % PhaseCount + 1;
    advance(WaitingForReply, tr("setting phase %1 on controller %2").arg(m_targetPhase).arg(m_light->id()));
    m_window.controlPanel()->setPhase(int(m_targetPhase));
}

void DemoTour::onResponse(Response *response)
{
    if (m_step != WaitingForReply || ControlRoom::commandKeyword(response) != QLatin1String("SET_PHASE"))
        return;
    if (response->error() != 0 && response->error() != ControllerDone) {
        m_window.log(tr("Tour: the controller refused the phase: %1").arg(response->errorString(true)));
        return;
    }
    m_replyReceived = true;
    advance(WaitingForEvent, tr("reply received"));
    completeWhenBothArrived();
}

void DemoTour::onNotification(Notification *notification)
{
    if (m_step == Done || m_targetPhase == 0 || notification->id() != ControlRoom::PhaseEventCode)
        return;
    const QVariantList parameters = notification->data().toList();
    if (parameters.isEmpty() || parameters.first().toUInt() != m_targetPhase)
        return;
    // The chart places its bands by the time events arrive, so the marker goes there too.
    m_eventTime = QDateTime::currentDateTime();
    m_eventReceived = true;
    m_window.log(tr("Tour: phase event received"));
    completeWhenBothArrived();
}

// The event may overtake the reply on a busy server; the tour needs both.
void DemoTour::completeWhenBothArrived()
{
    if (!m_replyReceived || !m_eventReceived)
        return;
    m_window.phaseChart()->selectTime(m_eventTime.toMSecsSinceEpoch() / 1000.0);
    advance(Done, tr("phase %1 set and reported").arg(m_targetPhase));
    flashAnotherController();
    if (m_timeUp)
        finish();
}

// For the pictures: a yellow band and marker beside the phases.
void DemoTour::flashAnotherController()
{
    TrafficLight *other = m_room.lights().constFirst();
    if (other == m_light)
        return;
    m_window.log(tr("Tour: yellow flashing on controller %1").arg(other->id()));
    other->setYF();
}

void DemoTour::advance(Step next, const QString &what)
{
    m_step = next;
    m_window.log(tr("Tour: %1").arg(what));
}

void DemoTour::timeUp()
{
    m_timeUp = true;
    if (m_step == Done) {
        finish();
        return;
    }
    m_window.log(tr("Tour: time is up while %1; waiting up to %2 s more").arg(stepText()).arg(GraceMsec / 1000));
    m_grace.start();
}

void DemoTour::finish()
{
    m_grace.stop();
    m_poll.stop();
    m_output.mkpath(QStringLiteral("."));
    const bool saved = save(QStringLiteral("demo-map.png"), &Workstation::saveMapImage)
                       & save(QStringLiteral("demo-chart.png"), &Workstation::saveChartImage)
                       & save(QStringLiteral("demo-window.png"), &Workstation::saveWindowImage);
    const bool complete = m_step == Done;
    if (!complete)
        m_window.log(tr("Tour: incomplete, still %1").arg(stepText()));
    m_window.log(complete && saved ? tr("Tour: finished") : tr("Tour: FAILED"));
    QCoreApplication::exit(complete && saved ? 0 : 1);
}

bool DemoTour::save(const QString &fileName, bool (Workstation::*saver)(const QString &))
{
    const QString path = m_output.absoluteFilePath(fileName);
    const bool ok = (m_window.*saver)(path);
    m_window.log(ok ? tr("Wrote %1").arg(QDir::toNativeSeparators(path)) : tr("Could not write %1").arg(path));
    return ok;
}

QString DemoTour::stepText() const
{
    switch (m_step) {
    case WaitingForControllers: return tr("waiting for the login and the controllers");
    case WaitingForReply: return tr("waiting for the reply");
    case WaitingForEvent: return tr("waiting for the phase event");
    case Done: return tr("done");
    }
    return QString();
}
