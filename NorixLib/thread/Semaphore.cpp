/*
 * Keeps a count of passes under a mutex, in one heap block that the Semaphore owns through a bare
 * pointer. passOrWait tests and lowers the count while it holds the mutex, and signal raises it
 * under the same mutex before waking a waiter. Moving leaves the source with a null block, so it
 * may then only be assigned to or destroyed.
 */
#include "NorixLib/thread/Semaphore.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/base/platform/TimeClock.h"
#include "NorixLib/common/Exception.h"

namespace Norix {

namespace {

struct alignas(16) Block {
    int32_t count;
    int32_t maximum;
    std::mutex mutex;
    std::condition_variable waiters;
};

Block& blockOf(void* block) { return *static_cast<Block*>(block); }

void destroyBlock(void* block) noexcept {
    if (block != nullptr) {
        // Placement new built the block in raw memory, so the destructor must be called by hand
        // before the memory goes back.
        static_cast<Block*>(block)->~Block();
        Detail::norixFreeNonNull(block);
    }
}

constexpr int64_t kMaxSingleWaitNanoseconds = int64_t(86'400) * 1'000'000'000;

} // namespace

Semaphore::Semaphore() : Semaphore(0, 0) {}

Semaphore::Semaphore(int32_t initial, int32_t maximum) : m_block(nullptr) {
    // An initial count of 3 with maximum 2 throws, while 3 with maximum 0 passes, because 0 means
    // no bound.
    if (initial < 0 || maximum < 0 || (maximum > 0 && maximum < initial))
        throw Exception(u"Invalid initial arguments to Semaphore.");
    void* memory = norixMalloc(sizeof(Block), 16);
    m_block = new (memory) Block{initial, maximum, {}, {}};
}

Semaphore::Semaphore(Semaphore&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}

Semaphore& Semaphore::operator=(Semaphore&& other) noexcept {
    if (this != &other) {
        destroyBlock(m_block);
        m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
}

Semaphore::~Semaphore() { destroyBlock(m_block); }

bool Semaphore::passOrWait(int64_t timeoutMilliseconds) {
    Block& block = blockOf(m_block);
    std::unique_lock lock(block.mutex);
    if (timeoutMilliseconds == 0) {
        block.waiters.wait(lock, [&] { return block.count > 0; });
    } else if (timeoutMilliseconds > 0) {
        const int64_t deadline = Platform::deadlineAfterMilliseconds(timeoutMilliseconds);
        while (block.count == 0) {
            const int64_t left = deadline - Platform::monotonicNanoseconds();
            if (left <= 0)
                break;
            // Cutting each wait to a day keeps huge timeouts out of the clock arithmetic; the loop
            // waits again for the rest.
            block.waiters.wait_for(lock, std::chrono::nanoseconds(std::min(left, kMaxSingleWaitNanoseconds)));
        }
    }
    // A negative timeout gets here without waiting. After a timed wait the count decides, not the
    // clock.
    if (block.count == 0)
        return false;
    --block.count;
    return true;
}

bool Semaphore::tryPass() { return passOrWait(-1); }

bool Semaphore::signal() {
    Block& block = blockOf(m_block);
    {
        std::lock_guard lock(block.mutex);
        if (block.maximum > 0 && block.count >= block.maximum)
            return false;
        ++block.count;
    }
    block.waiters.notify_one();
    return true;
}

} // namespace Norix
