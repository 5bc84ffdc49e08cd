#ifndef WORKSTATION_TRAFFICLIGHT_H
#define WORKSTATION_TRAFFICLIGHT_H

#include <TavrixLink/LightObject.h>

// The workstation's controller proxy. LightObject copies the parameters of
// "GET_STAT" replies and of the controller's events into the Qt properties
// that the protocol dictionaries name, so declaring them is all it takes to
// follow the controller's state; stateChanged() tells when they changed.
class TrafficLight : public LightObject
{
    Q_OBJECT
    Q_PROPERTY(uint damageFlags MEMBER m_damageFlags)
    Q_PROPERTY(uint errorFlags MEMBER m_errorFlags)
    Q_PROPERTY(uint unitGoodFlags MEMBER m_unitGoodFlags)
    Q_PROPERTY(uint unitFlags MEMBER m_unitFlags)
    Q_PROPERTY(uint powerFlags MEMBER m_powerFlags)
    Q_PROPERTY(uint controlSource MEMBER m_controlSource)
    Q_PROPERTY(uint controlAlgorithm MEMBER m_controlAlgorithm)
    Q_PROPERTY(uint currentProgram MEMBER m_currentProgram)
    Q_PROPERTY(uint currentPhase MEMBER m_currentPhase)
    Q_PROPERTY(uint phaseLength MEMBER m_phaseLength)
    Q_PROPERTY(uint transitionFlag MEMBER m_transitionFlag)
    Q_PROPERTY(uint keyRegime MEMBER m_keyRegime)
    Q_PROPERTY(uint testModeFlag MEMBER m_testModeFlag)
    Q_PROPERTY(uint upsFlags MEMBER m_upsFlags)
    Q_PROPERTY(uint ecuLock MEMBER m_ecuLock)
    Q_PROPERTY(uint ecuStatus MEMBER m_ecuStatus)

public:
    // The controller's operating mode, the "keyRegime" parameter.
    enum Mode : uint { NormalMode = 0, YellowFlashingMode = 1, LightsOffMode = 2 };

    using LightObject::LightObject;

    uint currentPhase() const { return m_currentPhase; }
    uint phaseLength() const { return m_phaseLength; }
    uint currentProgram() const { return m_currentProgram; }
    uint controlSource() const { return m_controlSource; }
    uint mode() const { return m_keyRegime; }

private:
    uint m_damageFlags = 0;
    uint m_errorFlags = 0;
    uint m_unitGoodFlags = 0;
    uint m_unitFlags = 0;
    uint m_powerFlags = 0;
    uint m_controlSource = 0;
    uint m_controlAlgorithm = 0;
    uint m_currentProgram = 0;
    uint m_currentPhase = 0; // 0 until the first status reply or phase event
    uint m_phaseLength = 0;
    uint m_transitionFlag = 0;
    uint m_keyRegime = 0;
    uint m_testModeFlag = 0;
    uint m_upsFlags = 0;
    uint m_ecuLock = 0;
    uint m_ecuStatus = 0;
};

#endif
