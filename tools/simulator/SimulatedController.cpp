#include "SimulatedController.h"

#include <QDateTime>

namespace TavrixSim {

SimulatedController::SimulatedController(quint32 id, int phaseCount, int phaseDurationMsec, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_phaseCount(qMax(1, phaseCount))
    , m_phaseDurationMsec(qMax(1, phaseDurationMsec))
    , m_phaseStart(QDateTime::currentDateTime())
    , m_programStart(m_phaseStart)
{
    connect(&m_phaseTimer, &QTimer::timeout, this, &SimulatedController::nextPhase);
    // Controllers in the field are not in step with each other: each one is
    // found part-way through its first phase, so that a large simulated
    // network spreads its phase changes over the phase time instead of
    // reporting them all in the same instant.
    m_phaseTimer.setTimerType(Qt::PreciseTimer);
    m_phaseTimer.start(int((quint64(id) * 7919u) % quint64(m_phaseDurationMsec)) + 1);
}

QList<quint32> SimulatedController::status() const
{
    return {
        0, // damage flags
        0, // error flags
        1, // units in order
        1, // units fitted
        0, // power flags
        m_controlSource,
        FixedTimeAlgorithm,
        m_program,
        secondsIn(m_programStart),
        m_phase,
        phaseLengthSeconds(),
        secondsIn(m_phaseStart),
        0, // transition counter
        m_mode,
        0, // test mode
        0, // synchronisation error
        0, // dynamic parameters loaded
        m_cycleCounter,
    };
}

bool SimulatedController::setPhase(quint32 phase)
{
    if (phase < 1 || phase > quint32(m_phaseCount))
        return false;
    // The server holds the phase until it gives the controller a program or
    // hands it back to local control.
    m_phaseTimer.stop();
    changeState(ServerControl, NormalMode, m_program);
    enterPhase(phase);
    return true;
}

bool SimulatedController::setProgram(quint32 program)
{
    if (program < 1 || program > ProgramCount)
        return false;
    if (program != m_program)
        m_programStart = QDateTime::currentDateTime();
    changeState(ServerControl, NormalMode, program);
    m_phaseTimer.start(m_phaseDurationMsec);
    return true;
}

void SimulatedController::setYellowFlashing()
{
    m_phaseTimer.stop();
    changeState(ServerControl, YellowFlashingMode, m_program);
}

void SimulatedController::setLightsOff()
{
    m_phaseTimer.stop();
    changeState(ServerControl, LightsOffMode, m_program);
}

void SimulatedController::setLocal()
{
    changeState(LocalControl, NormalMode, m_program);
    m_phaseTimer.start(m_phaseDurationMsec);
}

void SimulatedController::setEventMask(quint32 mask)
{
    m_eventMask = mask;
}

void SimulatedController::nextPhase()
{
    // The first phase may have been shorter. (Setting the interval restarts
    // the timer, so it is set only once, lest the phases drift.)
    if (m_phaseTimer.interval() != m_phaseDurationMsec)
        m_phaseTimer.setInterval(m_phaseDurationMsec);
    if (m_phase == quint32(m_phaseCount))
        ++m_cycleCounter;
    enterPhase(m_phase % quint32(m_phaseCount) + 1);
}

void SimulatedController::changeState(ControlSource source, Mode mode, quint32 program)
{
    if (source == m_controlSource && mode == m_mode && program == m_program)
        return;
    m_controlSource = source;
    m_mode = mode;
    m_program = program;
    report(StateEvent, { 0, m_controlSource, FixedTimeAlgorithm, m_program, m_mode });
}

void SimulatedController::enterPhase(quint32 phase)
{
    m_phaseStart = QDateTime::currentDateTime();
    if (phase == m_phase)
        return;
    m_phase = phase;
    report(PhaseEvent, { m_phase, phaseLengthSeconds(), 0, m_cycleCounter });
}

void SimulatedController::report(quint32 code, const QList<quint32> &parameters)
{
    if (code < 32 && (m_eventMask & (1u << code)))
        emit event(m_id, code, parameters);
}

quint32 SimulatedController::phaseLengthSeconds() const
{
    return quint32((m_phaseDurationMsec + 999) / 1000);
}

quint32 SimulatedController::secondsIn(const QDateTime &since) const
{
    return quint32(since.secsTo(QDateTime::currentDateTime()));
}

} // namespace TavrixSim
