/*
 * Turns a map's key list into an evaluator that blends three keys by the shaded particle's age
 * ratio. getEvaluatorImpl reads the list once, sorts it and cuts or pads it to three keys, which
 * the evaluator then holds unchanged. Each eval method gives a fixed value off surfaces; on a
 * surface it passes interpolate a lambda that asks one key for the wanted kind of value.
 * interpolate takes the ratio from ageRatio, which looks it up through the context on each call.
 */
#include "Tintwork/maps/internal/MaxParticleAgeMap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/NamedObjectRegistration.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/maps/UserPropertyValue.h"

namespace Norix {
namespace {

// The key record belongs to the map and is named after it.
const Tintwork::NamedObjectRegistration<MaxParticleAgeMap::Key> g_keyData(u"Pellam.MaxParticleAgeMap.Key");
// Constants at this level initialise top to bottom, so the key record is registered before the
// data that lists it.
const DataObjects::ObjectRegistration<MaxParticleAgeMap::Data> g_data;
const StringView g_name = Tintwork::registerEntityClass<MaxParticleAgeMap>(&MaxParticleAgeMap::makeNew);

constexpr size_t kTripleBytes = 3 * sizeof(int32_t);

/// Age over life span of a triple (its first integer is not read).
float ratioOf(const void* triple) {
    int32_t values[3];
    // memcpy reads the integers without relying on the alignment of the raw bytes.
    std::memcpy(values, triple, sizeof values);
    const int32_t age = values[1], lifeSpan = values[2];
    // Converted before dividing: age 30 of life span 120 gives 0.25, where integer division would
    // give 0. A life span of 0 yields infinity, which interpolate takes to the last key, or NaN
    // for age 0, which it takes to the first.
    return age < 0 || lifeSpan < 0 ? 0.0f : float(age) / float(lifeSpan);
}

struct AgeKey {
    float position = 0.0f;
    ColorOrMapEvaluator map{Rgb{}};
};

// The weight w runs from 0, all a, to 1, all b. The overloads below let interpolate use one
// expression for directions and slope moments as well.
Float4 lerp4(const Float4& a, const Float4& b, float w) { return Float4(1.0f - w) * a + Float4(w) * b; }
Dir lerp(const Dir& a, const Dir& b, float w) { return Dir(lerp4(a, b, w)); }
NormalFilteringData lerp(const NormalFilteringData& a, const NormalFilteringData& b, float w) {
    return NormalFilteringData{lerp4(a.slopes, b.slopes, w), lerp4(a.moments, b.moments, w)};
}

class Evaluator final : public IMapEvaluator {
public:
    explicit Evaluator(std::array<AgeKey, 3> keys) : m_keys(std::move(keys)) {}

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override {
        if (context.getContextType() != IShadeContext::kSurfaceHit) {
            return RgbAlpha{0, 0, 0, 1};
        }
        RgbAlpha c =
            interpolate<RgbAlpha>(context, [&](const ColorOrMapEvaluator& key) { return key.color(context, cache); });
        // The blended alpha is dropped, so the result is opaque whatever the keys' maps return.
        c.a = 1.0f;
        return c;
    }
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override {
        if (context.getContextType() != IShadeContext::kSurfaceHit) {
            return MonoAlpha{0, 1};
        }
        const MonoAlpha m =
            interpolate<MonoAlpha>(context, [&](const ColorOrMapEvaluator& key) { return key.mono(context, cache); });
        return MonoAlpha{m.value, 1.0f};
    }
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override {
        if (context.getContextType() != IShadeContext::kSurfaceHit) {
            return Dir();
        }
        return interpolate<Dir>(context, [&](const ColorOrMapEvaluator& key) { return key.bump(context, cache); });
    }
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override {
        if (context.getContextType() != IShadeContext::kSurfaceHit) {
            return NormalFilteringData{};
        }
        return interpolate<NormalFilteringData>(
            context, [&](const ColorOrMapEvaluator& key) { return key.slopeMoments(context, cache); });
    }

private:
    /// The keys' values of one kind, piecewise linear in the age ratio;
    /// only the keys needed are asked.
    template <class R, class Ask>
    R interpolate(const IShadeContext& context, Ask ask) const {
        // Relies on the keys being in ascending position, as getEvaluatorImpl leaves them. With
        // positions 0, 0.5 and 1, a ratio of 0.75 blends the second and third keys with weight
        // 0.5.
        const float t = MaxParticleAgeMap::ageRatio(context);
        const float p0 = m_keys[0].position, p1 = m_keys[1].position, p2 = m_keys[2].position;
        // Negated so that a NaN ratio stops at the first key instead of falling through to the
        // last.
        if (!(t >= p0)) {
            return ask(m_keys[0].map);
        }
        if (t < p1) {
            // Here p0 <= t < p1, so the divisor is above 0; keys sharing a position make a hard
            // step and never reach this division.
            return lerp(ask(m_keys[0].map), ask(m_keys[1].map), (t - p0) / (p1 - p0));
        }
        if (t < p2) {
            return lerp(ask(m_keys[1].map), ask(m_keys[2].map), (t - p1) / (p2 - p1));
        }
        return ask(m_keys[2].map);
    }

    std::array<AgeKey, 3> m_keys;
};

} // namespace

float MaxParticleAgeMap::ageRatio(const IShadeContext& context) {
    // The names are hashed once, on the first call.
    static const uint64_t kPrimitives = hashUserPropertyName("max.pflow.prim");
    static const uint64_t kInstance = hashUserPropertyName("max.pflow.inst");
    const Optional<uint64_t> identifier = context.getIdentifier(0);
    if (identifier) {
        // Only the low 32 bits form the primitive index: 0xFFFFFFFF becomes -1 and goes on to the
        // instance property.
        const int32_t index = int32_t(uint32_t(*identifier & 0xFFFFFFFFu));
        if (index >= 0) {
            // Primitive 5 starts at byte 60, so the property has to hold at least 72 bytes.
            const size_t offset = size_t(index) * kTripleBytes;
            if (const void* table = findUserPropertyValue(context, kPrimitives, offset + kTripleBytes)) {
                // A triple found here settles the result: if its age is negative, the answer is 0
                // and the instance property is not tried.
                return ratioOf(static_cast<const unsigned char*>(table) + offset);
            }
        }
    }
    if (const void* triple = findUserPropertyValue(context, kInstance, kTripleBytes)) {
        return ratioOf(triple);
    }
    return 0.0f;
}

EntityHolder<MaxParticleAgeMap> MaxParticleAgeMap::makeNew() {
    return Entity::create<MaxParticleAgeMap>(&MapEntity::makeData<Data>);
}

StringView MaxParticleAgeMap::getClassName() const { return g_name; }

EntityHolder<Entity> MaxParticleAgeMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult MaxParticleAgeMap::getEvaluatorImpl() const {
    const MaxParticleAgeKeyList list = MapEntity::read<MaxParticleAgeKeyList>(*getData(), u"keys");
    std::vector<AgeKey> keys;
    for (int64_t i = 0; i < list.list.getCount(); ++i) {
        const GenericObject key(*static_cast<const DataObjects::ValueObject*>(list.list.getElement(i)));
        keys.push_back(AgeKey{MapEntity::read<float>(key, u"position"), MapEntity::readSlot(key, u"map")});
    }
    // By position; a NaN position sorts last, so the order stays strict.
    std::sort(keys.begin(), keys.end(), [](const AgeKey& a, const AgeKey& b) {
        return a.position < b.position || (a.position == a.position && b.position != b.position);
    });
    // Fewer than three keys: the last one repeated, black without any.
    if (keys.empty()) {
        keys.push_back(AgeKey{0.0f, ColorOrMapEvaluator(Rgb{})});
    }
    // A single key at 0.2 becomes three at 0.2, and interpolate then returns its value for every
    // ratio.
    while (keys.size() < 3) {
        keys.push_back(keys.back());
    }
    // Taken after sorting, so the three lowest positions are kept whatever order the list had.
    std::array<AgeKey, 3> first{keys[0], keys[1], keys[2]};
    OptimizedResult result;
    result.evaluator = makeSharedPtr<Evaluator>(std::move(first));
    return result;
}

} // namespace Norix
