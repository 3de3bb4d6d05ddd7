#pragma once
// The triplanar map's per-point part: the shading point and normal carried
// into the projection space (TriplanarProjection.h), three planes weighted
// by the normal's direction, each plane's input map evaluated under the
// plane's projected uvw, footprint and triangle. Built once by create,
// then read by many threads at once; nothing is allocated per point.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/TriplanarProjection.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// The triplanar map's settings, with the declared defaults. `planes[k]`
/// holds plane k's three axis values (x 0, y 1, z 2, minusX 3, minusY 4,
/// minusZ 5), whose directions give the plane's u, v and w.
struct TriplanarMapSettings {
    uint8_t planes[3][3] = {{1, 2, 0}, {3, 2, 1}, {0, 1, 2}};
    bool useOnlyMap0 = true;
    float uvwScale = 1.0f;
    Dir uvwOffset = Dir(0, 0, 0);
    Dir uvwRotation = Dir(0, 0, 0);
    bool flipMappingOnBackside = false;
    TriplanarSpace space = TriplanarSpace::Local;
    AffineTm customTransform;
};

/// The projection of one shading point: per plane its weight, uvw, uvw
/// footprint and, when the hit triangle is known, its vertices' uvw.
struct TriplanarPoint {
    float weights[3] = {};
    Pos uvw[3];
    Dir duvw[3];
    Pos triangleUvw[3][3];
    Pos triangle[3];
    bool hasTriangle = false;
};

class TINTWORK_API TriplanarMapEvaluator final : public IMapEvaluator {
public:
    /// Uses "x" for every plane when useOnlyMap0 is set; refuses a space or
    /// plane axis outside its items.
    static Expected<SharedPtr<TriplanarMapEvaluator>, String> create(const TriplanarMapSettings& settings,
                                                                      ColorOrMapEvaluator x, ColorOrMapEvaluator y,
                                                                      ColorOrMapEvaluator z,
                                                                      ColorOrMapEvaluator blending);

    TriplanarMapEvaluator(const TriplanarMapSettings& settings, ColorOrMapEvaluator x, ColorOrMapEvaluator y,
                          ColorOrMapEvaluator z, ColorOrMapEvaluator blending);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    /// The planes' weights for a normal in projection space and a blending value.
    static void planeWeights(const Dir& normal, float blending, float weights[3]);
    /// The projection of a surface hit for a blending value.
    TriplanarPoint project(const IShadeContext& context, float blending) const;

    const TriplanarProjection& projection() const { return m_projection; }

private:
    template <class Result, class Operation>
    Result evaluate(const IShadeContext& context, MapCache* cache, Operation operation) const;

    StaticArray<ColorOrMapEvaluator, 3> m_maps;
    ColorOrMapEvaluator m_blending;
    TriplanarProjection m_projection;
    Dir m_planeAxes[3][3];
};

} // namespace Norix
