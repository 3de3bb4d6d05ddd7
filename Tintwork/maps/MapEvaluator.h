#pragma once
// What a map computes at a shading point, behind one interface: its colour,
// its (value, alpha), its bump direction and its slope moments. A map builds
// its evaluator once; the evaluator is read-only afterwards and serves every
// rendering thread at once. Maps that take a sub-map (a stop colour, a
// source) hold the sub-map's evaluator and call it with the caller's context
// and cache unchanged.

#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"

namespace Norix {

/// A colour and its alpha, alpha last.
struct RgbAlpha {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    bool operator==(const RgbAlpha&) const = default;
};

/// A grey value and its alpha.
struct MonoAlpha {
    float value = 0.0f, alpha = 0.0f;
    bool operator==(const MonoAlpha&) const = default;
};

/// The slope moments that normal filtering uses.
struct NormalFilteringData {
    float values[8] = {};
    bool operator==(const NormalFilteringData&) const = default;
};

/// The per-point memo of evaluator results; evaluators pass it on unchanged.
class MapCache;

class TINTWORK_API MapEvaluator {
public:
    virtual ~MapEvaluator();

    virtual RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const = 0;
    virtual MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const = 0;
    /// Zero unless the map provides a bump.
    virtual Dir evalBump(const IShadeContext& context, MapCache* cache) const;
    /// Zero unless the map provides slope moments.
    virtual NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const;
};

/// The constant a map's result may carry: the host uses it instead of the evaluator.
struct MapConstant {
    RgbAlpha color;
    MonoAlpha mono;
};

/// A map's evaluator and its optional constant part.
struct OptimizedEvaluation {
    SharedPtr<const MapEvaluator> evaluator;
    Optional<MapConstant> constant;
};

} // namespace Norix
