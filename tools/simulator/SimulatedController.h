#ifndef TAVRIXSIM_SIMULATEDCONTROLLER_H
#define TAVRIXSIM_SIMULATEDCONTROLLER_H

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QTimer>

namespace TavrixSim {

// One traffic light controller behind the simulated server. It runs through
// its phases on its own timer, obeys the control commands and reports its
// state and phase changes as events, as far as its event mask lets it.
class SimulatedController : public QObject
{
    Q_OBJECT

public:
    // Who drives the controller: its own plan, or the server.
    enum ControlSource : quint32 { LocalControl = 0, ServerControl = 1 };
    // The operating mode ("режим"): normal cycling, yellow flashing, lights off.
    enum Mode : quint32 { NormalMode = 0, YellowFlashingMode = 1, LightsOffMode = 2 };
    enum EventCode : quint32 { StateEvent = 0x0003, PhaseEvent = 0x0004 };
    static constexpr quint32 FixedTimeAlgorithm = 1;
    static constexpr quint32 ProgramCount = 32;

    SimulatedController(quint32 id, int phaseCount, int phaseDurationMsec, QObject *parent = nullptr);

    quint32 id() const { return m_id; }
    quint32 phase() const { return m_phase; }
    quint32 program() const { return m_program; }
    Mode mode() const { return m_mode; }
    ControlSource controlSource() const { return m_controlSource; }
    quint32 eventMask() const { return m_eventMask; }
    int phaseCount() const { return m_phaseCount; }

    // The 18 parameters of the status reply, in the order of the STAT record.
    QList<quint32> status() const;

    // Each returns false, changing nothing, for a parameter out of range.
    bool setPhase(quint32 phase);
    bool setProgram(quint32 program);
    void setYellowFlashing();
    void setLightsOff();
    void setLocal();
    void setEventMask(quint32 mask);

Q_SIGNALS:
    // An event body's parameters, for the events the mask lets through.
    void event(quint32 controllerId, quint32 code, const QList<quint32> &parameters);

private:
    void nextPhase();
    void changeState(ControlSource source, Mode mode, quint32 program);
    void enterPhase(quint32 phase);
    void report(quint32 code, const QList<quint32> &parameters);
    quint32 phaseLengthSeconds() const;
    quint32 secondsIn(const QDateTime &since) const;

    const quint32 m_id;
    const int m_phaseCount;
    const int m_phaseDurationMsec;
    quint32 m_phase = 1;
    quint32 m_program = 1;
    Mode m_mode = NormalMode;
    ControlSource m_controlSource = LocalControl;
    quint32 m_eventMask = 0;
    quint32 m_cycleCounter = 0;
    QDateTime m_phaseStart;
    QDateTime m_programStart;
    QTimer m_phaseTimer;
};

} // namespace TavrixSim

#endif
