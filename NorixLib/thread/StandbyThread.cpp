/*
 * Runs functions one at a time on a single reusable thread and passes them over through a Block
 * shared with that thread. invoke stores the function under the block's mutex, wakes the thread
 * and waits until it is marked as taken; threadMain moves it out, runs it unlocked and then
 * reports completion through the changed condition. The invoker lock is taken before the mutex and
 * lets one caller at a time hand over work or replace a dead thread. The destructor lets running
 * work end before it asks the thread to stop.
 */
#include "NorixLib/thread/StandbyThread.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/Thread.h"
#include "NorixLib/thread/ThreadUtils.h"

namespace Norix {

// Shared by the object and its thread (two references), so a thread that
// outlives a timed-out join never touches freed memory.
struct StandbyThread::Block {
    std::atomic<int32_t> references{1};
    std::mutex mutex;              // guards the fields below
    std::condition_variable wake;  // the thread waits for work or stop
    std::condition_variable changed; // invokers wait for hand-over and completion
    Mutex invokerLock;
    bool alive = false;
    bool stop = false;
    bool taken = false;
    bool running = false;
    bool hasPending = false;
    Function<void()> pending;
    bool background = false;
    std::atomic<bool> busyHint{false};
    String name{u"___NORIX_standbyThread"};
    int32_t stackSize = 5'242'880;
    Optional<int64_t> joinTimeout;
    Thread thread;

    void release() {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

namespace {

void reportCriticalError(const String& text) {
    // With a crash handler installed, the escaping exception reaches it and
    // it reports to the user.
    if (!Detail::crashHandlerInstalled()) {
        showCriticalErrorMessage(u"Critical Error", text.text());
    }
}

} // namespace

void StandbyThread::threadMain(Block* block) {
    // Declared before the lock below, so it is destroyed after it: the mutex is free again when
    // this destructor locks it. Clearing alive and notifying lets waiting callers go on when the
    // thread ends.
    struct Ending { // runs on every exit, exceptions included
        Block* block;
        ~Ending() {
            {
                std::lock_guard lock(block->mutex);
                block->alive = false;
                block->running = false;
                block->hasPending = false;
                block->busyHint = false;
            }
            block->changed.notify_all();
            block->release();
        }
    } ending{block};
    threadSetupFloats();
    bool background = false;
    std::unique_lock lock(block->mutex);
    for (;;) {
        block->wake.wait(lock, [&] { return block->hasPending || block->stop; });
        // Stop is obeyed only when nothing is pending, so a function already handed over still
        // runs.
        if (!block->hasPending)
            break;
        Function<void()> function = std::move(block->pending);
        block->pending = nullptr;
        block->hasPending = false;
        block->taken = true;
        block->running = true;
        // Copied while the mutex is held, since a later invoke may change the field once this
        // function is done.
        const bool wanted = block->background;
        lock.unlock();
        block->changed.notify_all();
        if (wanted != background) {
            Platform::setCurrentThreadBackgroundMode(wanted);
            fixThreadPowerManagement(ThreadHandle{Platform::currentThreadRecord()});
            background = wanted;
        }
        try {
            function();
        } catch (const std::exception& exception) {
            reportCriticalError(exceptionToString(exception));
            throw;
        }
        // Destroys the function and what it captured before running is cleared, so whoever waits
        // for completion also finds the captures released.
        function = nullptr;
        lock.lock();
        block->running = false;
        block->busyHint = false;
        block->changed.notify_all();
    }
}

StandbyThread::StandbyThread() : m_block(new Block) {}

StandbyThread::~StandbyThread() {
    waitForThis();
    Mutex::Guard guard(m_block->invokerLock);
    {
        std::lock_guard lock(m_block->mutex);
        m_block->stop = true;
    }
    m_block->wake.notify_all();
    // When the join times out, the detached thread keeps its own reference and the block lives
    // until that thread ends.
    if (m_block->thread.isJoinable() && !m_block->thread.join(m_block->joinTimeout))
        m_block->thread.detach();
    // The guard refers to a mutex inside the block, so it must let go before the release below,
    // which may delete the block.
    guard.release();
    m_block->release();
}

void StandbyThread::configure(int32_t stackSize, const String& name, const Optional<int64_t>& joinTimeoutMilliseconds) {
    Mutex::Guard guard(m_block->invokerLock);
    m_block->stackSize = stackSize;
    m_block->name = name;
    m_block->joinTimeout = joinTimeoutMilliseconds;
}

void StandbyThread::invoke(const Function<void()>& function, bool background) {
    Block& block = *m_block;
    Mutex::Guard guard(block.invokerLock);
    std::unique_lock lock(block.mutex);
    // A previous function finishes first (or its thread is gone).
    block.changed.wait(lock, [&] { return !block.alive || (!block.running && !block.hasPending); });
    if (!block.alive) {
        lock.unlock();
        if (block.thread.isJoinable())
            block.thread.join();
        // The thread's reference is counted before the thread exists, because threadMain gives it
        // back on exit and could do so at once. If the start fails, the handler below gives it
        // back instead.
        block.references.fetch_add(1);
        {
            std::lock_guard relock(block.mutex);
            block.alive = true;
            block.stop = false;
        }
        Block* shared = &block;
        try {
            block.thread = Thread(Thread::Params{block.name, uint64_t(std::max(block.stackSize, 0))},
                                  [shared] { threadMain(shared); });
        } catch (...) {
            {
                std::lock_guard relock(block.mutex);
                block.alive = false;
            }
            block.release();
            throw;
        }
        lock.lock();
    }
    block.pending = function;
    block.hasPending = true;
    block.background = background;
    // Reset under the same lock that stores the function, so the wait below cannot mistake the
    // previous hand-over for this one.
    block.taken = false;
    block.busyHint = true;
    block.wake.notify_all();
    block.changed.wait(lock, [&] { return block.taken || !block.alive; });
}

// Reads the atomic without the mutex, so the answer may be outdated by the time the caller uses
// it.
bool StandbyThread::isRunning() const { return m_block->busyHint.load(); }

void StandbyThread::waitForThis() {
    Block& block = *m_block;
    std::unique_lock lock(block.mutex);
    block.changed.wait(lock, [&] { return !block.alive || (!block.running && !block.hasPending); });
}

} // namespace Norix
