/*
 * Builds a group box that drives one TrafficLight at a time. The constructor lays out a title, a
 * rich-text state label, phase and program spin boxes and five command buttons, and addButton
 * wires each button to a private slot. setLight swaps the light and calls refresh, which enables
 * the inputs only while a light is set and connected, then fills the title and state from it. Each
 * command slot does nothing without a light; otherwise it emits commandGiven with a log sentence
 * and calls the matching method on the light.
 */
#include "ControlPanel.h"

#include "SignalLook.h"
#include "TrafficLight.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The workstation does not know how many phases a controller has; the
// controller refuses a phase it lacks, and the log shows its answer.
constexpr int MaxPhase = 8;
// Upper bound of the program spin box, which like the phase box starts at 1.
constexpr int MaxProgram = 32;

} // namespace

ControlPanel::ControlPanel(QWidget *parent)
    : QGroupBox(tr("Controller"), parent)
    , m_title(new QLabel(tr("Click a controller on the map")))
    , m_state(new QLabel)
    , m_phase(new QSpinBox)
    , m_program(new QSpinBox)
{
    m_title->setStyleSheet(QStringLiteral("font-weight: bold"));
    m_state->setTextFormat(Qt::RichText);
    // Both boxes start at 1, so a phase or program of 0 can never be sent from the panel.
    m_phase->setRange(1, MaxPhase);
    m_program->setRange(1, MaxProgram);
    auto layout = new QGridLayout(this);
    layout->addWidget(m_title, 0, 0, 1, 2);
    layout->addWidget(m_state, 1, 0, 1, 2);
    layout->addWidget(m_phase, 2, 0);
    layout->addWidget(addButton(tr("Set phase"), &ControlPanel::applyPhase), 2, 1);
    layout->addWidget(m_program, 3, 0);
    layout->addWidget(addButton(tr("Set program"), &ControlPanel::applyProgram), 3, 1);
    layout->addWidget(addButton(tr("Yellow flashing"), &ControlPanel::yellowFlashing), 4, 0);
    layout->addWidget(addButton(tr("Lights off (SET_OS)"), &ControlPanel::lightsOff), 4, 1);
    layout->addWidget(addButton(tr("Local mode"), &ControlPanel::localMode), 5, 0);
    // The buttons were already appended by addButton; the spin boxes join them so refresh enables
    // every input at once, while the two labels stay readable.
    m_controls << m_phase << m_program;
    // With no light yet this disables every input and keeps the placeholder title.
    refresh();
}

QPushButton *ControlPanel::addButton(const QString &text, void (ControlPanel::*action)())
{
    auto button = new QPushButton(text);
    // The pointer to member lets one helper wire all five buttons, and the panel as receiver ends
    // the connection with it.
    connect(button, &QPushButton::clicked, this, action);
    m_controls.append(button);
    return button;
}

void ControlPanel::setLight(TrafficLight *light, const QString &name)
{
    m_light = light;
    m_name = name;
    refresh();
}

void ControlPanel::refresh()
{
    const bool usable = m_light && m_light->isConnected();
    for (QWidget *control : qAsConst(m_controls))
        control->setEnabled(usable);
    // After setLight with null the inputs are disabled, but the title and state keep the last
    // light's text.
    if (!m_light)
        return;
    m_title->setText(tr("%1 (controller %2)").arg(m_name).arg(m_light->id()));
    m_state->setText(SignalLook::stateText(*m_light));
}

void ControlPanel::setPhase(int phase)
{
    // QSpinBox clamps to its range, so setPhase(9) sends phase 8 and setPhase(0) sends phase 1.
    m_phase->setValue(phase);
    applyPhase();
}

void ControlPanel::applyPhase()
{
    if (!m_light)
        return;
    announce(tr("set phase %1").arg(m_phase->value()));
    m_light->setPhase(m_phase->value());
}

void ControlPanel::applyProgram()
{
    if (!m_light)
        return;
    announce(tr("set program %1").arg(m_program->value()));
    m_light->setProgram(m_program->value());
}

void ControlPanel::yellowFlashing()
{
    if (!m_light)
        return;
    announce(tr("yellow flashing"));
    m_light->setYF();
}

void ControlPanel::lightsOff()
{
    if (!m_light)
        return;
    announce(tr("lights off (SET_OS)"));
    m_light->setOS();
}

void ControlPanel::localMode()
{
    if (!m_light)
        return;
    announce(tr("local mode"));
    m_light->setLocal();
}

void ControlPanel::announce(const QString &command)
{
    // Only called after the null check on m_light; e.g. "Operator: set phase 3 on North Gate
    // (controller 7)".
    emit commandGiven(tr("Operator: %1 on %2 (controller %3)").arg(command, m_name).arg(m_light->id()));
}
