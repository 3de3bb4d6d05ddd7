#pragma once
// What the map tests share: a sub-map with fixed answers, and a host
// context at a surface point with a uvw on one channel.

#include "Tintwork/maps/MapEvaluator.h"
#include "zuno/shade/HostShadeContext.h"

namespace Norix::testing {

/// A map that answers the same everywhere.
class FixedMap final : public MapEvaluator {
public:
    FixedMap(RgbAlpha color, MonoAlpha mono, Dir bump = Dir()) : m_color(color), m_mono(mono), m_bump(bump) {}
    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override { return m_color; }
    MonoAlpha evalMono(const IShadeContext&, MapCache*) const override { return m_mono; }
    Dir evalBump(const IShadeContext&, MapCache*) const override { return m_bump; }

private:
    RgbAlpha m_color;
    MonoAlpha m_mono;
    Dir m_bump;
};

inline SharedPtr<const MapEvaluator> fixedMap(RgbAlpha color, MonoAlpha mono, Dir bump = Dir()) {
    return SharedPtr<const MapEvaluator>(makeSharedPtr<FixedMap>(color, mono, bump));
}

/// A surface hit whose uvw on `channel` is (u, v, w).
inline Zuno::HostShadeContext surfaceAt(float u, float v, float w = 0.0f, int32_t channel = 1) {
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    context.setUvw(channel, Pos(u, v, w));
    return context;
}

} // namespace Norix::testing
