#pragma once
// Walking the hits of one ray that a map asks the host to trace: the host
// answers a batch of hits at a time, nearest first, each beyond the ray's
// start; the walk moves the start past hits as the map decides and asks
// again. It never asks more than kMaxQueries times for one ray, and stops
// when a new batch would begin no farther along than the last, so a host
// that answers the same hits again cannot keep a point tracing for ever.

#include <algorithm>
#include <cstdint>

#include "Tintwork/IShadeContext.h"
#include "Tintwork/TraceRecords.h"

namespace Norix::GeometricMaps {

/// What the map makes of one hit.
enum class HitAction {
    Pass,    ///< go on with the next hit of the batch
    Advance, ///< the next batch begins at this hit; go on with the next hit
    Restart, ///< the next batch begins at this hit; ask for it now
    Stop,    ///< the ray is done
};

constexpr int32_t kMaxQueries = 64;

/// Traces the ray from its start to its end. After a batch whose hits were
/// all passed or advanced over, asks again only when `againAfterBatch`.
template <class Visit>
void walkRayHits(const IShadeContext& context, IShadeContext::TraceRayRecord& ray, bool againAfterBatch,
                 Visit&& visit) {
    for (int32_t query = 0; query < kMaxQueries && ray.start < ray.end; ++query) {
        IShadeContext::TraceResultRecord result;
        context.traceRay(ray, result);
        const int32_t count = std::min(std::max(result.count, int32_t(0)), IShadeContext::TraceResultRecord::kCapacity);
        if (count == 0)
            return;
        const float previous = ray.start;
        bool again = againAfterBatch;
        for (int32_t i = 0; i < count; ++i) {
            const HitAction action = visit(result.hits[i]);
            if (action == HitAction::Stop)
                return;
            if (action != HitAction::Pass)
                ray.start = result.hits[i].distance;
            if (action == HitAction::Restart) {
                again = true;
                break;
            }
        }
        if (!again || !(ray.start > previous))
            return;
    }
}

} // namespace Norix::GeometricMaps
