#ifndef TAVRIXLINK_DIAGNOSTICS_H
#define TAVRIXLINK_DIAGNOSTICS_H

#include <TavrixLink/tavrixlink_export.h>

namespace Tavrix {

/*!
    Turns the library's diagnostics on or off.

    While the switch is on, the library writes a warning through Qt's message
    logger for every dropped frame, undecodable parameter and similar trouble,
    each naming its source file (for example "..\TavrixLink\Zedo") and a line
    number. The switch is off when the library loads and nothing in the library
    turns it on: only the host does, typically from a debug option of its own.
    The switch is process-wide and may be flipped from any thread.
*/
TAVRIXLINK_EXPORT void setDiagnosticsEnabled(bool enabled);

/*!
    Returns whether the library's diagnostics are on. \sa setDiagnosticsEnabled()
*/
TAVRIXLINK_EXPORT bool diagnosticsEnabled();

} // namespace Tavrix

#endif
