#ifndef TAVRIXLINK_DIAGNOSTICS_P_H
#define TAVRIXLINK_DIAGNOSTICS_P_H

#include <TavrixLink/Diagnostics.h>

#include <QDebug>

namespace Tavrix {

/*
    Writes one diagnostic warning when the switch is on. The items are streamed
    after the source and line in the form the operators' logs have always shown:
    `..\TavrixLink\Zedo ( 133 ):Invalid packet start char`.
*/
template<typename... Items>
void diagnostic(const char *source, int line, const Items &...items)
{
    if (!diagnosticsEnabled())
        return;
    QDebug stream = qWarning();
    stream << source << "(" << line;
    (stream << ... << items);
}

} // namespace Tavrix

#endif
