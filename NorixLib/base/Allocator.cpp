#include "NorixLib/base/Allocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "NorixLib/base/AllocatorStatistics.h"
#include "NorixLib/base/Raise.h"
#include "NorixLib/base/SystemHeap.h"

namespace Norix {
namespace {

constexpr int kReserveSlots = 128;
constexpr size_t kReserveBlockBytes = 65536;
constexpr uint64_t kHeaderBytes = 8;
constexpr uint64_t kMaxTotal = (uint64_t(1) << 48) - 1;  // bits 16-63 of the header
constexpr uint64_t kMaxAlignment = 32768;
// Offsets are multiples of 8: bit 0 of the header's offset field tells a
// block in a mapping of its own (Platform::placeLargeBlocksInOwnMappings)
// from one of the system heap.
constexpr uint64_t kOwnMappingFlag = 1;
constexpr uint64_t kOffsetMask = 0xFFFE;

thread_local bool t_largeBlocksInOwnMappings = false;

std::atomic<Detail::SystemAllocateFunction> g_systemAllocate{nullptr};

// 8 MiB given back 64 KiB per out-of-memory failure, so that building the
// BadAlloc message and unwinding have memory to work with.
class EmergencyReserve {
public:
    EmergencyReserve() { fill(); }
    ~EmergencyReserve() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (void*& slot : m_slots) {
            release(slot);
        }
    }
    void fill() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (void*& slot : m_slots) {
            void* block = ::operator new(kReserveBlockBytes);
            std::memset(block, 0, kReserveBlockBytes);
            release(slot);
            slot = block;
        }
    }
    /// Gives back the first block still held; nothing when all are gone.
    void giveBackOne() {
        for (void*& slot : m_slots) {
            if (slot != nullptr) {
                release(slot);
                return;
            }
        }
    }
    std::mutex& mutex() noexcept { return m_mutex; }
    int blocksLeft() {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (void* slot : m_slots) {
            n += slot != nullptr ? 1 : 0;
        }
        return n;
    }

private:
    static void release(void*& slot) noexcept {
        if (slot != nullptr) {
            ::operator delete(slot, kReserveBlockBytes);
            slot = nullptr;
        }
    }
    std::mutex m_mutex;
    void* m_slots[kReserveSlots] = {};
};

// Built right after the processor check, before any other static initialiser
// of the library can allocate.
__attribute__((init_priority(102))) EmergencyReserve g_reserve;

void* systemAllocate(uint64_t total) noexcept {
    const Detail::SystemAllocateFunction hook = g_systemAllocate.load(std::memory_order_acquire);
    if (hook != nullptr) {
        return hook(size_t(total));
    }
    void* block = std::malloc(size_t(total));
    Platform::noteSystemHeapBlock(block);
    return block;
}

// Set while this thread builds the exception of a failure, under the reserve
// mutex: a failure inside that build (no memory left for the message) throws
// without the mutex, which this thread already holds and would wait on for
// ever.
thread_local bool t_buildingFailure = false;

[[noreturn]] void failAllocation(uint64_t total) {
    if (t_buildingFailure) {
        Detail::raiseBadAlloc(total);
    }
    std::unique_lock<std::mutex> lock(g_reserve.mutex());
    g_reserve.giveBackOne();
    struct Building {
        Building() noexcept { t_buildingFailure = true; }
        ~Building() { t_buildingFailure = false; }
    } building;
    Detail::raiseBadAlloc(total);
}

bool isValidAlignment(uint64_t alignment) noexcept {
    return alignment != 0 && alignment <= kMaxAlignment && (alignment & (alignment - 1)) == 0;
}

} // namespace

void* norixMalloc(uint64_t size, uint64_t alignment) {
    if (!isValidAlignment(alignment)) {
        Detail::raiseException(u"Invalid allocation alignment");
    }
    // Sizes whose total cannot be recorded in the header fail like an
    // exhausted system instead of wrapping around.
    const uint64_t slack = alignment != 1 ? alignment : 0;
    if (size > kMaxTotal - kHeaderBytes - slack) {
        failAllocation(UINT64_MAX);
    }
    const uint64_t total = size + kHeaderBytes + slack;
    unsigned char* block;
    uint64_t ownMapping = 0;
    // Small blocks pay one comparison here; the thread's setting is read for
    // large ones only.
    if (total >= Platform::kOwnMappingBytes && t_largeBlocksInOwnMappings) [[unlikely]] {
        block = static_cast<unsigned char*>(Platform::mapOwnBlock(total));
        ownMapping = kOwnMappingFlag;
    } else {
        block = static_cast<unsigned char*>(systemAllocate(total));
    }
    if (block == nullptr) {
        failAllocation(total);
    }
    uint64_t offset = kHeaderBytes;
    if (alignment != 1) {
        const auto m = reinterpret_cast<uintptr_t>(block);
        offset = (((m + 7) | (alignment - 1)) + 1) - m;
    }
    unsigned char* result = block + offset;
    const uint64_t header = (total << 16) | offset | ownMapping;
    std::memcpy(result - kHeaderBytes, &header, sizeof header);
    Detail::recordAllocation(int64_t(total));
    return result;
}

MemoryStats getNorixMemoryStats() {
    return Detail::sumMemoryStats();
}

int64_t getThreadAllocationCount() { return Detail::threadAllocationCount(); }

void resetPeakNorixAllocatedMemory() {
    Detail::resetMemoryPeak();
}

namespace Detail {

void norixFreeNonNull(void* p) noexcept {
    auto* pointer = static_cast<unsigned char*>(p);
    uint64_t header;
    std::memcpy(&header, pointer - kHeaderBytes, sizeof header);
    unsigned char* const block = pointer - (header & kOffsetMask);
    if (header & kOwnMappingFlag) [[unlikely]] {
        Platform::unmapOwnBlock(block, header >> 16);
    } else {
        std::free(block);
    }
    recordFree(int64_t(header >> 16));
}

void allocateEmergencyReserve() {
    g_reserve.fill();
}

int emergencyReserveBlocksLeft() {
    return g_reserve.blocksLeft();
}

void setSystemAllocateForTesting(SystemAllocateFunction function) {
    g_systemAllocate.store(function, std::memory_order_release);
}

} // namespace Detail

void Platform::placeLargeBlocksInOwnMappings(bool own) noexcept { t_largeBlocksInOwnMappings = own; }

} // namespace Norix
