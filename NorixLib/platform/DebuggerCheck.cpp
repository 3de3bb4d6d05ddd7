// Debugger check: a tracer is attached when TracerPid in /proc/self/status
// is not zero.

#include <cstdio>
#include <cstring>

#include "NorixLib/common/Environment.h"

namespace Norix {

bool isDebuggerAttached() noexcept {
    std::FILE* stream = std::fopen("/proc/self/status", "r");
    if (stream == nullptr) {
        return false;
    }
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            long pid = 0;
            attached = std::sscanf(line + 10, "%ld", &pid) == 1 && pid != 0;
            break;
        }
    }
    std::fclose(stream);
    return attached;
}

} // namespace Norix
