#pragma once
// Loads resources in the background and shares them. A request knows how to
// load one resource; the manager answers it with a shared future of the
// resource or an error text. Requests with equal cache keys share one load
// while it runs; a finished result is served again without loading while
// the request's time stamp is unchanged and the resource still lives (or
// the load failed). Neither table keeps a resource alive. Observers follow
// every request through its states.
//
// The global manager runs on its own scheduler "ResourceManager", made by
// the start-up item "Resource Manager" (configure before start-up).

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/Scheduler.h"
#include "NorixLib/thread/SharedFuture.h"
#include "NorixLib/utility/CallbackList.h"
#include "NorixLib/utility/TaskProgress.h"

namespace Norix {

class IDataSource;

class NORIX_API IResource : public Polymorphic {
public:
    /// Bytes the resource occupies.
    virtual int64_t getMemoryUsage() const = 0;
};

using ResourceResult = Expected<SharedPtr<IResource>, String>;

class NORIX_API IResourceRequest : public Polymorphic {
public:
    virtual Io::FileId getCacheKey() const = 0;
    virtual Optional<Io::TimeStamp> getTimeStamp() const = 0;
    virtual Optional<String> getName() const = 0;
    /// Who asked, for observers.
    virtual EntityHolder<const Entity> getRequester() const = 0;
    virtual ResourceResult load(TaskProgress progress) = 0;
};

class NORIX_API ResourceManager {
public:
    enum class RequestState : int32_t { Queued = 0, Started = 1, Finished = 2, Cached = 3, Cancelled = 4 };
    /// The progress handler comes with Started; the result with Finished
    /// and Cached (the others pass a null resource).
    using Observer = Function<void(const IResourceRequest&, RequestState, const SharedPtr<ProgressHandler>&,
                                   const ResourceResult&)>;
    struct Impl;

    explicit ResourceManager(Scheduler& scheduler);
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    ~ResourceManager();

    SharedFuture<ResourceResult> getResource(AutoPtr<IResourceRequest> request);
    CallbackLifetime addRequestObserver(Observer observer);
    /// Forgets every result; loads in flight go on.
    void clearAllResources();
    /// clearAllResources, then waits: the global manager shuts its scheduler
    /// down; any other manager waits for the loads it has in flight.
    void clearAllResourcesAndWait();
    /// Forgets the failed results and their futures.
    void clearFailedResources();
    /// Of the results whose resources still live.
    int64_t getMemoryUsage() const;

    /// Settings of the global manager's scheduler, read by the next start-up.
    static void configure(int parallelWorkerCount, SchedulerWorkerThreadPriority priority);
    /// Between the library's start-up and shut-down.
    static ResourceManager& getInstance();

private:
    SharedPtr<Impl> m_impl;
};

/// A request that loads from a private copy of a data source; the loading
/// is the subclass's.
class NORIX_API DataSourceResourceRequest : public IResourceRequest {
public:
    /// Without a requester, the caller's source stands for it.
    DataSourceResourceRequest(EntityHolder<const IDataSource> source, EntityHolder<const Entity> requester);
    ~DataSourceResourceRequest() override;

    /// Keyed by the request's class and the source's key.
    Io::FileId getCacheKey() const override;
    Optional<Io::TimeStamp> getTimeStamp() const override;
    Optional<String> getName() const override;
    EntityHolder<const Entity> getRequester() const override;

protected:
    const IDataSource& getSource() const noexcept { return *m_source; }

private:
    EntityHolder<IDataSource> m_source;
    WeakEntityHolder<const Entity> m_requester;
};

} // namespace Norix
