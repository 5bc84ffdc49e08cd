#ifndef WORKSTATION_CONTROLPANEL_H
#define WORKSTATION_CONTROLPANEL_H

#include <QGroupBox>

class QLabel;
class QPushButton;
class QSpinBox;
class TrafficLight;

// The operator's controls for the chosen controller: set a phase or a
// program, yellow flashing, lights off ("SET_OS") and local mode.
class ControlPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit ControlPanel(QWidget *parent = nullptr);

    // Shows and controls \a light, called \a name; null for none.
    void setLight(TrafficLight *light, const QString &name);
    // Takes the controller's current state into the panel.
    void refresh();

    // The same as the operator pressing "Set phase" with \a phase.
    void setPhase(int phase);

Q_SIGNALS:
    // The operator gave a command; \a text says which, for the log.
    void commandGiven(const QString &text);

private:
    QPushButton *addButton(const QString &text, void (ControlPanel::*action)());
    void applyPhase();
    void applyProgram();
    void yellowFlashing();
    void lightsOff();
    void localMode();
    void announce(const QString &command);

    TrafficLight *m_light = nullptr;
    QString m_name;
    QLabel *m_title = nullptr;
    QLabel *m_state = nullptr;
    QSpinBox *m_phase = nullptr;
    QSpinBox *m_program = nullptr;
    QList<QWidget *> m_controls;
};

#endif
