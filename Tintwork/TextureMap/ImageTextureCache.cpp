// The texture cache: records, the index and queue, the loader thread.
//
// Lock order: a record's mutex, then the texture's mutex, then cacheMutex.
// No record or texture lock is taken while cacheMutex is held, and no strong
// reference to a record is released under cacheMutex (the last one destroys
// the texture, whose out-of-core clean-up takes cacheMutex).

#include "Tintwork/TextureMap/ImageTextureCache.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <unordered_map>

#include "NorixLib/common/Log.h"
#include "NorixLib/thread/Scheduler.h"
#include "NorixLib/thread/Thread.h"
#include "NorixLib/thread/ThreadUtils.h"
#include "Tintwork/ReclaimedAtUnload.h"
#include "Tintwork/StartupTable.h"
#include "Tintwork/TextureMap/CacheState.h"
#include "Tintwork/TextureMap/MipMapManager.h"
#include "Tintwork/platform/OffloadFiles.h"

namespace Norix::ImageTextureCache {

// Shares decoded textures between requests and builds each in whichever thread gets to it first. A
// request finds or creates a record under the global mutex and queues a new one; the loader
// thread, or a caller of getImageTexture, then runs ensureLoaded, which builds the texture under
// the record's own mutex, calls the waiters and finally sets the loaded flag. The index and queue
// hold records weakly, so the handles given out decide how long a texture lives. startLoader must
// run before queued records are loaded in the background, and stopLoader ends that.
class CacheRecord : public Object, public EnableSharedFromThis<CacheRecord> {
public:
    CacheRecord(TextureSourceHolder source, ColorSpaceId space)
        : dataSource(std::move(source)), colorSpace(std::move(space)) {}

    /// Builds the texture once and calls the waiters, under `mutex`.
    void ensureLoaded();
    SharedPtr<ImageTexture> getImageTexture() {
        ensureLoaded();
        return handle();
    }
    /// A handle whose control block keeps the record alive. REQUIRES: texture set.
    SharedPtr<ImageTexture> handle() const { return SharedPtr<ImageTexture>(sharedFromThis(), texture.get()); }

    const TextureSourceHolder dataSource;
    const ColorSpaceId colorSpace;
    // Set last, with release order, so a thread that reads true may use texture and
    // sourceTimeStamp without taking the mutex.
    std::atomic<bool> loaded{false};
    // Held for the whole build and while waiters run. It is recursive, so a waiter may make
    // another request with a callback for the same record from inside its call.
    RecursiveMutex mutex;
    CallbackList<const ImageTexture&> waiters;
    SharedPtr<ImageTexture> texture;
    // Compared with the source's current stamp when a loaded record is requested again; a
    // difference leads to a new record.
    Optional<Io::TimeStamp> sourceTimeStamp;
};

namespace {

enum class LoaderState : int32_t { Running = 0, Suspended = 1, Stopping = 2 };

// The mutex guards the state, the index and the queue. The thread object is touched by startLoader
// and stopLoader outside the lock.
struct CacheGlobals {
    std::mutex mutex;
    std::condition_variable wakeup;
    LoaderState state = LoaderState::Running;
    std::unordered_map<uint64_t, WeakPtr<CacheRecord>> index;
    std::deque<WeakPtr<CacheRecord>> queue;
    Thread loaderThread;
};

bool loaderStopped(const CacheGlobals& g) { return !g.loaderThread.isJoinable(); }

Tintwork::Detail::ReclaimedAtUnload<CacheGlobals, &loaderStopped> g_globals;

CacheGlobals& globals() { return g_globals.get(); }

void logLoaderFailure(const char* what) {
    DebugLogger(String(u"Tintwork/TextureMap/ImageTextureCache"), __LINE__,
                String(u"Norix::ImageTextureCache::loaderThreadMain"), String(u"texture"))
        << "Loading a texture failed: " << what;
}

void loaderThreadMain() {
    const String name(u"Irrin.ImageTextureCache.Loader");
    setThreadName(name);
    Scheduler scheduler(name + StringView(u".WorkerThread"), SchedulerWorkerThreadPriority(0), NONE);
    // ImageTexture::load asks for the default scheduler, so textures built on this thread filter
    // their levels on this one.
    Scheduler::setDefaultScheduler(scheduler);
    CacheGlobals& g = globals();
    for (;;) {
        std::unique_lock lock(g.mutex);
        // Tested before the queue, so a stop does not wait for the requests still queued.
        if (g.state == LoaderState::Stopping) {
            return;
        }
        if (g.state == LoaderState::Suspended || g.queue.empty()) {
            // The loop tests state and queue afresh after each wake-up, so a wake-up without cause
            // does no harm.
            g.wakeup.wait(lock);
            continue;
        }
        const WeakPtr<CacheRecord> next = std::move(g.queue.front());
        g.queue.pop_front();
        // Decoding runs without the global mutex, so other requests can proceed, and ensureLoaded
        // may take the record's mutex without breaking the lock order.
        lock.unlock();
        // One failing load fails its own request only; the loader goes on.
        try {
            // Fails when all holders gave up before the record's turn; the texture is then never
            // decoded.
            if (const SharedPtr<CacheRecord> record = next.lock()) {
                record->ensureLoaded();
            }
        } catch (const std::exception& e) {
            logLoaderFailure(e.what());
        } catch (...) {
            logLoaderFailure("an unknown exception");
        }
    }
}

uint64_t nameHash(const String& name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char16_t unit : StringView(name)) {
        if (unit == 0) {
            break;
        }
        for (const uint64_t b : {uint64_t(unit & 0xff), uint64_t(unit >> 8)}) {
            // The multiplication puts the byte into both 32-bit halves: 0x61 becomes
            // 0x0000006100000061. Each UTF-16 unit gives its low byte first, and the hash ends at
            // a zero unit.
            h ^= b * 0x100000001ull;
            h *= 0x100000001b3ull;
            h ^= h >> 12;
            h ^= h << 25;
            h ^= h >> 27;
        }
    }
    return h;
}

TINTWORK_STARTUP_PROVISION(ImageTextureCache, &startLoader, &stopLoader);

} // namespace

void CacheRecord::ensureLoaded() {
    if (loaded.load(std::memory_order_acquire)) {
        return;
    }
    Mutex::Guard guard(mutex);
    // Another thread may have finished the build while this one waited for the mutex.
    if (loaded.load(std::memory_order_acquire)) {
        return;
    }
    // Read before decoding, so if the source changes during the decode, the older stamp is kept
    // and the next request sees a difference.
    sourceTimeStamp = dataSource ? dataSource->getTimeStamp() : NONE;
    // A library error does not throw here but gives a texture that is not valid. The record still
    // counts as loaded, so the failure is shared and not retried while the time stamp stays the
    // same.
    texture = makeSharedPtr<ImageTexture>(dataSource, colorSpace, true);
    // Every waiter is called, in order, under the record's lock; the first
    // exception a waiter throws passes on afterwards and leaves the record
    // unloaded, so that the next request builds it again.
    waiters.notify(*texture);
    loaded.store(true, std::memory_order_release);
}

uint64_t recordKey(uint64_t fileHash, const ColorSpaceId& colorSpace) {
    // Unsigned arithmetic that wraps on overflow. For a file hash of 4 the shifts give 1 and 256,
    // so the key is 4 ^ (0x9e377aba + name hash).
    return fileHash ^ (0x9e3779b9ull + (fileHash >> 2) + (fileHash << 6) + nameHash(colorSpace.getName()));
}

FutureTexture::FutureTexture() noexcept = default;
FutureTexture::FutureTexture(SharedPtr<CacheRecord> record, CallbackLifetime registration) noexcept
    : m_record(std::move(record)), m_registration(std::move(registration)) {}
FutureTexture::FutureTexture(FutureTexture&&) noexcept = default;
FutureTexture& FutureTexture::operator=(FutureTexture&& other) noexcept {
    if (this != &other) {
        // The registration belongs to the waiter list inside the old record, so it is replaced
        // while that record is still held.
        m_registration = std::move(other.m_registration);
        m_record = std::move(other.m_record);
    }
    return *this;
}
FutureTexture::~FutureTexture() {
    m_registration.release();
    m_record = nullptr;
}

bool FutureTexture::isReady() const { return m_record && m_record->loaded.load(std::memory_order_acquire); }

SharedPtr<ImageTexture> FutureTexture::getImageTexture() const {
    return m_record ? m_record->getImageTexture() : SharedPtr<ImageTexture>();
}

FutureTexture getOrCreate(const TextureSourceHolder& source, const ColorSpaceId& colorSpace, ReadyCallback onReady) {
    if (!source) {
        // A record for no source is neither indexed nor queued. Its texture is built when
        // getImageTexture is called and then carries the error text.
        return FutureTexture(makeSharedPtr<CacheRecord>(source, colorSpace), CallbackLifetime());
    }
    const uint64_t key = recordKey(source->getCacheKey().getHash(), colorSpace);
    CacheGlobals& g = globals();
    // Both are declared outside the locked block, so a stale record that this function is the last
    // to hold is destroyed after the global mutex is released.
    SharedPtr<CacheRecord> chosen, found;
    {
        std::lock_guard lock(g.mutex);
        const auto entry = g.index.find(key);
        if (entry != g.index.end()) {
            found = entry->second.lock();
        }
        // The key alone names the record.
        if (found && (!found->loaded.load(std::memory_order_acquire) || source->getTimeStamp() == found->sourceTimeStamp)) {
            chosen = found;
        } else {
            chosen = makeSharedPtr<CacheRecord>(source, colorSpace);
            // Overwrites a dead or outdated entry. Holders of the old record keep its texture;
            // only new requests get the new one.
            g.index[key] = chosen;
            g.queue.push_back(chosen);
            g.wakeup.notify_all();
        }
    }
    found = nullptr;
    CallbackLifetime registration;
    if (onReady) {
        // Under the record's mutex the callback either finds the texture or joins the list before
        // ensureLoaded notifies it, so it cannot fall between the two. When a build is under way,
        // this waits until it ends.
        Mutex::Guard guard(chosen->mutex);
        if (chosen->texture) {
            onReady(*chosen->texture);
        } else {
            registration = chosen->waiters.add(std::move(onReady));
        }
    }
    return FutureTexture(std::move(chosen), std::move(registration));
}

SharedPtr<ImageTexture> getOrCreate(const TextureSourceHolder& source, const ColorSpaceId& colorSpace) {
    if (!source) {
        return makeSharedPtr<ImageTexture>(source, colorSpace, true);
    }
    // The new record is also in the loader's queue; whichever thread locks it first builds it, and
    // the other finds it loaded. The returned handle keeps the record alive after the temporary
    // FutureTexture is gone.
    return getOrCreate(source, colorSpace, ReadyCallback()).getImageTexture();
}

int64_t getMemoryUsage() {
    // The handles are released after the lock: the last one destroys its
    // texture, whose out-of-core clean-up takes the lock.
    Stack<SharedPtr<ImageTexture>> textures;
    int64_t sum = 0;
    {
        std::lock_guard lock(Detail::cacheMutex());
        textures = Detail::collectLoadedTextures();
        for (const SharedPtr<ImageTexture>& texture : textures) {
            // ImageTexture::getMemoryUsage takes no lock, so calling it under the global mutex
            // keeps the lock order.
            sum += texture->getMemoryUsage();
        }
    }
    return sum;
}

namespace {
std::atomic<int64_t> maxDecodedBytes{kDefaultMaxDecodedBytes};
} // namespace

// Relaxed order is enough for a single independent number. Each load reads it when it starts
// decoding, so a change leaves textures already built alone.
void setMaxDecodedBytes(int64_t bytes) { maxDecodedBytes.store(bytes, std::memory_order_relaxed); }

int64_t getMaxDecodedBytes() { return maxDecodedBytes.load(std::memory_order_relaxed); }

// Keeps the loader from taking the next record. A load in progress runs to its end, and callers of
// getImageTexture still build in their own threads.
void suspend() {
    CacheGlobals& g = globals();
    std::lock_guard lock(g.mutex);
    // A stop must not be undone, or stopLoader could wait forever in join.
    if (g.state != LoaderState::Stopping) {
        g.state = LoaderState::Suspended;
    }
}

void resume() {
    CacheGlobals& g = globals();
    std::lock_guard lock(g.mutex);
    if (g.state == LoaderState::Suspended) {
        g.state = LoaderState::Running;
        g.wakeup.notify_all();
    }
}

void startLoader() {
    CacheGlobals& g = globals();
    {
        std::lock_guard lock(g.mutex);
        // Set before the thread starts, because after an earlier stopLoader the state is still
        // Stopping and the new thread would return at once.
        g.state = LoaderState::Running;
    }
    g.loaderThread = Thread(Function<void()>(&loaderThreadMain));
    MipMapManager::removeStaleOutOfCoreFiles();
    Tintwork::Platform::makePrivateFolder(MipMapManager::getOffloadDirectory().genericStr().toStdString());
    MipMapManager::resetStats();
}

void stopLoader() {
    CacheGlobals& g = globals();
    {
        std::lock_guard lock(g.mutex);
        g.state = LoaderState::Stopping;
        g.wakeup.notify_all();
        g.index.clear();
    }
    // Joined without the lock, which the loader needs in order to see the new state. A load in
    // progress is finished first.
    g.loaderThread.join();
    MipMapManager::removeStaleOutOfCoreFiles();
}

namespace Detail {

std::mutex& cacheMutex() { return globals().mutex; }

// The caller holds cacheMutex, which guards the index, and releases the returned handles only
// after unlocking.
Stack<SharedPtr<ImageTexture>> collectLoadedTextures() {
    Stack<SharedPtr<ImageTexture>> textures;
    for (const auto& [key, weak] : globals().index) {
        // The flag shows that texture is set, as handle() requires, without taking the record's
        // mutex under the global one.
        if (const SharedPtr<CacheRecord> record = weak.lock(); record && record->loaded.load(std::memory_order_acquire)) {
            textures.add(record->handle());
        }
    }
    return textures;
}

} // namespace Detail
} // namespace Norix::ImageTextureCache
