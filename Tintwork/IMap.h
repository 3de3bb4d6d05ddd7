#pragma once
// The base of every map: an entity that builds its evaluator once, on the
// first request, under its own evaluator lock, and keeps it for its whole
// life. Property changes after that first request never reach the
// evaluator. Map graphs are acyclic; a build that reaches a map whose build
// is already running on the same thread is refused with the map's name.

#include <cstdint>

#include "NorixLib/base/Optional.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/thread/Mutex.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

class TINTWORK_API IMap : public Entity {
public:
    using OptimizedResult = OptimizedEvaluation;

    ~IMap() override;

    bool shouldTrackChildren() const override { return true; }
    /// The mapping channel, when the map knows it.
    virtual Optional<int32_t> getUvwChannel() const { return {}; }

    /// The map's evaluator and constant part, built on the first call; every
    /// caller (on any thread) gets the same evaluator. A failed build leaves
    /// nothing behind, so a later call builds again.
    OptimizedResult getEvaluator() const;

protected:
    IMap() = default;

    /// The uvw channel the map's input graph uses: the channel of the first UV
    /// mapper met in uvw mode (a mapper in another mode ends the walk with 0),
    /// or of the first map that reports one; 0 when there is none.
    int32_t deduceUvChannelFromGraph() const;

private:
    /// Builds the evaluator from the map's current data object; runs under
    /// the evaluator lock.
    virtual OptimizedResult getEvaluatorImpl() const = 0;

    mutable Mutex m_evaluatorLock;
    mutable Optional<OptimizedResult> m_evaluator;
};

} // namespace Norix
