// The resource manager: shared loads, the results table and its time
// stamps, failures, cancellation, observer states and the global manager.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/io/FileDataSource.h"
#include "NorixLib/model/io/ResourceManager.h"

namespace {

using namespace Norix;
using State = ResourceManager::RequestState;

// Loads small fake resources through a manager whose scheduler has one worker, and checks how
// often loads run and which states are reported. A test calls ask(), which wraps a key, an
// optional time stamp and a planned outcome in a request. Its load() waits at a gate, counts
// itself in a shared log and then returns or throws, while an observer records each reported state
// as a line of text. Closing the gate before asking and releasing it later fixes the order of
// events between the test and the worker.
struct Blob : IResource {
    explicit Blob(int64_t bytes) : bytes(bytes) {}
    int64_t getMemoryUsage() const override { return bytes; }
    int64_t bytes;
};

// A gate a load waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Starts open, so tests that do not depend on timing pass without touching the gate.
    bool open = true;
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Notifies after the lock is dropped, so that a woken load does not at once block on the
        // mutex again.
        changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex);
        // The condition is tested under the lock before each wait, so a gate opened earlier is not
        // missed and a spurious wakeup lets no load through.
        changed.wait(lock, [this] { return open; });
    }
};

// Written by worker threads while the test reads it, hence the atomics. Requests keep a reference
// to it, so it must outlive every load that uses it.
struct LoadLog {
    std::atomic<int> loads{0};
    Gate gate;
    // Set before the gate is reached: once it is true, the worker is inside load() and not free
    // for another task.
    std::atomic<bool> started{false};
};

// What load() does once it is past the gate: give a blob, return an error value, throw a standard
// exception, throw an int, or give a blob unless the load has been cancelled.
enum class Outcome { Resource, Error, Throw, ThrowOther, CheckCancel };

class Request : public IResourceRequest {
public:
    // A null name makes a request without a name, which changes the wording of the cancellation
    // error.
    Request(LoadLog& setup, uint64_t key, Optional<Io::TimeStamp> stamp, Outcome outcome = Outcome::Resource,
            int64_t bytes = 10, const char16_t* name = u"r")
        : m_setup(setup), m_key(key), m_stamp(stamp), m_outcome(outcome), m_bytes(bytes),
          m_name(name ? Optional<String>(String(name)) : Optional<String>()) {}
    // Requests made with the same number get the same id, and so stand for the same resource to
    // the manager.
    Io::FileId getCacheKey() const override { return Io::FileId::createPseudoId(m_key); }
    Optional<Io::TimeStamp> getTimeStamp() const override { return m_stamp; }
    Optional<String> getName() const override { return m_name; }
    EntityHolder<const Entity> getRequester() const override { return {}; }
    ResourceResult load(TaskProgress progress) override {
        m_setup.started = true;
        m_setup.gate.pass();
        // Counted after the gate and before the outcome: failing loads count too, while a load
        // still held at the gate does not.
        ++m_setup.loads;
        switch (m_outcome) {
        case Outcome::Error: return Unexpected(String(u"broken"));
        case Outcome::Throw: throw std::runtime_error("boom");
        case Outcome::ThrowOther: throw 42;
        // If nobody cancelled, this leaves the switch and returns a blob just as Resource does.
        case Outcome::CheckCancel: progress.throwIfCancelled(); break;
        case Outcome::Resource: break;
        }
        return SharedPtr<IResource>(makeSharedPtr<Blob>(m_bytes));
    }

private:
    LoadLog& m_setup;
    uint64_t m_key;
    Optional<Io::TimeStamp> m_stamp;
    Outcome m_outcome;
    int64_t m_bytes;
    Optional<String> m_name;
};

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        Lib::startup();
        // One worker makes the order definite: a load held at the gate keeps later requests
        // waiting in the queue.
        scheduler = std::make_unique<Scheduler>(String(u"test"), SchedulerWorkerThreadPriority::Normal, 1);
        manager = std::make_unique<ResourceManager>(*scheduler);
        observer = manager->addRequestObserver(
            [this](const IResourceRequest& request, State state, const SharedPtr<ProgressHandler>& progress,
                   const ResourceResult& result) {
                // Reports can come from an asking thread as well as from the worker, so the log
                // needs a lock.
                std::lock_guard lock(logMutex);
                std::string line = std::to_string(request.getCacheKey().getHash() % 1000) + ":";
                line += std::to_string(int(state));
                if (state == State::Finished && !result) line += " " + result.error().toStdString();
                log.push_back(line);
                (void)progress;
                // Cancels from within the report, before load() looks at its progress, so that a
                // CheckCancel load then throws.
                if (state == State::Started && cancelOnStart) progress->cancel();
            });
    }
    void TearDown() override {
        // Runs against the order of SetUp(): the observer writes into the fixture, the manager
        // works on the scheduler, and both need the library to be started.
        observer.release();
        manager.reset();
        scheduler.reset();
        Lib::shutdown();
    }
    SharedFuture<ResourceResult> ask(uint64_t key, Optional<Io::TimeStamp> stamp = NONE,
                                     Outcome outcome = Outcome::Resource, int64_t bytes = 10,
                                     const char16_t* name = u"r") {
        return manager->getResource(AutoPtr<IResourceRequest>(new Request(setup, key, stamp, outcome, bytes, name)));
    }
    // Must build the number just as the observer does, or the expected lines would not match the
    // log.
    std::string key(uint64_t k) const { return std::to_string(Io::FileId::createPseudoId(k).getHash() % 1000); }
    // Returns a copy, so a test can search it while reports are still being added.
    std::vector<std::string> states() {
        std::lock_guard lock(logMutex);
        return log;
    }

    LoadLog setup;
    std::unique_ptr<Scheduler> scheduler;
    std::unique_ptr<ResourceManager> manager;
    CallbackLifetime observer;
    std::mutex logMutex;
    std::vector<std::string> log;
    bool cancelOnStart = false;
};

TEST_F(Resources, EqualKeysShareOneLoadAndCacheWhileAlive) {
    // While the gate is closed the first load cannot finish, so the second request is sure to meet
    // it under way.
    setup.gate.close();
    auto first = ask(1);
    auto second = ask(1);
    setup.gate.release();
    // These pointers also keep the resource alive, which the cached answer further down depends
    // on.
    const SharedPtr<IResource> a = first.get().value(), b = second.get().value();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(setup.loads, 1);
    // One set of states for two requests: the second joined the running load without a report of
    // its own.
    EXPECT_EQ(states(), (std::vector<std::string>{key(1) + ":0", key(1) + ":1", key(1) + ":2"}));

    auto cached = ask(1);  // the resource is alive: no load
    EXPECT_EQ(cached.get().value().get(), a.get());
    EXPECT_EQ(setup.loads, 1);
    EXPECT_EQ(states().back(), key(1) + ":3");
    // 10 is the size ask() gives by default; the blob counts once, however many requests share it.
    EXPECT_EQ(manager->getMemoryUsage(), 10);

    auto changed = ask(1, Io::TimeStamp{5});  // another time stamp loads again
    EXPECT_NE(changed.get().value().get(), a.get());
    EXPECT_EQ(setup.loads, 2);
}

// The worker lets go of a finished task a moment after its waiters wake;
// until then the task's value keeps the resource alive.
bool eventually(const std::function<bool()>& condition) {
    // Up to 2000 tries with a millisecond between them, so it gives up after two seconds or
    // somewhat more; one last check follows the final sleep.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

TEST_F(Resources, ReleasedResourcesLoadAgain) {
    {
        auto future = ask(2);
        EXPECT_TRUE(future.get());
    }
    // Usage 0 shows that the blob is gone. Asking any sooner could still find it alive and leave
    // the count of loads at 1.
    EXPECT_TRUE(eventually([this] { return manager->getMemoryUsage() == 0; }));
    auto again = ask(2);
    EXPECT_TRUE(again.get());
    EXPECT_EQ(setup.loads, 2);
}

TEST_F(Resources, FailuresAreCachedUntilCleared) {
    EXPECT_EQ(ask(3, NONE, Outcome::Error).get().error(), String(u"broken"));
    // A failure leaves no resource to keep alive, yet this request is answered from the table, as
    // the state 3 below shows.
    EXPECT_EQ(ask(3, NONE, Outcome::Error).get().error(), String(u"broken"));
    EXPECT_EQ(setup.loads, 1);
    EXPECT_EQ(states().back(), key(3) + ":3");
    manager->clearFailedResources();
    EXPECT_FALSE(ask(3, NONE, Outcome::Error).get());
    EXPECT_EQ(setup.loads, 2);
    // A standard exception is turned into an error result that carries its text, so get() does not
    // throw.
    EXPECT_EQ(ask(4, NONE, Outcome::Throw).get().error(), String(u"Uncaught exception: boom"));
}

TEST_F(Resources, CancelledThroughProgressAndUnnamed) {
    cancelOnStart = true;
    EXPECT_EQ(ask(5, NONE, Outcome::CheckCancel, 1, nullptr).get().error(), String(u"Loading resource cancelled"));
    EXPECT_EQ(ask(6, NONE, Outcome::CheckCancel, 1, u"tex").get().error(),
              String(u"Loading resource tex cancelled"));
}

TEST_F(Resources, UnheldFutureIsNotRun) {
    setup.gate.close();
    auto busy = ask(7);  // occupies the one worker
    while (!setup.started) std::this_thread::yield();
    { auto dropped = ask(8); }
    // The only future for key 8 is gone by now, while its task still waits behind the held load.
    // Opening the gate sooner could have let that task run.
    setup.gate.release();
    EXPECT_TRUE(busy.get());
    scheduler->shutdown();  // waits until the queue is worked off
    // Only key 7 was loaded. Key 8 ended in state 4 without ever being reported as started.
    EXPECT_EQ(setup.loads, 1);
    const auto seen = states();
    EXPECT_NE(std::find(seen.begin(), seen.end(), key(8) + ":4"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), key(8) + ":1"), seen.end());
}

TEST_F(Resources, ALoadThrowingANonStandardExceptionIsReportedCancelled) {
    {
        auto future = ask(9, NONE, Outcome::ThrowOther);
        // The int comes out of the future unchanged; unlike a standard exception it does not
        // become an error result.
        EXPECT_THROW(future.get(), int);
    }
    scheduler->shutdown(); // the task is gone once its worker let go of it
    EXPECT_TRUE(eventually([this] {
        const auto seen = states();
        return std::find(seen.begin(), seen.end(), key(9) + ":4") != seen.end();
    }));
    const auto seen = states();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), key(9) + ":2"), seen.end()) << "no Finished";
}

TEST_F(Resources, AThrowingObserverLetsTheOthersRunAndThrowsOn) {
    const CallbackLifetime thrower = manager->addRequestObserver(
        [](const IResourceRequest&, State state, const SharedPtr<ProgressHandler>&, const ResourceResult&) {
            if (state == State::Queued) throw std::runtime_error("observer");
        });
    // The queued state is reported from within getResource(), so the observer's exception reaches
    // the thread that asks.
    EXPECT_THROW(ask(13), std::runtime_error);
    EXPECT_EQ(states().front(), key(13) + ":0") << "the first observer still saw the request queued";
}

TEST_F(Resources, ADestroyedManagerLetsHeldLoadsFinishUnreported) {
    setup.gate.close();
    auto running = ask(14);
    while (!setup.started) std::this_thread::yield();
    auto waiting = ask(15);
    // At this moment load 14 is held at the gate and 15 waits behind it. The futures still hold
    // both tasks and the scheduler lives on, so they can finish without the manager.
    manager.reset();
    setup.gate.release();
    EXPECT_TRUE(running.get());
    EXPECT_TRUE(waiting.get());
    const auto seen = states();
    // The end of 14 and the start of 15 both came after the manager was gone, so neither was
    // reported.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), key(14) + ":2"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), key(15) + ":1"), seen.end());
}

TEST_F(Resources, MemoryUsageCountsPositiveLiveResources) {
    auto a = ask(9, NONE, Outcome::Resource, 100), b = ask(10, NONE, Outcome::Resource, -5),
         c = ask(11, NONE, Outcome::Resource, 0);
    // The pointers keep all three blobs alive while usage is taken. Of the sizes 100, -5 and 0 the
    // negative one is left out, so the total is 100 and not 95.
    const auto ra = a.get().value(), rb = b.get().value(), rc = c.get().value();
    EXPECT_EQ(manager->getMemoryUsage(), 100);
}

TEST_F(Resources, ManyThreadsAskingOneKeyMakeOneLoad) {
    setup.gate.close();
    std::vector<std::thread> threads;
    std::vector<SharedPtr<IResource>> got(8);
    std::mutex futuresMutex;
    std::vector<SharedFuture<ResourceResult>> futures;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // Asks outside the lock, which guards only the vector, so that the threads really
            // compete inside the manager.
            auto future = ask(12);
            std::lock_guard lock(futuresMutex);
            futures.push_back(future);
        });
    }
    // All eight threads have asked before the gate opens, so no request can come after the load
    // and be answered from the table.
    for (auto& thread : threads) thread.join();
    setup.gate.release();
    for (auto& future : futures) EXPECT_EQ(future.get().value().get(), futures[0].get().value().get());
    EXPECT_EQ(setup.loads, 1);
}

TEST_F(Resources, ClearAndWaitOnOwnManagerWaitsForItsLoads) {
    setup.gate.close();
    auto pending = ask(13);
    std::thread opener([&] {
        // Gives the main thread time to begin waiting. The gate has to be opened from another
        // thread, since the main one is blocked inside the call.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        setup.gate.release();
    });
    manager->clearAllResourcesAndWait();
    // Checked before get(), which would itself wait for the load and so hide a call that returned
    // too early.
    EXPECT_TRUE(pending.isReady());
    opener.join();
    EXPECT_TRUE(pending.get());
    // The global manager's scheduler still runs.
    EXPECT_EQ(ResourceManager::getInstance().getMemoryUsage(), 0);
}

// Requests of two classes over one source.
struct FirstKind : DataSourceResourceRequest {
    using DataSourceResourceRequest::DataSourceResourceRequest;
    ResourceResult load(TaskProgress) override { return SharedPtr<IResource>(makeSharedPtr<Blob>(1)); }
};
// Differs from its base in nothing but its class, so a different cache key can only come from the
// class.
struct SecondKind : FirstKind {
    using FirstKind::FirstKind;
};

TEST_F(Resources, DataSourceRequestsAreKeyedByClass) {
    // The file need not exist, as the requests are only asked for their key, name, requester and
    // time stamp and are not loaded.
    const auto source = FileDataSource::create(Io::Path(String(u"/nowhere/a.png")), Io::getSystemVfs(), NONE);
    const FirstKind first(source, {});
    const SecondKind second(source, {});
    EXPECT_FALSE(first.getCacheKey() == second.getCacheKey());
    EXPECT_EQ(*first.getName(), String(u"a.png"));
    EXPECT_EQ(first.getRequester().get(), source.get());
    EXPECT_FALSE(first.getTimeStamp());
}

// Uses no fixture, so Lib::startup() has not been called for this test.
TEST(GlobalResourceManager, IsAbsentOutsideTheLibrarysStart) {
    EXPECT_THROW((void)ResourceManager::getInstance().getMemoryUsage(), Exception);
}

TEST_F(Resources, GlobalManagerRunsOnItsScheduler) {
    // Declared before the future because the request keeps a reference to it. The load runs on the
    // global manager's scheduler and not on the fixture's.
    LoadLog global;
    auto future = ResourceManager::getInstance().getResource(AutoPtr<IResourceRequest>(new Request(global, 14, NONE)));
    EXPECT_TRUE(future.get());
    EXPECT_EQ(global.loads, 1);
}

} // namespace
