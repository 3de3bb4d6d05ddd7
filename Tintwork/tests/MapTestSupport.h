#pragma once
// What the map tests share: a host context with the few answers the host's
// own context does not let a test set (ray type, uvw-only preview, bump
// base, object matrix), the host's own context at a surface point, input
// evaluators with known answers, and a default-settings UV mapper in uvw
// mode.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"
#include "zuno/shade/HostShadeContext.h"

namespace Norix::MapTest {

/// Sets one field of the colour-or-map or material slot value at `path`.
template <class Slot, class Field, class Value>
void setSlotField(GenericObject& data, const char16_t* path, Field Slot::*field, const Value& value) {
    const DataObjects::PropertyPath at = data.parseUnsafe(path);
    Slot slot = data.getValue<Slot>(at);
    slot.*field = value;
    data.setValue(slot, at);
}
template <class Slot, class Field, class Value>
void setSlotField(Entity& entity, const char16_t* path, Field Slot::*field, const Value& value) {
    setSlotField(*entity.getData(), path, field, value);
}

class Context : public Zuno::HostShadeContext {
public:
    Context() { setContextType(kSurfaceHit); }

    Context& uv(float u, float v, float w = 0.0f) {
        setUvw(0, Pos(u, v, w));
        return *this;
    }

    uint8_t rayType = 3;
    bool uvwOnly = false;
    Matrix33 bumpBase;
    Matrix33 objectMatrix;

    uint8_t hostReserved2() const override { return rayType; }
    bool isUvwOnly() const override { return uvwOnly; }
    Matrix33 getBumpBase(int32_t) const override { return bumpBase; }
    Matrix33 getObjectMatrix() const override { return objectMatrix; }
};

/// Fixed answers, counting the colour and mono queries.
class FixedEvaluator final : public IMapEvaluator {
public:
    FixedEvaluator(RgbAlpha color, MonoAlpha mono, Dir bump = Dir(), NormalFilteringData moments = {})
        : m_color(color), m_mono(mono), m_bump(bump), m_moments(moments) {}

    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override {
        ++queries;
        return m_color;
    }
    MonoAlpha evalMono(const IShadeContext&, MapCache*) const override {
        ++queries;
        return m_mono;
    }
    Dir evalBump(const IShadeContext&, MapCache*) const override { return m_bump; }
    NormalFilteringData evalSlopeMoments(const IShadeContext&, MapCache*) const override { return m_moments; }

    mutable std::atomic<int> queries{0};

private:
    RgbAlpha m_color;
    MonoAlpha m_mono;
    Dir m_bump;
    NormalFilteringData m_moments;
};

/// The host's own context at a surface hit whose uvw on `channel` is (u, v, w).
inline Zuno::HostShadeContext surfaceAt(float u, float v, float w = 0.0f, int32_t channel = 1) {
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    context.setUvw(channel, Pos(u, v, w));
    return context;
}

/// Mono value = u of uvw channel 0 (a linear ramp); colour (u, v, w, 1).
class UvwRampEvaluator final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        const Pos p = c.getUvw(0);
        return RgbAlpha{p[0], p[1], p[2], 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override { return MonoAlpha{c.getUvw(0)[0], 1.0f}; }
};

inline SharedPtr<FixedEvaluator> fixed(RgbAlpha color, Dir bump = Dir(), NormalFilteringData moments = {}) {
    return makeSharedPtr<FixedEvaluator>(color, MonoAlpha{monoOf(color.r, color.g, color.b), color.a}, bump,
                                         moments);
}

/// Fixed answers with a mono of the test's choosing.
inline SharedPtr<const IMapEvaluator> fixedMap(RgbAlpha color, MonoAlpha mono, Dir bump = Dir()) {
    return makeSharedPtr<FixedEvaluator>(color, mono, bump);
}

inline ColorOrMapEvaluator slotOf(const SharedPtr<FixedEvaluator>& map) { return ColorOrMapEvaluator(Rgb{}, map); }

inline ColorOrMapEvaluator grey(float v) { return ColorOrMapEvaluator(Rgb{v, v, v}); }

inline UvMapperEvaluation uvwMapper() {
    Expected<UvMapperEvaluation, String> e = UvMapperEvaluation::prepare(UvMapperSettings{});
    EXPECT_TRUE(e.hasValue());
    return e.value();
}

inline void expectColor(const RgbAlpha& c, float r, float g, float b, float a, float tolerance = 1e-6f) {
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
    EXPECT_NEAR(c.a, a, tolerance);
}

/// Every output of every evaluator at the context's point, each evaluator
/// with a fresh cache; the sum keeps the results in use.
inline float evalAllOutputs(const std::vector<SharedPtr<const IMapEvaluator>>& evaluators,
                            const IShadeContext& context) {
    float sum = 0.0f;
    for (const SharedPtr<const IMapEvaluator>& e : evaluators) {
        MapCache cache{};
        sum += e->evalColor(context, &cache).r + e->evalMono(context, &cache).value;
        sum += e->evalBump(context, &cache)[0] + e->evalSlopeMoments(context, &cache).slopes[0];
    }
    return sum;
}

/// Expects the library to allocate nothing on this thread while it lives
/// (the library's own background threads may allocate meanwhile).
class NoAllocationScope {
public:
    NoAllocationScope() : m_before(getThreadAllocationCount()) {}
    ~NoAllocationScope() { EXPECT_EQ(getThreadAllocationCount(), m_before); }
    NoAllocationScope(const NoAllocationScope&) = delete;
    NoAllocationScope& operator=(const NoAllocationScope&) = delete;

private:
    int64_t m_before;
};

} // namespace Norix::MapTest
