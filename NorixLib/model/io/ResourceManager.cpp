/*
 * Answers resource requests from two tables under the same key: finished results, and tasks whose
 * futures can still be shared. A request checks the stored result against its time stamp; a usable
 * one is wrapped in a ready task, otherwise the request moves into a load task. Either way, a live
 * task already listed for the key is returned instead. A load task runs on the scheduler, stores
 * its result and tells the observers. Where both locks are held, the mutex is taken before the
 * futures lock.
 */
#include "NorixLib/model/io/ResourceManager.h"

#include <unordered_map>
#include <utility>

#include "NorixLib/common/StartupTable.h"
#include "NorixLib/model/io/DataSource.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/ReaderWriterLock.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

namespace {

using State = ResourceManager::RequestState;
using LoadTask = SharedFutureTask<ResourceResult>;

// A cache key with its hash, computed once per request rather than once per
// table it is looked up in.
struct Key {
    explicit Key(const Io::FileId& fileId) : id(fileId), hash(fileId.getHash()) {}
    Io::FileId id;
    uint64_t hash;
    bool operator==(const Key& other) const noexcept { return id == other.id; }
};

struct KeyHash {
    size_t operator()(const Key& key) const noexcept { return size_t(key.hash); }
};

ResourceResult emptyResult() { return ResourceResult(SharedPtr<IResource>()); }

// Two absent stamps are equal, one absent stamp is a change; the values are compared only when
// both are set.
bool sameStamp(const Optional<Io::TimeStamp>& a, const Optional<Io::TimeStamp>& b) {
    return bool(a) == bool(b) && (!a || *a == *b);
}

// The functor of a task that only hands back a stored result.
struct ReadyResult {
    ResourceResult result;
    ResourceResult operator()() { return std::move(result); }
};

} // namespace

struct ResourceManager::Impl : Object {
    // Holds an error text or a weak pointer to the resource. Once that pointer has expired, the
    // next request for the key drops the entry and loads again.
    struct Entry {
        WeakPtr<IResource> resource;
        Optional<String> error;
        Optional<Io::TimeStamp> stamp;
    };

    // Load tasks get this instead of a strong pointer, so a task that outlives the manager skips
    // the table and the observers.
    WeakPtr<Impl> weakSelf;
    mutable RecursiveMutex mutex;
    std::unordered_map<Key, Entry, KeyHash> results;
    std::unordered_map<Key, WeakPtr<LoadTask>, KeyHash> futures;
    ReaderWriterLock futuresLock;
    Scheduler* scheduler = nullptr;
    CallbackList<const IResourceRequest&, State, const SharedPtr<ProgressHandler>&, const ResourceResult&> observers;

    void notify(const IResourceRequest& request, State state, const SharedPtr<ProgressHandler>& progress,
                const ResourceResult& result) {
        observers.notify(request, state, progress, result);
    }

    // A live, not cancelled task serving the key; REQUIRES the futures lock.
    SharedPtr<LoadTask> liveTask(const Key& key) const {
        const auto found = futures.find(key);
        if (found == futures.end()) return {};
        SharedPtr<LoadTask> task = found->second.lock();
        return task && task->getState() != TaskState::Cancelled ? task : SharedPtr<LoadTask>();
    }

    // Looks under the read lock first, so that requests joining a task do not block one another,
    // then again under the write lock, because another thread may have added a task in between.
    // makeTask runs only when both looks fail. A finished task whose future is still held also
    // counts as live and is shared.
    template <class F>
    SharedFuture<ResourceResult> shareOrSubmit(const Key& key, F&& makeTask) {
        {
            ReaderWriterLock::ReadGuard read(futuresLock);
            if (SharedPtr<LoadTask> task = liveTask(key)) return SharedFuture<ResourceResult>(std::move(task));
        }
        ReaderWriterLock::WriteGuard write(futuresLock);
        if (SharedPtr<LoadTask> task = liveTask(key)) return SharedFuture<ResourceResult>(std::move(task));
        SharedPtr<LoadTask> task = makeTask();
        SharedFuture<ResourceResult> future(task);
        futures[key] = WeakPtr<LoadTask>(task);
        scheduler->submit(SharedPtr<Task>(task), TaskPriority::Normal, -2);
        return future;
    }

    void store(const Key& key, const ResourceResult& result, const Optional<Io::TimeStamp>& stamp) {
        Mutex::Guard guard(mutex);
        Entry entry;
        if (result) {
            entry.resource = WeakPtr<IResource>(result.value());
        } else {
            entry.error = result.error();
        }
        entry.stamp = stamp;
        results[key] = std::move(entry);
    }

    SharedFuture<ResourceResult> getResource(AutoPtr<IResourceRequest> request);
};

namespace {

// The functor of a load task: owns the request until the load ends.
struct RequestHandler {
    AutoPtr<IResourceRequest> request;
    WeakPtr<ResourceManager::Impl> impl;
    bool queuedNotified = false;
    bool ran = false;

    RequestHandler(AutoPtr<IResourceRequest> taken, WeakPtr<ResourceManager::Impl> owner)
        : request(std::move(taken)), impl(std::move(owner)) {}
    // Moving leaves the other handler without a request, so its destructor reports nothing.
    RequestHandler(RequestHandler&& other) noexcept
        : request(std::move(other.request)), impl(std::move(other.impl)), queuedNotified(other.queuedNotified),
          ran(other.ran) {}
    RequestHandler(const RequestHandler&) = delete;

    // Reports Cancelled only for a request that was announced as Queued and did not complete its
    // run. A handler left over because a live task was joined still has queuedNotified false and
    // goes silently.
    ~RequestHandler() {
        if (!request || ran || !queuedNotified) return;
        if (SharedPtr<ResourceManager::Impl> owner = impl.lock()) {
            try {
                owner->notify(*request, State::Cancelled, {}, emptyResult());
            } catch (...) {
                // A destructor cannot pass the observer's exception on.
            }
        }
    }

    // The manager is locked before and after the load but not during it, so it may be destroyed
    // meanwhile; the result then reaches the future without being stored or announced.
    ResourceResult operator()() {
        const Optional<String> name = request->getName();
        String title(u"Loading resource");
        if (name) title << u' ' << *name;
        SharedPtr<ProgressHandler> progress;
        if (SharedPtr<ResourceManager::Impl> owner = impl.lock()) {
            progress = makeSharedPtr<ProgressHandler>(title.view());
            owner->notify(*request, State::Started, progress, emptyResult());
        }
        // Key and stamp are read before the load. If the source changes while loading, the result
        // carries the old stamp and the next request loads again.
        const Io::FileId key = request->getCacheKey();
        const Optional<Io::TimeStamp> stamp = request->getTimeStamp();
        ResourceResult result = emptyResult();
        try {
            result = request->load(progress ? progress->makeTask() : TaskProgress());
        } catch (const CancelException&) {
            // Cancelling becomes an error text, for a resource named rock "Loading resource rock
            // cancelled", and is stored like any other failure.
            result = Unexpected(String(title) << u" cancelled");
        } catch (const std::exception& e) {
            result = Unexpected(String(u"Uncaught exception: ") << exceptionToString(e));
        }
        // Anything else leaves the task with the request still here: the
        // handler's destruction reports it cancelled.
        ran = true;
        if (SharedPtr<ResourceManager::Impl> owner = impl.lock()) {
            // Storing comes before Finished, so an observer reacting to that state finds the
            // result in the table.
            owner->store(Key(key), result, stamp);
            owner->notify(*request, State::Finished, {}, result);
        }
        // The task can live on as long as its future is held, so the request is freed here and not
        // with the task.
        request.reset();
        progress.reset();
        return result;
    }
};

} // namespace

SharedFuture<ResourceResult> ResourceManager::Impl::getResource(AutoPtr<IResourceRequest> request) {
    const Key key(request->getCacheKey());
    const Optional<Io::TimeStamp> stamp = request->getTimeStamp();
    Optional<ResourceResult> cached;
    {
        Mutex::Guard guard(mutex);
        const auto found = results.find(key);
        if (found != results.end()) {
            // A changed stamp drops the task along with the result, or a finished task that is
            // still held would be shared and hand out the old resource. With 10 stored and 12
            // requested, both go and a new load is queued.
            if (!sameStamp(found->second.stamp, stamp)) {
                ReaderWriterLock::WriteGuard write(futuresLock);
                futures.erase(key);
                write.release();
                results.erase(found);
            } else if (found->second.error) {
                cached = ResourceResult(Unexpected(*found->second.error));
            } else if (SharedPtr<IResource> alive = found->second.resource.lock()) {
                cached = ResourceResult(std::move(alive));
            } else {
                results.erase(found);
            }
        }
    }
    // Observers hear Cached after the mutex is released. If a live task exists for the key,
    // shareOrSubmit returns that one and the ready task is not built.
    if (cached) {
        notify(*request, State::Cached, {}, *cached);
        request.reset();
        return shareOrSubmit(key, [&] {
            return SharedPtr<LoadTask>(makeSharedPtr<SharedFunctionTask<ResourceResult, ReadyResult>>(
                ReadyResult{std::move(*cached)}));
        });
    }
    RequestHandler handler(std::move(request), weakSelf);
    return shareOrSubmit(key, [&] {
        auto task = makeSharedPtr<SharedFunctionTask<ResourceResult, RequestHandler>>(std::move(handler));
        // The flag belongs on the handler inside the task, the one that will run or be destroyed.
        // Queued is told before the submit, so it precedes Started; the futures lock is held
        // during this call.
        RequestHandler& queued = task->work();
        queued.queuedNotified = true;
        notify(*queued.request, State::Queued, {}, emptyResult());
        return SharedPtr<LoadTask>(std::move(task));
    });
}

ResourceManager::ResourceManager(Scheduler& scheduler) : m_impl(makeSharedPtr<Impl>()) {
    m_impl->weakSelf = WeakPtr<Impl>(m_impl);
    m_impl->scheduler = &scheduler;
}

ResourceManager::~ResourceManager() = default;

SharedFuture<ResourceResult> ResourceManager::getResource(AutoPtr<IResourceRequest> request) {
    return m_impl->getResource(std::move(request));
}

CallbackLifetime ResourceManager::addRequestObserver(Observer observer) {
    return m_impl->observers.add(std::move(observer));
}

void ResourceManager::clearAllResources() {
    Mutex::Guard guard(m_impl->mutex);
    // A load still running adds its result to the emptied table when it ends.
    m_impl->results.clear();
    ReaderWriterLock::WriteGuard write(m_impl->futuresLock);
    m_impl->futures.clear();
}

void ResourceManager::clearFailedResources() {
    Impl& impl = *m_impl;
    Mutex::Guard guard(impl.mutex);
    {
        // Futures go first, because the error entries that single them out are erased below. A
        // failed task left here could be shared again in place of a new load.
        ReaderWriterLock::WriteGuard write(impl.futuresLock);
        for (auto it = impl.futures.begin(); it != impl.futures.end();) {
            const auto entry = impl.results.find(it->first);
            it = entry != impl.results.end() && entry->second.error ? impl.futures.erase(it) : std::next(it);
        }
    }
    for (auto it = impl.results.begin(); it != impl.results.end();) {
        it = it->second.error ? impl.results.erase(it) : std::next(it);
    }
}

int64_t ResourceManager::getMemoryUsage() const {
    Mutex::Guard guard(m_impl->mutex);
    int64_t total = 0;
    for (const auto& [key, entry] : m_impl->results) {
        if (SharedPtr<IResource> resource = entry.resource.lock()) {
            const int64_t usage = resource->getMemoryUsage();
            // Zero and negative sizes add nothing: 300, -1 and 200 give 500.
            if (usage >= 1) total += usage;
        }
    }
    return total;
}

// The global manager and its scheduler.

namespace {

int g_parallelWorkers = 2;
SchedulerWorkerThreadPriority g_workerPriority = SchedulerWorkerThreadPriority::Idle;
Scheduler* g_scheduler = nullptr;
ResourceManager* g_manager = nullptr;

// The manager goes first because it points to the scheduler. With nothing running, both deletes
// act on null and do nothing.
void stopGlobalManager() {
    delete std::exchange(g_manager, nullptr);
    delete std::exchange(g_scheduler, nullptr);
}

void startGlobalManager() {
    stopGlobalManager();
    g_scheduler = new Scheduler(String(u"ResourceManager"), g_workerPriority, NONE);
    g_scheduler->setParallelWorkerThreadsCount(g_parallelWorkers);
    g_manager = new ResourceManager(*g_scheduler);
}

} // namespace

void ResourceManager::clearAllResourcesAndWait() {
    Stack<SharedPtr<LoadTask>> inFlight;
    // The tasks are collected before the clearing empties their table. Strong pointers keep them
    // alive for the wait, which holds no lock, so the loads can still store their results.
    if (this != g_manager) {
        ReaderWriterLock::ReadGuard read(m_impl->futuresLock);
        for (const auto& [key, weak] : m_impl->futures) {
            if (SharedPtr<LoadTask> task = weak.lock()) inFlight.push(std::move(task));
        }
    }
    clearAllResources();
    if (this == g_manager) {
        g_scheduler->shutdown();
        return;
    }
    for (const SharedPtr<LoadTask>& task : inFlight) {
        try {
            task->wait();
        } catch (...) {
            // A failed load is its futures' business; this only waits.
        }
    }
}

void ResourceManager::configure(int parallelWorkerCount, SchedulerWorkerThreadPriority priority) {
    g_parallelWorkers = parallelWorkerCount;
    g_workerPriority = priority;
}

ResourceManager& ResourceManager::getInstance() {
    if (g_manager == nullptr) throw Exception(u"The resource manager is not running.");
    return *g_manager;
}

// Requests over data sources.

DataSourceResourceRequest::DataSourceResourceRequest(EntityHolder<const IDataSource> source,
                                                     EntityHolder<const Entity> requester) {
    // The request loads from its own copy, so later changes to the state of the caller's source do
    // not reach a waiting load. The cast requires makeNewInstance to return a data source.
    EntityHolder<Entity> copy = source->makeNewInstance();
    auto* copied = static_cast<IDataSource*>(copy.get());
    m_source = EntityHolder<IDataSource>(SharedPtr<IDataSource>(copy.sharedPtr(), copied));
    static_cast<IDataSource&>(*m_source).copyStateFrom(*source);
    // Held weakly, so a waiting request does not keep its requester alive; getRequester must be
    // expected to return null.
    m_requester = requester ? WeakEntityHolder<const Entity>(requester) : WeakEntityHolder<const Entity>(source);
}

DataSourceResourceRequest::~DataSourceResourceRequest() = default;

Io::FileId DataSourceResourceRequest::getCacheKey() const {
    // typeid gives the most derived class, so two request classes over the same source are keyed
    // apart and do not receive each other's resources.
    return Io::FileId::createPseudoId(TypeIndex(typeid(*this)).getHash(), m_source->getCacheKey());
}

Optional<Io::TimeStamp> DataSourceResourceRequest::getTimeStamp() const { return m_source->getTimeStamp(); }

Optional<String> DataSourceResourceRequest::getName() const { return m_source->getName(); }

EntityHolder<const Entity> DataSourceResourceRequest::getRequester() const { return m_requester.lock(); }

NORIX_STARTUP_PROVISION(ResourceManager, &startGlobalManager, &stopGlobalManager);

} // namespace Norix
