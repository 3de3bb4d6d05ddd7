#include "Tintwork/IMap.h"

#include <mutex>
#include <thread>
#include <unordered_map>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/entities/EntityNames.h"
#include "Tintwork/ClassRegistration.h"

namespace Norix {
namespace {

[[maybe_unused]] const StringView g_className = Tintwork::registerAbstractEntityClass<IMap>();

// The builds running on this thread, innermost first; the frames live on the
// stack of getEvaluator.
struct BuildFrame {
    const IMap* map;
    const BuildFrame* outer;
};
thread_local const BuildFrame* t_innermostBuild = nullptr;

class BuildScope {
public:
    explicit BuildScope(const IMap* map) : m_frame{map, t_innermostBuild} { t_innermostBuild = &m_frame; }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;
    ~BuildScope() { t_innermostBuild = m_frame.outer; }

private:
    BuildFrame m_frame;
};

bool isBuilding(const IMap* map) {
    for (const BuildFrame* frame = t_innermostBuild; frame != nullptr; frame = frame->outer) {
        if (frame->map == map) {
            return true;
        }
    }
    return false;
}

// Which thread builds which map, and which map each thread waits for, across
// threads: a thread that would wait for a map whose builder (through the maps
// those builders wait for) waits for this thread is in a cycle of the map
// graph and is refused instead of waiting. Checking and recording a wait is
// one step under the table's lock, so of the threads that close a cycle the
// last one to arrive sees it; the others are refused by the thread-local check
// once its build has unwound.
class BuildTable {
public:
    /// False, recording nothing, when waiting for the map would close a cycle.
    bool beginWait(const IMap* map) {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard lock(m_mutex);
        const IMap* next = map;
        for (size_t steps = 0; steps <= m_waiting.size(); ++steps) {
            const auto builder = m_builders.find(next);
            if (builder == m_builders.end()) {
                break;
            }
            if (builder->second == self) {
                return false;
            }
            const auto waits = m_waiting.find(builder->second);
            if (waits == m_waiting.end()) {
                break;
            }
            next = waits->second;
        }
        m_waiting[self] = map;
        return true;
    }
    void endWait() {
        std::lock_guard lock(m_mutex);
        m_waiting.erase(std::this_thread::get_id());
    }
    void beginBuild(const IMap* map) {
        std::lock_guard lock(m_mutex);
        m_builders[map] = std::this_thread::get_id();
    }
    void endBuild(const IMap* map) {
        std::lock_guard lock(m_mutex);
        m_builders.erase(map);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<const IMap*, std::thread::id> m_builders;
    std::unordered_map<std::thread::id, const IMap*> m_waiting;
};

BuildTable& buildTable() {
    static BuildTable table;
    return table;
}

/// A build recorded in the table (and on this thread's stack) while it runs.
class RecordedBuild {
public:
    explicit RecordedBuild(const IMap* map) : m_map(map), m_scope(map) { buildTable().beginBuild(map); }
    RecordedBuild(const RecordedBuild&) = delete;
    RecordedBuild& operator=(const RecordedBuild&) = delete;
    ~RecordedBuild() { buildTable().endBuild(m_map); }

private:
    const IMap* m_map;
    BuildScope m_scope;
};

} // namespace

IMap::~IMap() { m_evaluator.reset(); }

IMap::OptimizedResult IMap::getEvaluator() const {
    const auto refuseCycle = [this] {
        throw Exception(String(u"The map ") << StringView(getEntityInstanceUiName(getHolder())).quoted()
                                            << u" is an input of itself; map graphs must not have cycles.");
    };
    if (isBuilding(this)) {
        refuseCycle();
    }
    // Only a thread inside a build can close a cycle by waiting.
    const bool insideBuild = t_innermostBuild != nullptr;
    if (insideBuild && !buildTable().beginWait(this)) {
        refuseCycle();
    }
    Mutex::Guard guard(m_evaluatorLock);
    if (insideBuild) {
        buildTable().endWait();
    }
    if (!m_evaluator) {
        const RecordedBuild build(this);
        OptimizedResult built = getEvaluatorImpl();
        m_evaluator.reset();
        m_evaluator.emplace(std::move(built));
    }
    return *m_evaluator;
}

} // namespace Norix
