/*
 * Sends a slot's glossiness through a fixed table. getEvaluatorImpl builds an evaluator around the
 * slot, and evalMono passes the slot's value at the point to convert. For a slot without a map the
 * same evaluator is asked once at build time, and the outcome is stored beside it as a constant.
 * Colour, bump and slope moments are not answered: they throw a stop exception.
 */
#include "Tintwork/maps/internal/BlinnToGgxMap.h"

#include <cmath>
#include <cstdint>

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/maps/internal/BlinnToGgxMap";

const DataObjects::ObjectRegistration<BlinnToGgxMap::Data> g_data;
const StringView g_name = Tintwork::registerEntityClass<BlinnToGgxMap>(&BlinnToGgxMap::makeNew);

// Ordered from high glossiness to low: entry i belongs to a glossiness of (100 - i) hundredths, so
// the first is for 1.00 and the last for 0.01.
constexpr float kTable[100] = {
    1.00f, 0.99f, 0.98f, 0.97f, 0.95f, 0.93f, 0.91f, 0.89f, 0.88f, 0.86f, //
    0.85f, 0.83f, 0.82f, 0.80f, 0.79f, 0.78f, 0.76f, 0.75f, 0.74f, 0.72f, //
    0.71f, 0.70f, 0.68f, 0.67f, 0.66f, 0.65f, 0.63f, 0.62f, 0.61f, 0.60f, //
    0.59f, 0.57f, 0.56f, 0.55f, 0.54f, 0.53f, 0.51f, 0.50f, 0.49f, 0.48f, //
    0.47f, 0.45f, 0.44f, 0.43f, 0.42f, 0.41f, 0.40f, 0.39f, 0.37f, 0.36f, //
    0.35f, 0.34f, 0.33f, 0.32f, 0.31f, 0.30f, 0.28f, 0.27f, 0.26f, 0.25f, //
    0.24f, 0.23f, 0.22f, 0.21f, 0.20f, 0.18f, 0.17f, 0.16f, 0.15f, 0.14f, //
    0.13f, 0.12f, 0.11f, 0.10f, 0.09f, 0.08f, 0.06f, 0.05f, 0.04f, 0.03f, //
    0.02f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, //
    0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f,
};

class Evaluator final : public IMapEvaluator {
public:
    explicit Evaluator(const MaterialMapSlot& slot) : m_slot(slot) {}

    // Lets getEvaluatorImpl ask, once the slot's evaluator is built, whether it has a map.
    const MaterialMapSlot::Evaluator& slot() const { return m_slot; }

    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override {
        Detail::throwStopException(kSource, __LINE__);
    }
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override {
        return MonoAlpha{BlinnToGgxMap::convert(m_slot.evalMono(context, cache)), 1.0f};
    }
    Dir evalBump(const IShadeContext&, MapCache*) const override { Detail::throwStopException(kSource, __LINE__); }
    NormalFilteringData evalSlopeMoments(const IShadeContext&, MapCache*) const override {
        Detail::throwStopException(kSource, __LINE__);
    }

private:
    MaterialMapSlot::Evaluator m_slot;
};

} // namespace

float BlinnToGgxMap::convert(float blinnGlossiness) {
    // The index is 100 minus g * 100 truncated; a product that is NaN or
    // beyond 32 bits never reaches the integer conversion and reads the
    // first entry, as a wrapped negative index would.
    const float scaled = blinnGlossiness * 100.0f;
    // Written as a negated range test because NaN fails both comparisons and so lands in this
    // branch.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) {
        return kTable[0];
    }
    // A glossiness of 0.5 gives 100 - 50 = 50 and reads 0.35. Truncation drops the fraction, so
    // 0.505 reads the same entry.
    const int64_t index = 100 - int64_t(int32_t(scaled));
    // The clamp catches both ends: glossiness 0 gives index 100 and reads the last entry, 0.01;
    // values above 1 give a negative index and read the first.
    return kTable[index < 0 ? 0 : index > 99 ? 99 : index];
}

EntityHolder<BlinnToGgxMap> BlinnToGgxMap::makeNew() {
    return Entity::create<BlinnToGgxMap>(&MapEntity::makeData<Data>);
}

StringView BlinnToGgxMap::getClassName() const { return g_name; }

EntityHolder<Entity> BlinnToGgxMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult BlinnToGgxMap::getEvaluatorImpl() const {
    const SharedPtr<Evaluator> evaluator =
        makeSharedPtr<Evaluator>(MapEntity::readMaterialSlot(*getData(), String(u"blinnGlossiness")));
    OptimizedResult result;
    result.evaluator = evaluator;
    // The null context and null cache will do here because there is no map to read them.
    if (evaluator->slot().evaluator() == nullptr) {
        // Without a map the slot's value is its constant, whatever the point.
        const float v = convert(evaluator->slot().evalMono(NullShadeContext(), nullptr));
        result.constant = MapConstant{RgbAlpha{v, v, v, 1.0f}, MonoAlpha{monoOf(v, v, v), 1.0f}};
    }
    return result;
}

} // namespace Norix
