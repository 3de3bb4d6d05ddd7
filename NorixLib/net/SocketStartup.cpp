// The "Sockets" start-up item: the system's sockets need no start-up here
// (sends use MSG_NOSIGNAL, so no SIGPIPE handler is installed either).
#include "NorixLib/common/StartupTable.h"

namespace {
void startSockets() {}
} // namespace

NORIX_STARTUP_PROVISION(Sockets, &startSockets, nullptr);
