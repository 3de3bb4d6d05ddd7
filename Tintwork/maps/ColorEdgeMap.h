#pragma once
// The colour-edge map's evaluator: two inputs blended by the distance from
// the shading point to the nearest edge of the hit triangle mesh (the near
// input on and close to the edges, the far one away from them), optionally
// shaped by a curve; colour, mono value, bump and slope moments alike.
//
// Each mesh's edges get a hierarchy of their own, built on the first point
// shaded on that mesh and kept for the evaluator's life. The cache holds a
// strong reference to every geometry object it keys, so an address it
// knows always names the same object. Lookups take its read lock; a miss
// takes the write lock, looks again and builds there, so a mesh is built
// once while other threads wait for it.

#include <cstdint>

#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/thread/ReaderWriterLock.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/BvhPrimitives.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

class Entity;

struct ColorEdgeMapSettings {
    float nearDistance = 0.0f;
    float farDistance = 1.0f;
    bool mixingCurveOn = false;
    Curve mixingCurve;
};

/// The squared distance from p to the segment; a zero-length one gives the
/// nearer end.
TINTWORK_API float segmentDistance2(const EdgeGeometry& edge, const Pos& p);

class TINTWORK_API ColorEdgeMapEvaluator final : public IMapEvaluator {
public:
    ColorEdgeMapEvaluator(const ColorEdgeMapSettings& settings, ColorOrMapEvaluator nearColor,
                          ColorOrMapEvaluator farColor);
    ~ColorEdgeMapEvaluator() override;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    /// The distance to the nearest edge of the hit mesh (+inf for a mesh
    /// without edges); empty without a triangle mesh and its instance.
    Optional<float> edgeDistance(const IShadeContext& context) const;
    /// The far input's weight at the point; empty when the far input
    /// answers alone (no distance, or near not below far).
    Optional<float> farWeight(const IShadeContext& context) const;
    /// How many meshes the cache holds.
    int32_t cachedMeshCount() const;

    struct MeshEdges;

private:
    struct CacheEntry {
        const void* key;
        EntityHolder<const Entity> object;
        SharedPtr<const MeshEdges> edges;
    };
    SharedPtr<const MeshEdges> edgesOf(const IShadeContext& context) const;

    ColorEdgeMapSettings m_settings;
    bool m_curveOn;
    ColorOrMapEvaluator m_near;
    ColorOrMapEvaluator m_far;
    mutable ReaderWriterLock m_lock;
    /// Sorted by key.
    mutable Stack<CacheEntry> m_cache;
};

/// The blend of the two bumps at weight t towards the far one: each bent
/// onto the normal and interpolated along the sphere, less the normal.
TINTWORK_API Dir blendBumps(const Dir& nearBump, const Dir& farBump, const Dir& normal, float t);

} // namespace Norix
