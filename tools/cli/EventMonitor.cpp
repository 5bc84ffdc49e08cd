#include "EventMonitor.h"

#include "Printer.h"
#include "Protocols.h"
#include "Record.h"

#include <TavrixLink/Connection.h>
#include <TavrixLink/LightObject.h>
#include <TavrixLink/Notification.h>

namespace TavrixCli {

EventMonitor::EventMonitor(
    Tavrix::Connection &connection, const ClientOptions &options, const Printer &printer, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_options(options)
    , m_printer(printer)
{
    connect(&m_connection, qOverload<const Tavrix::Command::Message &>(&Tavrix::Connection::message), this,
        &EventMonitor::onMessage);
}

void EventMonitor::startPrinting()
{
    m_printing = true;
}

void EventMonitor::onMessage(const Tavrix::Command::Message &message)
{
    const int protocol = int(message.protocol);
    switch (message.id) {
    case MessageId::Event:
        printEvent(message);
        break;
    case MessageId::DeviceAdded:
        addDevice(protocol, message.remoteId);
        break;
    case MessageId::DeviceRemoved:
        removeDevice(protocol, message.remoteId);
        break;
    default:
        break;
    }
}

// With -d only that device's events count; without, every device's.
bool EventMonitor::isWatched(int protocol, uint device) const
{
    if (!m_printing)
        return false;
    return !m_options.hasDevice || (device == m_options.device && protocol == m_options.protocol);
}

void EventMonitor::printEvent(const Tavrix::Command::Message &message)
{
    if (!isWatched(int(message.protocol), message.remoteId) || !message.data.canConvert<QByteArray>())
        return;
    const Notification notification(message.data.toByteArray(), int(message.protocol), int(message.remoteId));
    m_printer.print(Record::event(notification, message.remoteId));
}

void EventMonitor::addDevice(int protocol, uint device)
{
    QList<uint> &devices = m_devices[protocol];
    if (devices.contains(device))
        return;
    devices.append(device);
    if (m_options.watch && !m_options.hasDevice && protocol == Protocols::Tavrix)
        subscribe(device);
    if (isWatched(protocol, device))
        m_printer.print(Record::deviceChange(protocol, device, true));
}

void EventMonitor::removeDevice(int protocol, uint device)
{
    if (!m_devices[protocol].removeOne(device))
        return;
    if (isWatched(protocol, device))
        m_printer.print(Record::deviceChange(protocol, device, false));
}

// A controller reports events only to a host that set its event mask, which
// its proxy does on going on line. The proxy sees this device-added message
// too late (it connects during the emission), so it is put on line here.
void EventMonitor::subscribe(uint device)
{
    if (m_subscribed.contains(device))
        return;
    m_subscribed.insert(device);
    auto *light = new LightObject(device, &m_connection, this);
    light->setEventMask(Protocols::AllEvents);
    light->setConnected(true);
}

} // namespace TavrixCli
