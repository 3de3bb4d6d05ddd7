/*
 * Answers questions about the running process from procfs, libc and signals. The memory figures
 * and the tracer check scan text files under /proc line by line and stop at the wanted key, while
 * the stack capture goes through backtrace. A failed query comes back as an empty value, an empty
 * string or false.
 */
#include "NorixLib/base/platform/ProcessPlatform.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <new>
#include <memory>
#include <cstdio>
#include <cstring>

namespace Norix::Platform {
namespace {

/// Value in bytes of a "Key:   123 kB" line of a /proc file; empty when absent.
std::optional<uint64_t> readProcValue(const char* file, const char* key) noexcept {
    std::FILE* stream = std::fopen(file, "r");
    if (stream == nullptr) {
        return std::nullopt;
    }
    const size_t keyLength = std::strlen(key);
    char line[256];
    std::optional<uint64_t> value;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        // The colon test keeps a longer key with the same beginning from matching. Reading
        // line[keyLength] stays in bounds, because a full match means the line holds at least
        // keyLength characters.
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            unsigned long long kilobytes = 0;
            if (std::sscanf(line + keyLength + 1, "%llu", &kilobytes) == 1) {
                // The kernel's kB here means 1024 bytes, so 123 becomes 125952.
                value = uint64_t(kilobytes) * 1024;
            }
            break;
        }
    }
    std::fclose(stream);
    return value;
}

} // namespace

uint32_t currentProcessId() noexcept {
    static const uint32_t pid = static_cast<uint32_t>(getpid());
    return pid;
}

bool isTracerAttached() noexcept {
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

void breakIntoDebugger() noexcept {
    // With no debugger attached, the default action of SIGTRAP ends the process.
    raise(SIGTRAP);
}

std::string operatingSystemDescription() {
    utsname name{};
    if (uname(&name) != 0) {
        return std::string();
    }
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

// Inlining would remove this function's own frame, and the loop below would then drop the caller's
// instead.
__attribute__((noinline)) int32_t captureStackTrace(void** frames, int32_t capacity) noexcept {
    // One more than asked for: this function's own frame is dropped.
    constexpr int32_t kOnStack = 256;
    // A negative capacity becomes 0, and the upper bound keeps capacity + 1 from overflowing.
    capacity = std::clamp(capacity, int32_t(0), INT32_MAX - 1);
    void* local[kOnStack + 1];
    std::unique_ptr<void*[]> large;
    void** captured = local;
    if (capacity > kOnStack) {
        large.reset(new (std::nothrow) void*[size_t(capacity) + 1]);
        if (large) {
            captured = large.get();
        } else {
            // Without the heap block the trace is cut to the 256 frames the stack array can hold.
            capacity = kOnStack;
        }
    }
    const int count = backtrace(captured, capacity + 1);
    int32_t filled = 0;
    for (int i = 1; i < count; ++i) {
        frames[filled++] = captured[i];
    }
    return filled;
}

MemoryFigures memoryFigures() noexcept {
    MemoryFigures figures;
    figures.processResident = readProcValue("/proc/self/status", "VmRSS");
    figures.processPeak = readProcValue("/proc/self/status", "VmHWM");
    figures.systemTotal = readProcValue("/proc/meminfo", "MemTotal");
    figures.systemAvailable = readProcValue("/proc/meminfo", "MemAvailable");
    figures.processAnonymous = readProcValue("/proc/self/status", "RssAnon");
    figures.processSwapped = readProcValue("/proc/self/status", "VmSwap");
    figures.swapTotal = readProcValue("/proc/meminfo", "SwapTotal");
    figures.swapFree = readProcValue("/proc/meminfo", "SwapFree");
    return figures;
}

} // namespace Norix::Platform
