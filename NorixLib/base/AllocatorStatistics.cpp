#include "NorixLib/base/AllocatorStatistics.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace Norix::Detail {
namespace {

// Change of a thread's live bytes after which it updates the process-wide
// estimate that the peak is raised from.
constexpr int64_t kPeakStepBytes = 65536;

/// One thread's figures. Only the owning thread writes them (plain loads and
/// stores, no locked instruction); requests read them under g_recordsMutex.
struct alignas(64) ThreadRecord {
    std::atomic<int64_t> allocations{0};
    std::atomic<int64_t> frees{0};
    std::atomic<int64_t> liveBytes{0};       ///< allocated minus freed on this thread
    std::atomic<int64_t> unsharedBytes{0};   ///< change of liveBytes not yet in g_estimate
    std::atomic<int64_t> highUnshared{0};    ///< highest unsharedBytes since then, in epoch
    std::atomic<uint64_t> epoch{0};          ///< peak epoch highUnshared belongs to
    ThreadRecord* previous = nullptr;
    ThreadRecord* next = nullptr;
};

template <class T>
void addOwned(std::atomic<T>& counter, T value) noexcept {
    counter.store(counter.load(std::memory_order_relaxed) + value, std::memory_order_relaxed);
}

// All constant-initialised: usable from the first static initialiser on.
std::mutex g_recordsMutex;
ThreadRecord* g_records = nullptr;
// Figures of threads that have ended, and of frees after a thread's record
// is gone.
std::atomic<int64_t> g_endedAllocations{0};
std::atomic<int64_t> g_endedFrees{0};
std::atomic<int64_t> g_endedLiveBytes{0};
// Live bytes as far as the threads have shared their changes.
std::atomic<int64_t> g_estimate{0};
std::atomic<int64_t> g_peak{0};
// Raised by each reset; a record's high mark counts only in its own epoch.
std::atomic<uint64_t> g_epoch{0};

// The calling thread's record; kRecordGone once it has ended. Initial-exec:
// one load relative to the thread pointer on every allocation, where the
// general model of a shared library costs a call.
ThreadRecord* const kRecordGone = reinterpret_cast<ThreadRecord*>(alignof(ThreadRecord));
__attribute__((tls_model("initial-exec"))) thread_local ThreadRecord* t_record = nullptr;

void raisePeak(int64_t value) noexcept {
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (peak < value && !g_peak.compare_exchange_weak(peak, value, std::memory_order_relaxed)) {
    }
}

/// Moves the thread's unshared change into the estimate; raises the peak
/// from the thread's high mark when that belongs to the current epoch.
void shareChange(ThreadRecord& record) noexcept {
    const int64_t change = record.unsharedBytes.load(std::memory_order_relaxed);
    const int64_t high = record.highUnshared.load(std::memory_order_relaxed);
    const bool current = record.epoch.load(std::memory_order_relaxed) == g_epoch.load(std::memory_order_relaxed);
    const int64_t before = g_estimate.fetch_add(change, std::memory_order_relaxed);
    if (current)
        raisePeak(before + high);
    record.unsharedBytes.store(0, std::memory_order_relaxed);
    record.highUnshared.store(0, std::memory_order_relaxed);
}

/// Ends the thread's record: its figures join the ended totals.
struct RecordOwner {
    ~RecordOwner() {
        ThreadRecord* record = t_record;
        t_record = kRecordGone;
        if (record == nullptr || record == kRecordGone)
            return;
        {
            std::lock_guard lock(g_recordsMutex);
            (record->previous ? record->previous->next : g_records) = record->next;
            if (record->next)
                record->next->previous = record->previous;
            g_endedAllocations.fetch_add(record->allocations.load(std::memory_order_relaxed));
            g_endedFrees.fetch_add(record->frees.load(std::memory_order_relaxed));
            g_endedLiveBytes.fetch_add(record->liveBytes.load(std::memory_order_relaxed));
            shareChange(*record);
        }
        record->~ThreadRecord();
        std::free(record);
    }
};
thread_local RecordOwner t_owner;

/// The calling thread's record, made on first use; null once the thread's
/// record has ended (thread-exit destructors) or could not be made.
ThreadRecord* threadRecord() noexcept {
    if (ThreadRecord* record = t_record)
        return record != kRecordGone ? record : nullptr;
    void* memory = std::aligned_alloc(alignof(ThreadRecord), sizeof(ThreadRecord));
    if (memory == nullptr)
        return nullptr;
    auto* record = ::new (memory) ThreadRecord;
    (void)&t_owner; // registers the thread-exit destructor
    {
        std::lock_guard lock(g_recordsMutex);
        record->next = g_records;
        if (g_records)
            g_records->previous = record;
        g_records = record;
    }
    t_record = record;
    return record;
}

} // namespace

void recordAllocation(int64_t total) noexcept {
    ThreadRecord* record = threadRecord();
    if (record == nullptr) {
        g_endedAllocations.fetch_add(1, std::memory_order_relaxed);
        g_endedLiveBytes.fetch_add(total, std::memory_order_relaxed);
        raisePeak(g_estimate.fetch_add(total, std::memory_order_relaxed) + total);
        return;
    }
    addOwned<int64_t>(record->allocations, 1);
    addOwned(record->liveBytes, total);
    const int64_t unshared = record->unsharedBytes.load(std::memory_order_relaxed) + total;
    record->unsharedBytes.store(unshared, std::memory_order_relaxed);
    const uint64_t epoch = g_epoch.load(std::memory_order_relaxed);
    if (record->epoch.load(std::memory_order_relaxed) != epoch) {
        record->highUnshared.store(unshared, std::memory_order_relaxed);
        record->epoch.store(epoch, std::memory_order_relaxed);
    } else if (unshared > record->highUnshared.load(std::memory_order_relaxed)) {
        record->highUnshared.store(unshared, std::memory_order_relaxed);
    }
    if (unshared >= kPeakStepBytes)
        shareChange(*record);
}

void recordFree(int64_t total) noexcept {
    ThreadRecord* record = threadRecord();
    if (record == nullptr) {
        g_endedFrees.fetch_add(1, std::memory_order_relaxed);
        g_endedLiveBytes.fetch_sub(total, std::memory_order_relaxed);
        g_estimate.fetch_sub(total, std::memory_order_relaxed);
        return;
    }
    addOwned<int64_t>(record->frees, 1);
    addOwned(record->liveBytes, -total);
    const int64_t unshared = record->unsharedBytes.load(std::memory_order_relaxed) - total;
    record->unsharedBytes.store(unshared, std::memory_order_relaxed);
    if (unshared <= -kPeakStepBytes)
        shareChange(*record);
}

int64_t threadAllocationCount() noexcept {
    const ThreadRecord* record = t_record;
    return record != nullptr && record != kRecordGone ? record->allocations.load(std::memory_order_relaxed) : 0;
}

MemoryStats sumMemoryStats() noexcept {
    MemoryStats stats;
    std::lock_guard lock(g_recordsMutex);
    stats.allocationCount = g_endedAllocations.load(std::memory_order_relaxed);
    stats.freeCount = g_endedFrees.load(std::memory_order_relaxed);
    stats.allocatedMemory = g_endedLiveBytes.load(std::memory_order_relaxed);
    for (const ThreadRecord* record = g_records; record; record = record->next) {
        stats.allocationCount += record->allocations.load(std::memory_order_relaxed);
        stats.freeCount += record->frees.load(std::memory_order_relaxed);
        stats.allocatedMemory += record->liveBytes.load(std::memory_order_relaxed);
    }
    // The figure each thread's high mark stands for: the live bytes now, with
    // that thread at its highest since it last shared its change.
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    const uint64_t epoch = g_epoch.load(std::memory_order_relaxed);
    for (const ThreadRecord* record = g_records; record; record = record->next) {
        if (record->epoch.load(std::memory_order_relaxed) != epoch)
            continue;
        peak = std::max(peak, stats.allocatedMemory - record->unsharedBytes.load(std::memory_order_relaxed) +
                                  record->highUnshared.load(std::memory_order_relaxed));
    }
    stats.peakAllocatedMemory = peak;
    return stats;
}

void resetMemoryPeak() noexcept {
    std::lock_guard lock(g_recordsMutex);
    g_epoch.fetch_add(1, std::memory_order_relaxed);
    g_peak.store(0, std::memory_order_relaxed);
}

} // namespace Norix::Detail
