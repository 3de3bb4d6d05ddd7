/*
 * Backs a named mutex and a named event with shared memory that several processes map at once.
 * SharedBlock::open() creates or joins the block, and whoever creates it builds the pthread
 * objects inside before raising a ready flag that joiners wait for. The mutex and event methods
 * then work straight on the mapped payload. Both kinds use robust process-shared mutexes, so the
 * death of a holder is noticed by the next locker through lockRobust(). Time-outs become deadlines
 * on the monotonic clock. A shared flock held for the life of each SharedBlock decides who removes
 * the name at the end.
 */
#include "NorixLib/platform/InterprocessObjects.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/platform/ErrorText.h"

namespace Norix {

namespace Detail {

/// One named shared-memory block. Every holder keeps a shared flock on it;
/// the holder that closes last (its exclusive flock succeeds) removes the
/// name. An opener that finds the name gone or replaced after taking its
/// flock tries again.
class SharedBlock {
public:
    // On Failed, errno tells the cause; the clean-up paths that save and restore it do so for the
    // caller's message.
    enum class Outcome { Opened, Created, AlreadyExists, DoesNotExist, Failed };
    // Sits at the start of the mapping. A freshly sized block reads as zeros, so `ready` is 0
    // until the creator has finished the payload.
    struct Header {
        std::atomic<uint32_t> ready;
    };

    /// `initialize` fills a new block's payload before others may use it.
    static Outcome open(const std::string& name, size_t payloadSize, bool mayCreate, bool mustCreate,
                        void (*initialize)(void*), std::unique_ptr<SharedBlock>& block);
    ~SharedBlock();
    void* payload() const { return static_cast<char*>(m_memory) + kHeaderSize; }

private:
    // Larger than Header needs: the mapping starts on a page boundary, so the payload starts on a
    // 64-byte boundary, enough for the pthread types.
    static constexpr size_t kHeaderSize = 64;
    SharedBlock(std::string name, int fd, void* memory, size_t size)
        : m_name(std::move(name)), m_fd(fd), m_memory(memory), m_size(size) {}
    std::string m_name;
    // Keeps the shared flock alive; it must stay open as long as the block is in use.
    int m_fd = -1;
    void* m_memory = nullptr;
    size_t m_size = 0;
};

namespace {

// An open descriptor still refers to its block after the name was unlinked. Comparing inode and
// device with what the name points to now tells whether later openers would reach the same block.
bool sameFile(int fd, const std::string& name) {
    struct stat opened{};
    struct stat named{};
    return ::fstat(fd, &opened) == 0 && ::stat(("/dev/shm" + name).c_str(), &named) == 0 &&
           opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
}

// For waits below one second only: tv_nsec must stay under 1'000'000'000, so 1 gives 1'000'000 and
// 1000 would already be rejected.
void sleepMilliseconds(long ms) {
    const timespec pause{0, ms * 1'000'000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

// Each attempt runs create or open, flock, identity check, sizing, mapping and ready flag, in that
// order. An attempt starts over when the name vanished or changed underneath it, and `block` is
// set only once the mapping exists.
SharedBlock::Outcome SharedBlock::open(const std::string& name, size_t payloadSize, bool mayCreate, bool mustCreate,
                                       void (*initialize)(void*), std::unique_ptr<SharedBlock>& block) {
    const size_t size = kHeaderSize + payloadSize;
    for (int attempt = 0; attempt < 50; ++attempt) {
        bool created = false;
        int fd = -1;
        if (mayCreate) {
            // O_EXCL makes exactly one process the creator, and so the only one to size and
            // initialize the block. O_CLOEXEC keeps an exec'd child from inheriting the
            // descriptor, and with it the flock that marks a holder.
            fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            created = fd >= 0;
            if (fd < 0 && errno != EEXIST) {
                return Outcome::Failed;
            }
        }
        if (fd < 0) {
            // Creation was tried first in this case, so a missing descriptor here means EEXIST.
            if (mustCreate) {
                return Outcome::AlreadyExists;
            }
            fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != ENOENT) {
                    return Outcome::Failed;
                }
                if (!mayCreate) {
                    return Outcome::DoesNotExist;
                }
                continue; // gone between the two calls
            }
        }
        // Blocks while a closing holder has its exclusive lock. Once this returns, that holder has
        // unlinked the name, which the next check detects.
        if (::flock(fd, LOCK_SH) != 0) {
            ::close(fd);
            return Outcome::Failed;
        }
        if (!sameFile(fd, name)) {
            ::close(fd); // its last holder removed it meanwhile
            continue;
        }
        // Sizing comes only after the identity check, so an orphaned block is not prepared for
        // nobody. On failure the name goes too, or openers would wait for a size that never comes.
        if (created && ::ftruncate(fd, off_t(size)) != 0) {
            const int saved = errno;
            ::shm_unlink(name.c_str());
            ::close(fd);
            errno = saved;
            return Outcome::Failed;
        }
        // The creator may not have sized the block yet.
        struct stat info{};
        // Touching a mapping beyond the end of its file raises SIGBUS, so an opener waits for the
        // full size before mapping. It gives up after 2000 naps of 1 ms, at least two seconds, for
        // instance when the creator died in between.
        for (int wait = 0; !created && (::fstat(fd, &info) != 0 || size_t(info.st_size) < size); ++wait) {
            if (wait == 2000) {
                ::close(fd);
                errno = ETIMEDOUT;
                return Outcome::Failed;
            }
            sleepMilliseconds(1);
        }
        void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return Outcome::Failed;
        }
        // From here the SharedBlock owns descriptor and mapping; resetting it undoes both.
        block.reset(new SharedBlock(name, fd, memory, size));
        Header* header = static_cast<Header*>(memory);
        if (created) {
            initialize(block->payload());
            // The release store pairs with the acquire load in the wait below: an opener that sees
            // 1 also sees the finished payload.
            header->ready.store(1, std::memory_order_release);
            return Outcome::Created;
        }
        for (int wait = 0; header->ready.load(std::memory_order_acquire) == 0; ++wait) {
            if (wait == 2000) {
                block.reset();
                // Set after the reset, since the destructor's system calls may change errno.
                errno = ETIMEDOUT;
                return Outcome::Failed;
            }
            sleepMilliseconds(1);
        }
        return Outcome::Opened;
    }
    // All 50 attempts met a name that disappeared or was replaced.
    errno = EAGAIN;
    return Outcome::Failed;
}

// Trying to turn the shared flock into an exclusive one succeeds only if no other descriptor holds
// it, in this or another process. The unlink must happen before the close, while the exclusive
// lock still makes new openers wait.
SharedBlock::~SharedBlock() {
    ::munmap(m_memory, m_size);
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        ::shm_unlink(m_name.c_str());
    }
    ::close(m_fd);
}

} // namespace Detail

namespace {

using Detail::SharedBlock;

/// "/norix-<uid>-<kind>-<name>", with bytes outside [A-Za-z0-9_.-] as %XX.
std::string blockName(char kind, const String& name) {
    // The kind letter keeps a mutex and an event of the same name apart. With uid 1000, mutex "a
    // b/c" becomes "/norix-1000-m-a%20b%2Fc". The percent sign is escaped as well, so different
    // byte strings cannot meet in one block name.
    std::string text = "/norix-" + std::to_string(::getuid()) + "-" + kind + "-";
    static const char kDigits[] = "0123456789ABCDEF";
    for (const unsigned char c : name.toStdString()) {
        if (std::isalnum(c) || c == '_' || c == '.' || c == '-') {
            text += char(c);
        } else {
            text += '%';
            text += kDigits[c >> 4];
            text += kDigits[c & 15];
        }
    }
    return text;
}

// Robust means that a lock whose owner died returns EOWNERDEAD instead of blocking for good;
// process-shared is needed because the mutex lies in memory mapped by several processes.
void initRobustMutex(pthread_mutex_t* mutex, int type) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, type);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// Absolute time on CLOCK_MONOTONIC, so changes of the wall clock do not shift it. Negative waits
// count as 0. With tv_nsec at 700'000'000, a wait of 1500 ms gives 1'200'000'000 ns, carried over
// as two more seconds and 200'000'000 ns.
timespec deadlineAfter(int64_t milliseconds) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (milliseconds < 0) {
        milliseconds = 0;
    }
    const int64_t cap = int64_t(1) << 40; // about 35 years
    if (milliseconds > cap) {
        milliseconds = cap;
    }
    int64_t nanoseconds = now.tv_nsec + (milliseconds % 1000) * 1'000'000;
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + time_t(milliseconds / 1000) + time_t(nanoseconds / 1'000'000'000);
    deadline.tv_nsec = long(nanoseconds % 1'000'000'000);
    return deadline;
}

/// Locks a robust mutex; a holder that died leaves it consistent again
/// (`recovered` tells). False on time-out or failure.
bool lockRobust(pthread_mutex_t* mutex, const Optional<int64_t>& timeout, bool& recovered) {
    recovered = false;
    int result;
    if (timeout.hasValue()) {
        const timespec deadline = deadlineAfter(*timeout);
        result = ::pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    } else {
        result = ::pthread_mutex_lock(mutex);
    }
    // The caller does own the mutex in this case. It must be marked consistent before it is
    // unlocked, otherwise every later lock fails with ENOTRECOVERABLE.
    if (result == EOWNERDEAD) {
        ::pthread_mutex_consistent(mutex);
        recovered = true;
        return true;
    }
    return result == 0;
}

struct MutexBlock {
    pthread_mutex_t mutex;
};

struct EventBlock {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    // Guarded by `mutex`; the condition only announces a change of it.
    bool signalled;
};

void initializeMutexBlock(void* payload) {
    initRobustMutex(&static_cast<MutexBlock*>(payload)->mutex, PTHREAD_MUTEX_RECURSIVE);
}

void initializeEventBlock(void* payload) {
    EventBlock* block = static_cast<EventBlock*>(payload);
    initRobustMutex(&block->mutex, PTHREAD_MUTEX_NORMAL);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // Must be the clock deadlineAfter() reads, or timed waits would compare unrelated times.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&block->condition, &attributes);
    pthread_condattr_destroy(&attributes);
    block->signalled = false;
}

String quotedName(const String& name) {
    String text(u"\"");
    text << name << u"\"";
    return text;
}

} // namespace

InterprocessMutex::InterprocessMutex(const String& name) {
    // Joining an existing mutex is as good as creating it, so both outcomes pass.
    const SharedBlock::Outcome outcome =
        SharedBlock::open(blockName('m', name), sizeof(MutexBlock), true, false, initializeMutexBlock, m_block);
    if (outcome != SharedBlock::Outcome::Opened && outcome != SharedBlock::Outcome::Created) {
        String message(u"Creating mutex ");
        message << name << u" failed!";
        throw Exception(message);
    }
}

InterprocessMutex::~InterprocessMutex() = default;

bool InterprocessMutex::lock(const Optional<int64_t>& timeoutMilliseconds) {
    pthread_mutex_t* mutex = &static_cast<MutexBlock*>(m_block->payload())->mutex;
    bool recovered = false;
    if (!lockRobust(mutex, timeoutMilliseconds, recovered)) {
        return false;
    }
    // The false result tells the caller that the protected data may be half changed. The mutex is
    // released here, so the caller must not unlock it; a further lock() can succeed.
    if (recovered) {
        ::pthread_mutex_unlock(mutex); // abandoned: reported, and free for the next lock
        return false;
    }
    return true;
}

// Needed once for each lock() that returned true, since the mutex is recursive.
void InterprocessMutex::unlock() { ::pthread_mutex_unlock(&static_cast<MutexBlock*>(m_block->payload())->mutex); }

InterprocessEvent::InterprocessEvent(const String& name, Mode mode) {
    if (name.size() < 1 || name.size() > 30) {
        throw Exception(u"Could not create InterprocessEvent (name is too short or long).");
    }
    // OpenOrCreate passes true and false, CreateNew true and true, OpenExisting false and false.
    const SharedBlock::Outcome outcome =
        SharedBlock::open(blockName('e', name), sizeof(EventBlock), mode != Mode::OpenExisting,
                          mode == Mode::CreateNew, initializeEventBlock, m_block);
    switch (outcome) {
    case SharedBlock::Outcome::Opened:
    case SharedBlock::Outcome::Created: return;
    case SharedBlock::Outcome::AlreadyExists: {
        String message(u"InterprocessEvent ");
        message << quotedName(name) << u" already exists.";
        throw Exception(message);
    }
    case SharedBlock::Outcome::DoesNotExist: {
        String message(u"InterprocessEvent ");
        message << quotedName(name) << u" does not exist.";
        throw Exception(message);
    }
    case SharedBlock::Outcome::Failed: break;
    }
    String message(u"Could not create InterprocessEvent ");
    message << quotedName(name) << u" (" << WinApi::getLastErrorMessage() << u")";
    throw Exception(message);
}

InterprocessEvent::~InterprocessEvent() = default;

void InterprocessEvent::set() {
    EventBlock* block = static_cast<EventBlock*>(m_block->payload());
    bool recovered = false;
    // `recovered` can be ignored: the one flag protected here is overwritten next. Several calls
    // before a wait leave a single signal.
    if (!lockRobust(&block->mutex, NONE, recovered)) {
        return;
    }
    block->signalled = true;
    ::pthread_cond_signal(&block->condition);
    ::pthread_mutex_unlock(&block->mutex);
}

bool InterprocessEvent::wait(const Optional<int64_t>& timeoutMilliseconds) {
    EventBlock* block = static_cast<EventBlock*>(m_block->payload());
    bool recovered = false;
    if (!lockRobust(&block->mutex, NONE, recovered)) {
        return false;
    }
    // Counted from the moment the mutex is held; used only when a time-out was given.
    const timespec deadline = deadlineAfter(timeoutMilliseconds.hasValue() ? *timeoutMilliseconds : 0);
    // Looping on the flag covers spurious wake-ups and a signal already taken by another waiter.
    // If the flag is set on entry, nothing is waited for.
    while (!block->signalled) {
        const int result = timeoutMilliseconds.hasValue()
                               ? ::pthread_cond_timedwait(&block->condition, &block->mutex, &deadline)
                               : ::pthread_cond_wait(&block->condition, &block->mutex);
        if (result == EOWNERDEAD) {
            ::pthread_mutex_consistent(&block->mutex);
        } else if (result != 0) {
            break; // time-out
        }
    }
    // Read after the loop, so a set() that came just as time ran out still counts. Clearing it
    // under the same lock gives each signal to one waiter.
    const bool woken = block->signalled;
    block->signalled = false;
    ::pthread_mutex_unlock(&block->mutex);
    return woken;
}

} // namespace Norix
