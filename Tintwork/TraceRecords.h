#pragma once
// The two records of IShadeContext::traceRay: the ray a map asks the host to
// trace, and the batch of hits the host answers along it. A batch holds the
// hits nearest to the ray's start distance, in order along the ray; a map
// that wants the hits beyond the last one asks again from its distance.

#include <cstdint>

#include "NorixLib/geometry/Color.h"
#include "Tintwork/IShadeContext.h"

namespace Norix {

struct IShadeContext::TraceRayRecord {
    PrecisePos origin;
    Dir direction;
    float start = 0.0f; ///< hits nearer than this are not reported
    float end = 0.0f;   ///< nor hits beyond this
    float bias = 0.001f; ///< the host's own parameter
    bool flag = false;   ///< the host's own switch
};

/// One hit along a traced ray.
struct TraceHit {
    Dir shadingNormal;
    Dir geometricNormal;
    PrecisePos position;
    /// Per channel; r, g and b all at most 0 is an opaque surface.
    Rgb transparency;
    /// The hit scene node: words[0] its id, words[1] its kind.
    IShadeContext::NodeId node;
    /// The hit material's name; null reads as the empty name.
    const String* materialName = nullptr;
    float distance = 0.0f;
    bool backside = false;
};

struct IShadeContext::TraceResultRecord {
    static constexpr int32_t kCapacity = 8;
    /// How many of hits hold a hit; 0 when the ray met nothing.
    int32_t count = 0;
    TraceHit hits[kCapacity];
};

} // namespace Norix
