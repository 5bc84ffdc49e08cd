/*
 * Keeps the process-wide diagnostics switch in one relaxed atomic flag, off until the host turns
 * it on.
 */
#include "Diagnostics.h"

#include <atomic>

namespace Tavrix {

namespace {
std::atomic<bool> diagnosticsSwitch{false};
}

void setDiagnosticsEnabled(bool enabled)
{
    diagnosticsSwitch.store(enabled, std::memory_order_relaxed);
}

bool diagnosticsEnabled()
{
    return diagnosticsSwitch.load(std::memory_order_relaxed);
}

} // namespace Tavrix
