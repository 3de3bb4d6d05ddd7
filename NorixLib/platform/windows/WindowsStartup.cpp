// The "Windows.cpp" start-up item. There is no graphics subsystem to start
// here: the item only records that the window services are up.
#include <atomic>

#include "NorixLib/common/StartupTable.h"
#include "NorixLib/platform/windows/WindowsStartup.h"

namespace Norix::WinApi {
namespace {

std::atomic<bool> g_started{false};

void startWindows() { g_started = true; }
void stopWindows() { g_started = false; }

} // namespace

bool areWindowServicesStarted() { return g_started; }

} // namespace Norix::WinApi

NORIX_STARTUP_PROVISION(Windows, &Norix::WinApi::startWindows, &Norix::WinApi::stopWindows);
