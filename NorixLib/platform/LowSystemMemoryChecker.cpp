/*
 * Polls a memory figures file on a worker thread and calls a plain function while memory is low.
 * start() ends an earlier worker before launching a new one running Impl::run(), which alternates
 * between isMemoryLow() and interruptible pauses. stop() raises a flag under the mutex, wakes the
 * pause and joins, so the settings are only changed while no worker reads them.
 */
#include "NorixLib/platform/LowSystemMemoryChecker.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "NorixLib/thread/Thread.h"

namespace Norix {

struct LowSystemMemoryChecker::Impl {
    int64_t periodMs = 101000;
    std::string memInfoFile = "/proc/meminfo";
    int64_t pollMs = 1000;
    Callback callback = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by `mutex`; both pauses end early when it turns true.
    bool stopping = false;
    Thread worker;

    /// Waits up to ms; true when stop was asked meanwhile.
    bool pause(int64_t ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void run() {
        for (;;) {
            // Sleep until memory is low (the system offers no wake-up for an
            // unprivileged process, so the figures are polled).
            while (!isMemoryLow(memInfoFile)) {
                if (pause(pollMs)) {
                    return;
                }
            }
            {
                // Memory may already be low on the first check, with no pause before the callback,
                // so a stop request is looked for here too. The lock is released before the
                // callback runs.
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) {
                    return;
                }
            }
            callback();
            // Memory is checked again right after this pause. If it recovers and drops again
            // within the period, the next call still waits for the period to end.
            if (pause(periodMs)) {
                return;
            }
        }
    }
};

LowSystemMemoryChecker::LowSystemMemoryChecker(int64_t periodMs) : m_impl(std::make_unique<Impl>()) {
    m_impl->periodMs = periodMs;
}

LowSystemMemoryChecker::LowSystemMemoryChecker(int64_t periodMs, std::string memInfoFile, int64_t pollMs)
    : LowSystemMemoryChecker(periodMs) {
    m_impl->memInfoFile = std::move(memInfoFile);
    m_impl->pollMs = pollMs;
}

LowSystemMemoryChecker::~LowSystemMemoryChecker() { stop(); }

void LowSystemMemoryChecker::start(const Callback& callback) {
    stop();
    m_impl->callback = callback;
    if (callback == nullptr) {
        return;
    }
    Impl* impl = m_impl.get();
    // The worker sleeps and polls: 1 MiB of stack is plenty.
    impl->worker = Thread(Thread::Params{String(), 0x100000}, [impl] { impl->run(); });
}

void LowSystemMemoryChecker::stop() {
    if (!m_impl->worker.isJoinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // Set under the mutex, so it cannot slip between the worker's test of the flag and its
        // going to sleep, which would lose the wake-up.
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->worker.join(NONE);
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Cleared only after the join; otherwise a worker started later would quit at once.
    m_impl->stopping = false;
}

bool LowSystemMemoryChecker::isMemoryLow(const std::string& memInfoFile) {
    std::ifstream in(memInfoFile);
    std::string key;
    uint64_t total = 0;
    uint64_t available = 0;
    bool haveTotal = false;
    bool haveAvailable = false;
    uint64_t value = 0;
    std::string unit;
    while (in >> key >> value) {
        // Discards the rest of the line, so lines with and without a "kB" unit both leave the
        // stream at the next key.
        std::getline(in, unit);
        if (key == "MemTotal:") {
            total = value;
            haveTotal = true;
        } else if (key == "MemAvailable:") {
            available = value;
            haveAvailable = true;
        }
    }
    if (!haveTotal || !haveAvailable) {
        return false; // unknown is not low
    }
    // Figures are in KiB. With 16 GiB, 16777216 / 128 gives a threshold of 131072 (128 MiB); with
    // 2 GiB the quotient is 16384, so the minimum of 32768 applies.
    const uint64_t minimumKib = 32 * 1024;
    const uint64_t threshold = total / 128 > minimumKib ? total / 128 : minimumKib;
    return available < threshold;
}

} // namespace Norix
