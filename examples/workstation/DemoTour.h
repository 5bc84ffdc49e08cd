#ifndef WORKSTATION_DEMOTOUR_H
#define WORKSTATION_DEMOTOUR_H

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QString>
#include <QTimer>

class ControlRoom;
class Notification;
class Response;
class TrafficLight;
class Workstation;

// A scripted tour of the workstation, for demos without an operator and for
// tests: it waits for the login and the controllers, chooses one, sets a
// phase, waits for the reply and the phase event, puts another controller
// into yellow flashing for the pictures, and when its time is up
// saves the map, the chart and the whole window as images and ends the
// program: exit status 0 when every step happened, 1 otherwise.
class DemoTour : public QObject
{
    Q_OBJECT

public:
    DemoTour(Workstation &window, ControlRoom &room, int seconds, const QDir &output, QObject *parent = nullptr);

    void start();

private:
    enum Step { WaitingForControllers, WaitingForReply, WaitingForEvent, Done };

    void checkControllers();
    void clickMarker();
    void setPhase();
    void onResponse(Response *response);
    void onNotification(Notification *notification);
    void completeWhenBothArrived();
    void flashAnotherController();
    void advance(Step next, const QString &what);
    void timeUp();
    void finish();
    bool save(const QString &fileName, bool (Workstation::*saver)(const QString &));
    QString stepText() const;

    Workstation &m_window;
    ControlRoom &m_room;
    const int m_seconds;
    const QDir m_output;
    Step m_step = WaitingForControllers;
    TrafficLight *m_light = nullptr;
    uint m_targetPhase = 0;
    bool m_replyReceived = false;
    bool m_eventReceived = false;
    QDateTime m_eventTime;
    bool m_timeUp = false;
    QTimer m_poll;
    QTimer m_grace;
};

#endif
