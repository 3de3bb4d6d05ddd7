#pragma once
// What the system says about itself, from /proc, /sys and uname.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

struct SystemInformation {
    String operatingSystem; ///< PRETTY_NAME of os-release, else the kernel name
    String kernelRelease;
    String hostName;
    String processorName;   ///< "model name" of /proc/cpuinfo; empty when absent
    int32_t logicalProcessors = 0;
    uint64_t totalMemoryBytes = 0;
    uint64_t availableMemoryBytes = 0;
};

NORIX_API SystemInformation getSystemInformation();

} // namespace Norix
