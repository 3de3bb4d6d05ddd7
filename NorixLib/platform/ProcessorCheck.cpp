// Load-time processor check: the library is built for SSE 4.1 and refuses to
// run without it. The user is told once per process (a process environment
// variable stands in for the named event).

#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "NorixLib/common/Diagnostics.h"

namespace Norix::Detail {

bool hasSse41() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    return (ecx & bit_SSE4_1) != 0;
}

namespace {

__attribute__((constructor(101), target("no-sse4.1"))) void checkProcessorAtLoad() {
    if (hasSse41()) {
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Norix_FirstTimeInProcess%u", unsigned(getpid()));
    if (std::getenv(name) == nullptr) {
        setenv(name, "1", 1);
        showCriticalErrorMessage(u"Application error",
                                 u"Your processor doesn't support required features (SSE 4.1). Pellam Irrin "
                                 u"won't work on this PC. Contact our support for more info.");
    }
    _exit(EXIT_FAILURE);
}

} // namespace
} // namespace Norix::Detail
