/*
 * Blends a near and a far input by a number that depends on how the surface lies to a chosen
 * direction or how far away it is. getEvaluatorImpl gathers the properties into Settings, create
 * refuses type and direction numbers that name no item, and the evaluator keeps the settings. An
 * evaluation takes u from mixed(), forms the near and far values from map and amount, and runs
 * from near at u = 0 to far at u = 1. falloff() works in two steps: the direction sets axis,
 * cosine and distance, then the type picks which of them to use.
 */
#include "Tintwork/maps/internal/MaxFalloffMap.h"

#include <cmath>

#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/EnumRefusal.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;
using Tintwork::Detail::NamedEnumRegistration;
using Tintwork::Detail::registerNamedEnumCallback;
using Type = MaxFalloffMap::Type;
using Direction = MaxFalloffMap::Direction;

// The numbers are what the data stores. A new item also needs a higher bound in create and a case
// in falloff().
const GenericEnumItem kTypeItems[] = {{0, u"towards_away"},
                                      {1, u"perpendicular_parallel"},
                                      {2, u"fresnel"},
                                      {3, u"shadow_light"},
                                      {4, u"distance_blend"}};
// The local and the world axes each have to stay consecutive in x, y, z order, because falloff()
// gets the axis index by subtracting the first of the three.
const GenericEnumItem kDirectionItems[] = {{0, u"camera_z"}, {1, u"camera_x"}, {2, u"camera_y"}, {3, u"object"},
                                           {4, u"local_x"},  {5, u"local_y"},  {6, u"local_z"},  {7, u"world_x"},
                                           {8, u"world_y"},  {9, u"world_z"}};
const NamedEnum kType{u"Pellam.MaxFalloffMap.Type", TypeIndex::of<Type>(), 4, kTypeItems};
const NamedEnum kDirection{u"Pellam.MaxFalloffMap.Direction", TypeIndex::of<Direction>(), 4, kDirectionItems};
const NamedEnumRegistration g_type(&registerNamedEnumCallback<kType>, kType.type);
const NamedEnumRegistration g_direction(&registerNamedEnumCallback<kDirection>, kDirection.type);

const DataObjects::ObjectRegistration<MaxFalloffMap::Data> g_data;
// Lengths in scene units, which unit scaling rescales.
constexpr Tintwork::PropertyNote kLengths[] = {{u"nearDistance", &noteSceneLength}, {u"farDistance", &noteSceneLength}};
const Tintwork::PropertyNotes<MaxFalloffMap::Data> g_lengths(kLengths);
const StringView g_name = Tintwork::registerEntityClass<MaxFalloffMap>(&MaxFalloffMap::makeNew);

/// An amount takes part when it is neither 0 nor NaN.
bool isActive(float amount) { return amount == amount && amount != 0.0f; }

/// The Fresnel reflectance of direction p at normal n for the index of
/// refraction eta.
float fresnelReflectance(const Float4& p, const Float4& n, float eta) {
    // The direction mirrored at the normal. The difference p - r is 2 (p.n) n, so h is the normal
    // turned to the side p points to, and c comes out as the absolute cosine for either side of
    // the surface.
    const Float4 r = p - Float4(2.0f * dot3(p, n)) * n;
    const Float4 difference = p - r;
    const float length = length3(difference);
    // At grazing directions the difference vanishes and cannot be normalised. A zero h gives c =
    // 0, and with an index of 1.5 the result is then 0.5 * 2 = 1, full reflectance.
    const Float4 h = length >= 1e-6f ? difference / Float4(length) : Float4();
    const float c = dot3(p, h);
    const float g2 = c * c + eta * eta - 1.0f;
    // An index below 1 can make g2 negative: c = 0.5 and eta = 0.5 give -0.5. The root is then
    // taken as 0 instead of NaN.
    const float g = g2 >= 0.0f ? std::sqrt(g2) : 0.0f;
    const float a = (g - c) * (g - c) / (2.0f * (c + g) * (c + g));
    const float k = c * (c + g);
    return a * (1.0f + (k - 1.0f) * (k - 1.0f) / ((k + 1.0f) * (k + 1.0f)));
}

float distanceBlend(const MaxFalloffMap::Settings& s, float e) {
    const float nearD = s.nearDistance, farD = s.farDistance;
    if (!s.extrapolationOn) {
        // Without extrapolation the result stays within 0 to 1 for ordinary distances. The negated
        // test also sends a NaN distance to 1. With far below near the blend turns into a step at
        // near.
        if (!(e > nearD)) {
            return 1.0f;
        }
        if (e > farD) {
            return 0.0f;
        }
    }
    // Falls from 1 at near to 0 at far: near 10, far 30 and e = 15 give 15 / 20 = 0.75. With
    // extrapolation e = 40 gives -0.5. Equal distances would divide by zero, so a large constant
    // takes their place.
    return (farD < nearD || farD > nearD) ? (farD - e) / (farD - nearD) : 10000.0f;
}

PrecisePos difference(const PrecisePos& a, const PrecisePos& b) { return PrecisePos{a.x - b.x, a.y - b.y, a.z - b.z}; }

} // namespace

Expected<SharedPtr<MaxFalloffMap::Evaluator>, String> MaxFalloffMap::Evaluator::create(Settings settings) {
    const int32_t type = int32_t(settings.type), direction = int32_t(settings.direction);
    // These two tests are what lets the switches in falloff() do without a default case.
    if (type < 0 || type > 4) {
        return refuseEnumValue("max falloff map", "type", type, "MaxFalloffMap.Type");
    }
    if (direction < 0 || direction > 9) {
        return refuseEnumValue("max falloff map", "direction", direction, "MaxFalloffMap.Direction");
    }
    return makeSharedPtr<Evaluator>(std::move(settings));
}

float MaxFalloffMap::Evaluator::falloff(const IShadeContext& context) const {
    // Without a surface hit there is no normal to compare with, so the result is 0.
    if (context.getContextType() != IShadeContext::kSurfaceHit) {
        return 0.0f;
    }
    const Settings& s = m_settings;
    const Dir n = context.getNormal(1);
    // P feeds only the Fresnel type, E only the distance blend.
    Float4 p;
    float cosine = 0.0f;
    float e = 0.0f;
    const bool wantsDistance = s.type == Type::DistanceBlend;
    switch (s.direction) {
    case Direction::CameraZ: {
        p = context.getRay().direction;
        // The ray runs towards the surface, so the sign is turned: a surface that faces the viewer
        // head-on gets 1.
        cosine = -dot3(n, p);
        if (wantsDistance) {
            // The distance from the view position in a straight line, so it is never negative,
            // unlike the coordinates the axis directions use.
            const PrecisePos d = difference(context.getPosition(false), context.getViewPosition());
            e = float(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
        break;
    }
    case Direction::CameraX:
    case Direction::CameraY: {
        const AffineTm camera = context.getCameraTransform();
        const Float4 row = camera.rows[s.direction == Direction::CameraX ? 0 : 1];
        // The fourth lane of the row is an offset, which a direction must not carry; the distance
        // below still adds it.
        p = withW(row, 0.0f);
        cosine = -dot3(n, p);
        if (wantsDistance) {
            const PrecisePos w = context.getPosition(false);
            // A signed coordinate along the camera axis, summed in double and narrowed at the end.
            e = float(double(row[0]) * w.x + double(row[1]) * w.y + double(row[2]) * w.z + double(row[3]));
        }
        break;
    }
    case Direction::Object: {
        // Runs from the point to the object, so unlike the ray direction it needs no change of
        // sign.
        const Float4 d = s.objectPosition - context.getPosition(false).toPos();
        const float length = length3(d);
        p = d / Float4(length);
        cosine = dot3(n, p);
        // The length is at hand from the normalisation, so it is stored whatever the type.
        e = length;
        break;
    }
    case Direction::LocalX:
    case Direction::LocalY:
    case Direction::LocalZ: {
        // For example local_z is 6 - 4 = 2.
        const int k = int(s.direction) - int(Direction::LocalX);
        const AffineTm m = context.getObjectTransform();
        p = Float4(m.rows[0][k], m.rows[1][k], m.rows[2][k], 0.0f);
        cosine = dot3(m.rows[k], n);
        if (wantsDistance) {
            const PrecisePos local = context.getPosition(true);
            e = float(k == 0 ? local.x : k == 1 ? local.y : local.z);
        }
        break;
    }
    case Direction::WorldX:
    case Direction::WorldY:
    case Direction::WorldZ: {
        const int k = int(s.direction) - int(Direction::WorldX);
        p = Float4(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f, 0.0f);
        // The dot product with a unit axis is just that component of the normal.
        cosine = n[k];
        if (wantsDistance) {
            const PrecisePos world = context.getPosition(false);
            e = float(k == 0 ? world.x : k == 1 ? world.y : world.z);
        }
        break;
    }
    }
    switch (s.type) {
    case Type::TowardsAway:
        // Maps the cosine 1 to 0, edge-on to 0.5 and -1 to 1, so front and back differ.
        return 0.5f - 0.5f * cosine;
    case Type::PerpendicularParallel:
        // The absolute value makes both sides alike: 0 head-on from either side, 1 edge-on.
        return 1.0f - std::fabs(cosine);
    case Type::Fresnel:
        // The map's own index is used if switched on, else the one of the material being shaded.
        return fresnelReflectance(p, context.getNormal(1), s.fresnelIorOn ? s.fresnelIor : context.getMaterialIor());
    case Type::ShadowLight:
        // The bare cosine, which is negative on surfaces that face away.
        return cosine;
    case Type::DistanceBlend:
        return distanceBlend(s, e);
    }
    return 0.0f; // create() admits no other type
}

RgbAlpha MaxFalloffMap::Evaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const float u = mixed(context);
    const Settings& s = m_settings;
    const auto value = [&](const ColorOrMapEvaluator& map, const Rgb& color, float amount) {
        const RgbAlpha plain{color.r, color.g, color.b, color.w};
        // An inactive amount leaves the map unevaluated, so nothing it would return can reach the
        // result. Amounts are not clamped here.
        return isActive(amount) ? lerp(plain, map.color(context, cache), amount) : plain;
    };
    const RgbAlpha nearValue = value(s.nearMap, s.nearColor, s.nearAmount);
    const RgbAlpha farValue = value(s.farMap, s.farColor, s.farAmount);
    // Near 0.2 and far 0.8 at u = 0.25 give 0.25 * 0.6 + 0.2 = 0.35. Alpha is set to 1 whatever
    // the inputs carry.
    RgbAlpha result{u * (farValue.r - nearValue.r) + nearValue.r, u * (farValue.g - nearValue.g) + nearValue.g,
                    u * (farValue.b - nearValue.b) + nearValue.b, 1.0f};
    return result;
}

MonoAlpha MaxFalloffMap::Evaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const float u = mixed(context);
    const Settings& s = m_settings;
    const auto value = [&](const ColorOrMapEvaluator& map, const Rgb& color, float amount) {
        // The plain colour is reduced to mono before mixing, and the map is asked for its own mono
        // value.
        const float plain = monoOf(color.r, color.g, color.b);
        return isActive(amount) ? (1.0f - amount) * plain + amount * map.mono(context, cache).value : plain;
    };
    const float nearValue = value(s.nearMap, s.nearColor, s.nearAmount);
    const float farValue = value(s.farMap, s.farColor, s.farAmount);
    return MonoAlpha{u * (farValue - nearValue) + nearValue, 1.0f};
}

Dir MaxFalloffMap::Evaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    const float u = mixed(context);
    const Settings& s = m_settings;
    const auto value = [&](const ColorOrMapEvaluator& map, float amount) {
        // Plain colours have no slope, so without an active map the side adds zero. The change of
        // u across the surface adds nothing either.
        return isActive(amount) && map.map() != nullptr ? Float4(amount) * map.bump(context, cache) : Float4();
    };
    const Float4 nearValue = value(s.nearMap, s.nearAmount);
    const Float4 farValue = value(s.farMap, s.farAmount);
    return Dir(Float4(u) * (farValue - nearValue) + nearValue);
}

NormalFilteringData MaxFalloffMap::Evaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    const float u = mixed(context);
    const Settings& s = m_settings;
    const auto value = [&](const ColorOrMapEvaluator& map, float amount) {
        // The same conditions as in evalBump, so a side counts for both or for neither.
        if (!isActive(amount) || map.map() == nullptr) {
            return NormalFilteringData{};
        }
        const NormalFilteringData m = map.slopeMoments(context, cache);
        return NormalFilteringData{Float4(amount) * m.slopes, Float4(amount) * m.moments};
    };
    const NormalFilteringData nearValue = value(s.nearMap, s.nearAmount);
    const NormalFilteringData farValue = value(s.farMap, s.farAmount);
    // Slopes and moments are mixed by the same u, as in the other evaluations.
    return NormalFilteringData{Float4(u) * (farValue.slopes - nearValue.slopes) + nearValue.slopes,
                               Float4(u) * (farValue.moments - nearValue.moments) + nearValue.moments};
}

EntityHolder<MaxFalloffMap> MaxFalloffMap::makeNew() {
    return Entity::create<MaxFalloffMap>(&MapEntity::makeData<Data>);
}

StringView MaxFalloffMap::getClassName() const { return g_name; }

EntityHolder<Entity> MaxFalloffMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult MaxFalloffMap::getEvaluatorImpl() const {
    using MapEntity::read;
    const GenericObject& data = *getData();
    Settings s;
    s.nearMap = MapEntity::readSlot(data, u"near_map");
    s.nearColor = read<Rgb>(data, u"near_color");
    s.nearAmount = read<float>(data, u"near_amount");
    s.farMap = MapEntity::readSlot(data, u"far_map");
    s.farColor = read<Rgb>(data, u"far_color");
    s.farAmount = read<float>(data, u"far_amount");
    s.type = read<Type>(data, u"type");
    s.direction = read<Direction>(data, u"direction");
    s.objectPosition = read<Pos>(data, u"objectPosition");
    s.nearDistance = read<float>(data, u"nearDistance");
    s.farDistance = read<float>(data, u"farDistance");
    s.extrapolationOn = read<bool>(data, u"extrapolationOn");
    s.fresnelIorOn = read<bool>(data, u"fresnel_iorOn");
    s.fresnelIor = read<float>(data, u"fresnel_ior");
    s.mixingCurve = read<Curve>(data, u"mixingCurve");
    // The type and direction read above may still hold numbers that name no item; create decides
    // on them before an evaluator exists.
    return MapEntity::builtOrRefused(Evaluator::create(std::move(s)));
}

} // namespace Norix
