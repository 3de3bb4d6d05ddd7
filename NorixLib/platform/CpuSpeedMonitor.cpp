/*
 * Works out the processor clock in megahertz from cpufreq files or /proc/cpuinfo and averages it
 * over time. getCurrent has collect fill three readings once the minimum interval has passed,
 * records them in the counters and combines them. CpuSpeedMonitor calls it from a repeated
 * callback on the timer thread and adds successful results to a sum and a count. Sampler and
 * monitor have a mutex each, the first for the timer and counters, the second for the sum and
 * count.
 */
#include "NorixLib/platform/CpuSpeedMonitor.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <locale>
#include <mutex>
#include <sstream>
#include <vector>

#include "NorixLib/string/StringUtils.h"
#include "NorixLib/utility/TimedCallbacks.h"
#include "NorixLib/utility/Timer.h"

namespace Norix {

namespace {

constexpr size_t kMaxRecords = 250;

struct Reading {
    double value = 0;
    int32_t status = 0; ///< 0, or the errno value of the failed read
};

struct Counter {
    Timer sinceRead{1000};
    std::vector<double> values;
    std::vector<int64_t> times;
    std::vector<String> statuses;

    // Once 250 reads are stored, later ones are not kept, but the timer reset and the result go on
    // as before. The elapsed time is taken before the reset, so it is the gap since this counter's
    // previous read. A failed reading counts as 0.
    double record(const Reading& reading) {
        if (values.size() < kMaxRecords) {
            statuses.push_back(Str::toHexadecimal(uint64_t(int64_t(reading.status)), true));
            times.push_back(sinceRead.getElapsed());
            values.push_back(reading.value);
        }
        sinceRead.reset();
        return reading.status == 0 ? reading.value : 0;
    }
};

/// The number in a one-line file; empty when it cannot be read.
bool readNumber(const std::string& file, double& value) {
    std::ifstream in(file);
    return static_cast<bool>(in >> value);
}

// Accepts cpu0 or cpu12 and rejects cpu, cpufreq and cpuidle. The comparisons stop at the first
// mismatch, so a short name is not read past its end.
bool isCpuEntry(const char* name) {
    if (name[0] != 'c' || name[1] != 'p' || name[2] != 'u' || name[3] == '\0') {
        return false;
    }
    for (const char* c = name + 3; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

struct Mean {
    double sum = 0;
    int count = 0;
    void add(double value) {
        sum += value;
        ++count;
    }
    double get() const { return count == 0 ? 0 : sum / count; }
};

/// The three counters, read now.
void collect(const CpuSpeedSampler::Sources& sources, Reading readings[3]) {
    Mean current;
    Mean maximum;
    Mean nominal;
    if (DIR* dir = ::opendir(sources.cpuFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (!isCpuEntry(entry->d_name)) {
                continue;
            }
            const std::string folder = sources.cpuFolder + "/" + entry->d_name + "/cpufreq/";
            double cur = 0;
            double max = 0;
            double base = 0;
            // A processor counts only if both files can be read, so the three means cover the same
            // processors. The files hold kilohertz, hence the division by 1000.
            if (readNumber(folder + "scaling_cur_freq", cur) && readNumber(folder + "cpuinfo_max_freq", max) &&
                max > 0) {
                current.add(cur / 1000);
                maximum.add(max / 1000);
                nominal.add(readNumber(folder + "base_frequency", base) && base > 0 ? base / 1000 : max / 1000);
            }
        }
        ::closedir(dir);
    }
    if (maximum.count > 0) {
        // With a base of 2400 MHz, a maximum of 3600 and a current 3000, the readings are 66.67,
        // 2400 and 83.33, and getCurrent gets 2400 / 66.67 x 83.33 = 3000.
        readings[0] = {100 * nominal.get() / maximum.get(), 0};
        readings[1] = {nominal.get(), 0};
        readings[2] = {100 * current.get() / maximum.get(), 0};
        return;
    }
    // Reached when no processor gave cpufreq values. Both percentages are then 100, so getCurrent
    // returns the mean of the lines: 2400 and 2600 give 2500.
    Mean reported;
    std::ifstream in(sources.cpuInfoFile);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (line.rfind("cpu MHz", 0) == 0 && colon != std::string::npos) {
            // the kernel writes "2400.000" whatever the process's numeric locale
            const char* start = line.c_str() + colon + 1;
            const char* const stop = line.c_str() + line.size();
            // from_chars does not skip leading blanks itself.
            while (start < stop && (*start == ' ' || *start == '\t')) {
                ++start;
            }
            double mhz = 0;
            const auto [end, error] = std::from_chars(start, stop, mhz);
            if (error == std::errc() && end != start && mhz > 0) {
                reported.add(mhz);
            }
        }
    }
    if (reported.count > 0) {
        readings[0] = {100, 0};
        readings[1] = {reported.get(), 0};
        readings[2] = {100, 0};
        return;
    }
    for (int i = 0; i < 3; ++i) {
        readings[i] = {0, ENOENT};
    }
}

template <class T>
void appendItems(String& text, const std::vector<T>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0) {
            text << u", ";
        }
        if constexpr (std::is_same_v<T, String>) {
            text << items[i];
        } else {
            // The stream's default precision is six digits, so 2399.9876 is listed as 2399.99.
            std::ostringstream number;
            number.imbue(std::locale::classic()); // no grouping, a "." whatever the global locale
            number << items[i];
            text << number.str().c_str();
        }
    }
    text << u"\n";
}

} // namespace

struct CpuSpeedSampler::Impl {
    Sources sources;
    Timer collection{1000};
    Counter counters[3]; ///< maximum-frequency percentage, frequency, performance percentage
    mutable std::mutex mutex;
};

CpuSpeedSampler::CpuSpeedSampler() : CpuSpeedSampler(Sources()) {}

CpuSpeedSampler::CpuSpeedSampler(Sources sources) : m_impl(std::make_unique<Impl>()) {
    m_impl->sources = std::move(sources);
    m_impl->collection = Timer(m_impl->sources.minimumIntervalMs);
}

CpuSpeedSampler::~CpuSpeedSampler() = default;

Expected<double, String> CpuSpeedSampler::getCurrent() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->collection.check()) {
        return Unexpected(String(u"Called too soon, there was not 1s yet between two samples."));
    }
    Reading readings[3];
    collect(m_impl->sources, readings);
    // Reset even if the collection failed, so a retry has to wait the interval too; a call refused
    // as too soon leaves the timer and the records alone.
    m_impl->collection.reset();
    const double p = m_impl->counters[0].record(readings[0]);
    const double f = m_impl->counters[1].record(readings[1]);
    const double q = m_impl->counters[2].record(readings[2]);
    // Checked after the recording so that getDebugInfo shows failed reads as well; it also keeps a
    // zero p from becoming the divisor.
    if (p == 0 || f == 0 || q == 0) {
        return Unexpected(String(u"Collecting new frequency sample failed."));
    }
    return f / p * q;
}

String CpuSpeedSampler::getDebugInfo() const {
    static const char16_t* const kNames[] = {u"Counter mMaxFrequencyPercent:\n", u"Counter mProcessorFrequency:\n",
                                             u"Counter mProcessorPerformance:\n"};
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    String text;
    for (int i = 0; i < 3; ++i) {
        const Counter& counter = m_impl->counters[i];
        text << kNames[i] << u"samples: ";
        appendItems(text, counter.values);
        text << u"  timers: ";
        appendItems(text, counter.times);
        text << u"  Error codes of individual calls (errno values, see errno(3)): ";
        appendItems(text, counter.statuses);
    }
    return text;
}

struct CpuSpeedMonitor::Impl {
    explicit Impl(CpuSpeedSampler::Sources sources) : sampler(std::move(sources)) {}
    CpuSpeedSampler sampler;
    int64_t periodMs = 0;
    mutable std::mutex mutex;
    double sum = 0;
    uint32_t count = 0;
    RepeatedCallback callback{CallbackRunMode::TimerThread}; // last: stopped first on destruction
};

CpuSpeedMonitor::CpuSpeedMonitor(int64_t periodMs) : CpuSpeedMonitor(periodMs, CpuSpeedSampler::Sources()) {}

CpuSpeedMonitor::CpuSpeedMonitor(int64_t periodMs, CpuSpeedSampler::Sources sources)
    : m_impl(std::make_unique<Impl>(std::move(sources))) {
    m_impl->periodMs = periodMs;
    start();
}

// The callback holds a raw pointer to Impl, so it is stopped before m_impl is released.
CpuSpeedMonitor::~CpuSpeedMonitor() { stop(); }

// Stopping first makes a second call a restart. The sum and count are kept, so the average spans
// pauses.
void CpuSpeedMonitor::start() {
    Impl* impl = m_impl.get();
    impl->callback.stop();
    impl->callback.set(Function<void()>([impl] {
        // Sampled outside the monitor's mutex, so slow file reads do not hold up
        // getCurrentAverage. A refused or failed sample is skipped: with a 400 ms period and a
        // 1000 ms minimum, about every third call counts.
        const Expected<double, String> sample = impl->sampler.getCurrent();
        if (sample.hasValue()) {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->sum += *sample;
            ++impl->count;
        }
    }));
    impl->callback.start(impl->periodMs);
}

void CpuSpeedMonitor::stop() { m_impl->callback.stop(); }

bool CpuSpeedMonitor::isStarted() const { return m_impl->callback.isActive(); }

double CpuSpeedMonitor::getCurrentAverage() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->count == 0 ? 0 : m_impl->sum / m_impl->count;
}

String CpuSpeedMonitor::getDebugInfo() const { return m_impl->sampler.getDebugInfo(); }

} // namespace Norix
