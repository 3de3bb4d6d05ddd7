#pragma once
// The effective processor clock. CpuSpeedSampler reads three counters at
// least one second apart; CpuSpeedMonitor samples it periodically on the
// timed-callback thread and keeps the running average.
//
// The counters come from cpufreq (/sys/devices/system/cpu/cpu*/cpufreq),
// averaged over the processors, or from the "cpu MHz" lines of /proc/cpuinfo
// where cpufreq is absent (virtual machines, containers):
//   "% of Maximum Frequency" P = 100 x nominal / maximum (100 without cpufreq)
//   "Processor Frequency"    F = nominal MHz (base_frequency, else the maximum;
//                                the mean "cpu MHz" without cpufreq)
//   "% Processor Performance" Q = 100 x current / maximum (100 without cpufreq)
// so that F / P x Q is the current clock in MHz. A counter that cannot be
// read is 0 and records the errno value as its status.

#include <cstdint>
#include <memory>
#include <string>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API CpuSpeedSampler {
public:
    /// Where the counters are read, and the least time between two samples.
    struct Sources {
        std::string cpuFolder = "/sys/devices/system/cpu";
        std::string cpuInfoFile = "/proc/cpuinfo";
        int64_t minimumIntervalMs = 1000;
    };

    CpuSpeedSampler();
    explicit CpuSpeedSampler(Sources sources);
    CpuSpeedSampler(const CpuSpeedSampler&) = delete;
    CpuSpeedSampler& operator=(const CpuSpeedSampler&) = delete;
    ~CpuSpeedSampler();

    /// Megahertz; "Called too soon, there was not 1s yet between two
    /// samples." within the interval of the last collection, "Collecting
    /// new frequency sample failed." when a counter is 0.
    Expected<double, String> getCurrent();
    /// The recorded reads of the three counters (at most 250 each).
    String getDebugInfo() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

class NORIX_API CpuSpeedMonitor {
public:
    /// Starts sampling: the first sample one period from now.
    explicit CpuSpeedMonitor(int64_t periodMs);
    CpuSpeedMonitor(int64_t periodMs, CpuSpeedSampler::Sources sources);
    CpuSpeedMonitor(const CpuSpeedMonitor&) = delete;
    CpuSpeedMonitor& operator=(const CpuSpeedMonitor&) = delete;
    ~CpuSpeedMonitor();

    void start();
    void stop();
    bool isStarted() const;
    /// Mean of the successful samples since construction; 0 before the first.
    double getCurrentAverage() const;
    String getDebugInfo() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Norix
