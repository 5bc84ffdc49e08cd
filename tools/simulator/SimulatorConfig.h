#ifndef TAVRIXSIM_SIMULATORCONFIG_H
#define TAVRIXSIM_SIMULATORCONFIG_H

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace TavrixSim {

// A user of the simulated server: the password is only used to derive the
// salt and verifier that the server keeps.
struct SimulatorUser
{
    QString name;
    QString password;
};

// What a simulated traffic-control server serves.
struct SimulatorConfig
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 9998; // 0 picks a free port
    QList<quint32> controllerIds { 1 };
    int phaseCount = 4;
    int phaseDurationMsec = 10000;
    // The allowed commands per protocol id; a protocol without a list allows everything.
    QHash<int, QStringList> allowedCommands;
    // With users, every client must log in before anything else.
    QList<SimulatorUser> users;
    QString groupId = QStringLiteral("2048");
};

} // namespace TavrixSim

#endif
