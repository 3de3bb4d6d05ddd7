#include "Tintwork/IMap.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/entities/EntityNames.h"
#include "Tintwork/ClassRegistration.h"

namespace Norix {
namespace {

const StringView g_className = Tintwork::registerAbstractEntityClass<IMap>();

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

} // namespace

IMap::~IMap() { m_evaluator.reset(); }

StringView IMap::getBaseClassName() { return g_className; }

IMap::OptimizedResult IMap::getEvaluator() const {
    if (isBuilding(this)) {
        throw Exception(String(u"The map ") << StringView(getEntityInstanceUiName(getHolder())).quoted()
                                            << u" is an input of itself; map graphs must not have cycles.");
    }
    Mutex::Guard guard(m_evaluatorLock);
    if (!m_evaluator) {
        const BuildScope scope(this);
        OptimizedResult built = getEvaluatorImpl();
        m_evaluator.reset();
        m_evaluator.emplace(std::move(built));
    }
    return *m_evaluator;
}

} // namespace Norix
