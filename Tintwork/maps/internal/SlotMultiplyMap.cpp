/*
 * Implements two maps whose evaluators support only some kinds of value. The product map
 * multiplies what its two slots return for colour and mono; the mask map computes mono alone, from
 * the shading normal. The remaining eval methods throw a stop exception, so a caller must ask each
 * map only for the kinds it has. In both cases getEvaluatorImpl reads the data record once and
 * passes the values to the evaluator through plain, and evaluation no longer touches the record.
 */
#include "Tintwork/maps/internal/SlotMultiplyMap.h"

#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/MathTypes.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/maps/internal/SlotMultiplyMap";

const DataObjects::ObjectRegistration<SlotMultiplyMap::Data> g_slotMultiplyData;
const DataObjects::ObjectRegistration<TopBottomMap::Data> g_topBottomData;
const StringView g_slotMultiplyName = Tintwork::registerEntityClass<SlotMultiplyMap>(&SlotMultiplyMap::makeNew);
const StringView g_topBottomName = Tintwork::registerEntityClass<TopBottomMap>(&TopBottomMap::makeNew);

// Both slots are evaluated at each call, even when the first gives black.
class SlotMultiplyEvaluator final : public IMapEvaluator {
public:
    SlotMultiplyEvaluator(const MaterialMapSlot& first, const MaterialMapSlot& second)
        : m_first(first), m_second(second) {}

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override {
        const RgbAlpha a = m_first.evalColor(context, cache);
        const RgbAlpha b = m_second.evalColor(context, cache);
        // Channels multiply one by one: 0.5 and 0.4 in red give 0.2. The slots' alphas are ignored
        // and the product is opaque.
        return RgbAlpha{a.r * b.r, a.g * b.g, a.b * b.b, 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override {
        return MonoAlpha{m_first.evalMono(context, cache) * m_second.evalMono(context, cache), 1.0f};
    }
    Dir evalBump(const IShadeContext&, MapCache*) const override { Detail::throwStopException(kSource, __LINE__); }
    NormalFilteringData evalSlopeMoments(const IShadeContext&, MapCache*) const override {
        Detail::throwStopException(kSource, __LINE__);
    }

private:
    // Built from the slots in the constructor, so evaluation works on these prepared forms rather
    // than on the slots themselves.
    MaterialMapSlot::Evaluator m_first;
    MaterialMapSlot::Evaluator m_second;
};

// A linear ramp over the z component of the normal, centred on the threshold and reaching width to
// either side of it.
class TopBottomEvaluator final : public IMapEvaluator {
public:
    TopBottomEvaluator(float threshold, float width, bool useLocalCoords)
        : m_threshold(threshold), m_width(width), m_useLocalCoords(useLocalCoords) {}

    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override {
        Detail::throwStopException(kSource, __LINE__);
    }
    MonoAlpha evalMono(const IShadeContext& context, MapCache*) const override {
        Dir n = context.getNormal(1);
        if (m_useLocalCoords) {
            // The transpose of the inverse linear part turns the normal
            // into the object's space.
            const AffineTm t = context.getObjectTransform();
            // The adjugate over the determinant is the inverse. Dividing by the determinant also
            // keeps its sign, without which a mirroring transform would flip the normal and swap
            // top and bottom.
            const Float4 turned = linearPart(t).adjugate().transposed().transform(n) / Float4(determinant(t));
            // Scale in the transform changes the length, and the ramp below compares z with the
            // threshold as part of a unit vector.
            n = Dir(turned / Float4(length3(turned)));
        }
        // Gives 0 at threshold - width, 0.5 at the threshold and 1 at threshold + width. With
        // threshold 0.2 and width 0.1, z = 0.25 gives (0.05 + 0.1) * 5 = 0.75. The width must be
        // above 0; its property declares a minimum of 1e-6.
        float value = (n[2] - m_threshold + m_width) * (0.5f / m_width);
        value = value > 1.0f ? 1.0f : value; // a NaN passes both
        value = value < 0.0f ? 0.0f : value;
        return MonoAlpha{value, 1.0f};
    }
    Dir evalBump(const IShadeContext&, MapCache*) const override { Detail::throwStopException(kSource, __LINE__); }
    NormalFilteringData evalSlopeMoments(const IShadeContext&, MapCache*) const override {
        Detail::throwStopException(kSource, __LINE__);
    }

private:
    float m_threshold;
    float m_width;
    bool m_useLocalCoords;
};

// Wraps a new evaluator of type E in a result whose other members keep their defaults.
template <class E, class... Args>
IMap::OptimizedResult plain(Args&&... args) {
    IMap::OptimizedResult result;
    result.evaluator = makeSharedPtr<E>(std::forward<Args>(args)...);
    return result;
}

} // namespace

EntityHolder<SlotMultiplyMap> SlotMultiplyMap::makeNew() {
    return Entity::create<SlotMultiplyMap>(&MapEntity::makeData<Data>);
}

StringView SlotMultiplyMap::getClassName() const { return g_slotMultiplyName; }

EntityHolder<Entity> SlotMultiplyMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult SlotMultiplyMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    // The names given here must match those declared in Data, since the slots are looked up by
    // string.
    return plain<SlotMultiplyEvaluator>(MapEntity::readMaterialSlot(data, String(u"first")),
                                        MapEntity::readMaterialSlot(data, String(u"second")));
}

EntityHolder<TopBottomMap> TopBottomMap::makeNew() { return Entity::create<TopBottomMap>(&MapEntity::makeData<Data>); }

StringView TopBottomMap::getClassName() const { return g_topBottomName; }

EntityHolder<Entity> TopBottomMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult TopBottomMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    return plain<TopBottomEvaluator>(MapEntity::read<float>(data, u"threshold"), MapEntity::read<float>(data, u"width"),
                                     MapEntity::read<bool>(data, u"useLocalCoords"));
}

} // namespace Norix
