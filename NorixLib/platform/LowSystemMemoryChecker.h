#pragma once
// Calls back, on a worker thread of its own, while the system is low on
// memory: once when memory becomes low, then once per period while it stays
// low. Memory is low when MemAvailable of /proc/meminfo falls below
// MemTotal / 128 (32 MiB per 4 GiB), at least 32 MiB.

#include <cstdint>
#include <memory>
#include <string>

#include "NorixLib/base/Export.h"

namespace Norix {

class NORIX_API LowSystemMemoryChecker {
public:
    using Callback = void (*)();

    explicit LowSystemMemoryChecker(int64_t periodMs = 101000);
    /// Reads the figures from another file, every pollMs (tests).
    LowSystemMemoryChecker(int64_t periodMs, std::string memInfoFile, int64_t pollMs);
    LowSystemMemoryChecker(const LowSystemMemoryChecker&) = delete;
    LowSystemMemoryChecker& operator=(const LowSystemMemoryChecker&) = delete;
    ~LowSystemMemoryChecker();

    /// Stops a running worker, then starts one for the callback (none for null).
    void start(const Callback& callback);
    /// Returns once the worker has ended.
    void stop();

    /// True when the figures of the file say memory is low.
    static bool isMemoryLow(const std::string& memInfoFile);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Norix
