#ifndef TAVRIXCLI_EVENTMONITOR_H
#define TAVRIXCLI_EVENTMONITOR_H

#include "ClientOptions.h"

#include <TavrixLink/Message.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

namespace Tavrix {
class Connection;
}

namespace TavrixCli {

class Printer;

// Follows what the server reports on its own: the devices as they come and
// go, and, once printing is on, the events of the watched devices.
class EventMonitor : public QObject
{
    Q_OBJECT

public:
    EventMonitor(Tavrix::Connection &connection, const ClientOptions &options, const Printer &printer,
        QObject *parent = nullptr);

    // Starts printing events and device changes.
    void startPrinting();

    // The devices the server reported, per protocol id.
    const QMap<int, QList<uint>> &devices() const { return m_devices; }

private:
    void onMessage(const Tavrix::Command::Message &message);
    bool isWatched(int protocol, uint device) const;
    void printEvent(const Tavrix::Command::Message &message);
    void addDevice(int protocol, uint device);
    void removeDevice(int protocol, uint device);
    void subscribe(uint device);

    Tavrix::Connection &m_connection;
    const ClientOptions &m_options;
    const Printer &m_printer;
    QMap<int, QList<uint>> m_devices;
    QSet<uint> m_subscribed;
    bool m_printing = false;
};

} // namespace TavrixCli

#endif
