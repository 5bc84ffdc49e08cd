/*
 * Turns a controller's connection, mode and phase into a key, colour and operator text. The checks
 * run in a fixed order: being off line hides the mode, and a special mode hides the phase. The two
 * text helpers build rich text on top of that look.
 */
#include "SignalLook.h"

#include "TrafficLight.h"

#include <QCoreApplication>

namespace {

QColor phaseColour(uint phase)
{
    static const QColor colours[] = { QColor(0x2e, 0x9d, 0x4a), QColor(0x2b, 0x6c, 0xc4), QColor(0xe0, 0x7b, 0x1a),
                                      QColor(0x8e, 0x44, 0xad), QColor(0x17, 0xa2, 0xa8), QColor(0xc0, 0x39, 0x2b) };
    // Phases count from 1 and wrap every six colours, so phase 1 and phase 7 share the first
    // colour. Phase 0 never reaches here, because of() returns the unknown look first.
    return colours[(phase - 1) % (sizeof colours / sizeof colours[0])];
}

QString tr(const char *text)
{
    return QCoreApplication::translate("SignalLook", text);
}

} // namespace

SignalLook SignalLook::of(const TrafficLight &light)
{
    if (!light.isConnected())
        return { QStringLiteral("off"), QColor(0x90, 0x90, 0x90), tr("off line") };
    if (light.mode() == TrafficLight::YellowFlashingMode)
        return { QStringLiteral("YF"), QColor(0xf1, 0xd4, 0x16), tr("yellow flashing") };
    if (light.mode() == TrafficLight::LightsOffMode)
        return { QStringLiteral("OS"), QColor(0x40, 0x40, 0x40), tr("lights off") };
    if (light.currentPhase() == 0)
        return { QStringLiteral("?"), QColor(0xc8, 0xc8, 0xc8), tr("phase unknown") };
    return { QString::number(light.currentPhase()), phaseColour(light.currentPhase()),
             tr("phase %1").arg(light.currentPhase()) };
}

QString SignalLook::stateText(const TrafficLight &light)
{
    const QString source = light.controlSource() == 0 ? tr("local control") : tr("server control");
    return tr("%1, %2 s<br>program %3, %4")
        .arg(of(light).text)
        .arg(light.phaseLength())
        .arg(light.currentProgram())
        .arg(source);
}

QString SignalLook::toolTip(const TrafficLight &light, const QString &name)
{
    // The name is escaped because the tool tip is rich text.
    return tr("<b>%1</b> (controller %2)<br>%3").arg(name.toHtmlEscaped()).arg(light.id()).arg(stateText(light));
}
