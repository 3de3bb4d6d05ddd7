/*
 * Builds a bump evaluator from a map entity's stored properties and computes the bump at a shaded
 * point. getEvaluatorImpl copies the properties into Settings, and Evaluator::create checks the
 * exclude mode before an evaluator exists. The three eval methods go through bump, which scales
 * the radius by its multiplier and hands over to geometryBump or raytracedBump; the latter picks
 * legacyBump or currentBump. Both of these trace through Tracer, which skips hits the exclude mode
 * rejects. The rounding methods return a difference from the shading normal, which lets bump add
 * it to the additional bump's own difference.
 */
#include "Tintwork/maps/RoundEdgesMap.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/MathTypes.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/TraceRecords.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;
using Algorithm = RoundEdgesMap::Algorithm;
using ExcludeMode = RoundEdgesMap::ExcludeMode;

const GenericEnumItem kAlgorithmItems[] = {{0, u"raytraced"}, {1, u"geometry"}};
// The numbers are the enumerator values. A new item also needs a case in Tracer::accepts and a
// wider range check in Evaluator::create, which admits 0 to 3.
const GenericEnumItem kExcludeModeItems[] = {{0, u"none"}, {1, u"otherObjects"}, {2, u"list"}, {3, u"otherMaterials"}};
const NamedEnum kAlgorithm{u"Pellam.RoundEdgesMap.Algorithm", TypeIndex::of<Algorithm>(), 4, kAlgorithmItems};
const NamedEnum kExcludeMode{u"Pellam.RoundEdgesMap.ExcludeMode", TypeIndex::of<ExcludeMode>(), 1, kExcludeModeItems};
// The registrations work through their constructors while static objects are initialised, which
// runs from top to bottom within a file: the enums come first, then the data that uses them, then
// the entity class.
const Tintwork::Detail::NamedEnumRegistration g_algorithm(&Tintwork::Detail::registerNamedEnumCallback<kAlgorithm>,
                                                          kAlgorithm.type);
const Tintwork::Detail::NamedEnumRegistration g_excludeMode(&Tintwork::Detail::registerNamedEnumCallback<kExcludeMode>,
                                                            kExcludeMode.type);
const DataObjects::ObjectRegistration<RoundEdgesMap::Data> g_data;
// The radius is a length in scene units, which unit scaling rescales; its
// multiplier is edited as a map only; the exclusion and the sampling are
// enabled by the raytraced algorithm.
bool isRaytraced(const GenericObject& data) {
    return MapEntity::read<Algorithm>(data, u"algorithm") == Algorithm::Raytraced;
}
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"radius", &noteSceneLength},
    {u"radiusMultiplier", &MapEntity::noteColorOrMapMode<UiColorOrMapMode::MapOnly>},
    {u"excludeMode", &MapEntity::noteEnabledIf<&isRaytraced>},
    {u"excludeList", &MapEntity::noteEnabledIf<&isRaytraced>},
    {u"raytraced_samplesCount", &MapEntity::noteEnabledIf<&isRaytraced>},
    {u"raytraced_legacyMode", &MapEntity::noteEnabledIf<&isRaytraced>},
};
const Tintwork::PropertyNotes<RoundEdgesMap::Data> g_notes(kNotes);
const StringView g_name = Tintwork::registerEntityClass<RoundEdgesMap>(&RoundEdgesMap::makeNew);

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kHalfPi = 1.5707964f;
/// |G . Hg| above this: the hit surface is parallel to the shaded one.
constexpr float kParallel = 0.9999990f;
// Together with kMaxTracesPerFilter this bounds one evaluation at 99 * 64 = 6336 host traces.
constexpr int32_t kMaxSamples = 99;

// A zero or NaN length fails the comparison and gives the zero vector, so a sum that cancelled out
// causes no division by zero.
Float4 normalised(const Float4& v) {
    const float length = length3(v);
    return length > 0.0f ? v / Float4(length) : Float4();
}

struct Frame {
    Float4 t1, t2;
};
// Two unit vectors perpendicular to n and to each other. The helper axis switches from z to x when
// n is nearly along z, where the cross product would vanish: n = (0,0,1) takes a = (1,0,0) and
// gives t1 = (0,1,0), t2 = (1,0,0).
Frame tangentFrame(const Float4& n) {
    const Float4 a = std::fabs(n[2]) > 0.999f ? Float4(1, 0, 0, 0) : Float4(0, 0, 1, 0);
    const Float4 t1 = normalised(cross3(n, a));
    return Frame{t1, normalised(cross3(t1, n))};
}

float squared(float x) { return x * x; }

} // namespace

/// Who the shaded point is, for the hit filter.
struct RoundEdgesMap::Evaluator::Tracer {
    const IShadeContext& context;
    const Settings& settings;
    IShadeContext::NodeId ownNode;
    const String& ownMaterial;

    bool accepts(const TraceHit& hit) const {
        switch (settings.excludeMode) {
        case ExcludeMode::None:
            return true;
        case ExcludeMode::OtherObjects:
            return hit.node == ownNode;
        case ExcludeMode::List: {
            // The object's own surface passes whatever the list says, so listing an object does
            // not stop its own edges from rounding.
            if (hit.node == ownNode) {
                return true;
            }
            // With include set, a listed node passes and an unlisted one is skipped; with include
            // clear it is the other way round.
            const bool listed = settings.excludedNodes.find(hit.node.words[0], hit.node.words[1]) != nullptr;
            return listed == settings.excludedNodes.include;
        }
        // A hit without a material name is compared as a default-constructed string, so the null
        // pointer is not dereferenced.
        case ExcludeMode::OtherMaterials: {
            static const String kNoName;
            return (hit.materialName != nullptr ? *hit.materialName : kNoName) == ownMaterial;
        }
        }
        // Reached only by a mode outside the four cases. Evaluator::create refuses such a value,
        // but the public constructor does not check it.
        Detail::throwStopException("Tintwork/maps/RoundEdgesMap", 275);
    }

    /// The first accepted hit along the ray, asking the host again past the
    /// hits it skips, at most kMaxTracesPerFilter times.
    bool trace(IShadeContext::TraceRayRecord ray, TraceHit& accepted) const {
        const float firstStart = ray.start;
        IShadeContext::TraceResultRecord result;
        for (int32_t calls = 0; calls < kMaxTracesPerFilter; ++calls) {
            result.count = 0; // a host that answers nothing leaves no earlier hits behind
            context.traceRay(ray, result);
            // The count comes from the host and indexes a fixed array, so it is held to the
            // array's capacity; a negative count ends the search like zero.
            const int32_t count = std::clamp(result.count, 0, IShadeContext::TraceResultRecord::kCapacity);
            if (count == 0) {
                return false;
            }
            for (int32_t i = 0; i < count; ++i) {
                const TraceHit& hit = result.hits[i];
                if (accepts(hit)) {
                    accepted = hit;
                    return true;
                }
                // Each rejected hit moves the start forward, so the next host call continues from
                // the last one skipped. The ray is a by-value copy, which leaves the caller's ray
                // unchanged.
                ray.start = hit.distance;
                // Stops when the skipped hit lies where the search began, which would repeat the
                // same trace, or when nothing of the ray is left. The negated comparison also
                // stops on a NaN distance.
                if (hit.distance == firstStart || !(hit.distance < ray.end)) {
                    return false;
                }
            }
        }
        return false;
    }
};

Expected<SharedPtr<RoundEdgesMap::Evaluator>, String>
RoundEdgesMap::Evaluator::create(Settings settings, ColorOrMapEvaluator additionalBump,
                                 ColorOrMapEvaluator radiusMultiplier) {
    // Checked here because Tracer::accepts throws on an unknown mode; this way a bad stored value
    // is reported when the evaluator is built and not in the middle of shading.
    const int32_t mode = int32_t(settings.excludeMode);
    if (mode < 0 || mode > 3) {
        return refuseEnumValue("round edges map", "excludeMode", mode, "RoundEdgesMap.ExcludeMode");
    }
    return makeSharedPtr<Evaluator>(std::move(settings), std::move(additionalBump), std::move(radiusMultiplier));
}

RoundEdgesMap::Evaluator::Evaluator(Settings settings, ColorOrMapEvaluator additionalBump,
                                    ColorOrMapEvaluator radiusMultiplier)
    : m_settings(std::move(settings)), m_additionalBump(std::move(additionalBump)),
      m_radiusMultiplier(std::move(radiusMultiplier)) {}

Dir RoundEdgesMap::Evaluator::bump(const IShadeContext& context, MapCache* cache) const {
    if (context.getContextType() != IShadeContext::kSurfaceHit) {
        return Dir();
    }
    const Dir n = context.getNormal(1);
    Float4 a;
    if (m_additionalBump.map() != nullptr) {
        a = Float4(m_settings.additionalBumpStrength) * m_additionalBump.bump(context, cache);
    }
    Float4 f;
    float radius = m_settings.radius;
    // Tested before and after the multiplication: a radius that is not positive skips evaluating
    // the multiplier, and a multiplier of zero, below zero or NaN turns rounding off at this
    // point.
    if (radius > 0.0f) {
        radius *= m_radiusMultiplier.mono(context, cache).value;
        if (radius > 0.0f) {
            f = m_settings.isRaytraced ? raytracedBump(context, radius) : geometryBump(context, radius);
        }
    }
    // The additional bump is first turned into a difference between unit normals, then the
    // rounding difference f is added. Without an additional map a is zero, so the first part
    // vanishes for a unit n and f remains.
    return Dir(normalised(a + n) - n + f);
}

Dir RoundEdgesMap::Evaluator::geometryBump(const IShadeContext& context, float radius) const {
    const Matrix33 m = context.getObjectMatrix();
    // The cached mesh works in object space, so the radius is divided by the mean length of the
    // matrix rows. An object scaled by 2 with radius 0.01 is rounded with 0.005; row lengths 1, 1
    // and 4 average to 2.
    const float scale = (length3(m.rows[0]) + length3(m.rows[1]) + length3(m.rows[2])) / 3.0f;
    const Optional<Dir> rounded = m_geometryCache.getOrCreate(context, radius / scale);
    if (!rounded) {
        // The fallback gets the original radius, not the one divided by scale, because its rays
        // are not traced in object space.
        return raytracedBump(context, radius);
    }
    const Float4 n = context.isBacksideHit() ? Float4() - *rounded : Float4(*rounded);
    // Adjugate over determinant is the inverse, and its transpose keeps normals perpendicular
    // under uneven scaling: diag(2,1,1) becomes diag(0.5,1,1). The determinant's sign matters too,
    // since without it a mirrored object would get its normal reversed.
    const Float4 u = m.adjugate().transposed().transform(n) / Float4(m.determinant());
    const float length = length3(u);
    // Written as a negated comparison so that a NaN length also gives no bump.
    if (!(length >= 1e-6f)) {
        return Dir();
    }
    return Dir(u / Float4(length) - context.getNormal(1));
}

Dir RoundEdgesMap::Evaluator::raytracedBump(const IShadeContext& context, float radius) const {
    const int32_t level = context.hostReserved3();
    const IShadeContext::Float3 weight = context.getRayWeight();
    const float w = std::max(weight.x, std::max(weight.y, weight.z));
    // Rays are spent only where they can show. A weight up to 0.001001 gets none at any level;
    // above that, a level up to 1, a weight over 0.05 or a non-zero hostReserved2 is enough. A
    // weight of 0.02 is traced at level 1, but at level 3 only through hostReserved2. The geometry
    // algorithm meets this test only when it falls back.
    if (!((level <= 1 || w > 0.05f || context.hostReserved2() != 0) && w > 0.001001f)) {
        return Dir();
    }
    return m_settings.legacyMode ? legacyBump(context, radius) : currentBump(context, radius);
}

// Casts rays almost along the surface, sorts the hits into four groups by side and facing, and
// bends n towards each group's mean normal. Distance sets the strength, so the number of hits in a
// group does not scale the bend.
Dir RoundEdgesMap::Evaluator::currentBump(const IShadeContext& context, float radius) const {
    const Tracer tracer{context, m_settings, context.getSourceNode(), context.getMaterialName()};
    const PrecisePos p = context.getPosition(false);
    const Float4 n = context.getNormal(1);
    const Float4 g = context.getNormal(0);
    const Frame frame = tangentFrame(g);
    // Measures how far the shading normal leans from the geometric one; it is zero on flat shaded
    // faces.
    const Float4 b = cross3(n, g);
    const float reach = radius * kSqrt2;
    Float4 sums[4];
    // Starting at reach gives a group without hits the weight zero.
    float nearest[4] = {reach, reach, reach, reach};
    for (int32_t i = 0; i < m_settings.samplesCount; ++i) {
        const Vector2 r = context.generateRandom2();
        const float phi = kTwoPi * r.x;
        const float z = 1.0f - 2.0f * r.y;
        // The part along g is 0.1 * z, and s makes up the rest of a unit vector: z = 1 gives 0.1
        // and about 0.995. Rays thus stay within about 6 degrees of the surface plane.
        const float s = std::sqrt(1.0f - 0.01f * z * z);
        IShadeContext::TraceRayRecord ray;
        ray.origin = p;
        ray.direction =
            Dir(Float4(std::cos(phi) * s) * frame.t2 + Float4(std::sin(phi) * s) * frame.t1 + Float4(0.1f * z) * g);
        ray.start = 0.0f;
        ray.end = reach;
        ray.bias = 0.001f;
        ray.flag = false;
        TraceHit hit;
        if (!tracer.trace(ray, hit)) {
            continue;
        }
        const bool upper = 0.1f * z >= 0.0f;
        // Normals met by rays that dip below the surface are negated, so both sides can be handled
        // by the same tests and sums.
        const Float4 sigma(upper ? 1.0f : -1.0f);
        const Float4 hs = sigma * hit.shadingNormal;
        const Float4 hg = sigma * hit.geometricNormal;
        if (std::fabs(dot3(g, hg)) > kParallel) {
            continue;
        }
        const Float4 bend = cross3(hs, hg);
        const float bend2 = dot3(bend, bend), b2 = dot3(b, b);
        // Both surfaces must be smoothly shaded, which also keeps bend2 and b2 from being zero
        // divisors. On a flat shaded box b is zero, the test is skipped and its edges are rounded;
        // without the test, the facets of a smooth curved mesh would be rounded as if they were
        // edges.
        if (hit.node == tracer.ownNode && b2 > 1e-6f && bend2 > 1e-6f) {
            const Float4 l = cross3(hg, g);
            const float alpha = std::fabs(dot3(l, bend)) / bend2;
            const float beta = std::fabs(dot3(l, b)) / b2;
            if (std::max(alpha, beta) >= 0.5f * dot3(l, l) && dot3(hs, n) > 0.75f) {
                continue; // a smoothly shaded continuation of the same surface
            }
        }
        // Groups 0 and 1 hold upper hits, 2 and 3 lower ones; the odd group takes normals leaning
        // more towards t1 than t2. A lower hit with 0.2 on t1 and 0.9 on t2 goes to group 2.
        // Keeping them apart stops two walls of a corner from averaging into one.
        const int k = (upper ? 0 : 2) + (std::fabs(dot3(frame.t1, hg)) > std::fabs(dot3(frame.t2, hg)) ? 1 : 0);
        // Subtracted in double before narrowing, as float coordinates far from the origin would
        // lose so short a distance.
        const double dx = hit.position.x - p.x, dy = hit.position.y - p.y, dz = hit.position.z - p.z;
        const float e = length3(Float4(float(dx), float(dy), float(dz), 0.0f));
        // A hit at half of reach counts 0.25, one at the full reach nothing.
        sums[k] = sums[k] + Float4(std::max(0.0f, squared(1.0f - e / reach))) * hs;
        nearest[k] = std::min(nearest[k], e);
    }
    float a = 0.0f;
    Float4 d;
    for (int k = 0; k < 4; ++k) {
        const float length = length3(sums[k]);
        if (!(length > 0.0f)) {
            continue;
        }
        const float near = std::max(0.0f, squared(1.0f - nearest[k] / reach));
        // Lower groups add only what exceeds the upper weights in a, so groups 0 and 1 must be
        // handled first. With a = 0.25, a lower group at 0.2 of reach has near = 0.64 and adds
        // 0.39; one with near = 0.16 adds nothing.
        const float w = k < 2 ? near : std::max(0.0f, near - a);
        d = d + Float4(w) * sums[k] / Float4(length);
        if (k < 2) {
            a += w;
        }
    }
    return Dir(normalised(n + d) - n);
}

// Averages the normals found by rays cast from one radius above the point down through a disc
// around it. The sum is not divided by the count, since only its direction is used.
Dir RoundEdgesMap::Evaluator::legacyBump(const IShadeContext& context, float radius) const {
    const Tracer tracer{context, m_settings, context.getSourceNode(), context.getMaterialName()};
    const PrecisePos p = context.getPosition(false);
    const Float4 n = context.getNormal(1);
    const Frame frame = tangentFrame(n);
    const PrecisePos origin{p.x + double(radius) * double(n[0]), p.y + double(radius) * double(n[1]),
                            p.z + double(radius) * double(n[2])};
    // Starting from n gives the unbent normal one vote among the samples.
    Float4 c = n;
    for (int32_t i = 0; i < m_settings.samplesCount; ++i) {
        const Vector2 r = context.generateRandom2();
        const float x = 2.0f * r.x - 1.0f, y = 2.0f * r.y - 1.0f;
        float radial = 0.0f, phi = 0.0f;
        // Maps the square evenly onto the unit disc, one quarter per branch: x = 0.5, y = 0.25
        // gives radial 0.5 and phi = pi / 8. The last branch is met only at the centre, where the
        // divisions would be 0 / 0.
        if (x > -y) {
            if (x > y) {
                radial = x, phi = (y / x) * (kPi / 4.0f);
            } else {
                radial = y, phi = (2.0f - x / y) * (kPi / 4.0f);
            }
        } else if (x < y) {
            radial = -x, phi = (y / x) * (kPi / 4.0f) + kPi;
        } else if (y != 0.0f) {
            radial = -y, phi = (6.0f - x / y) * (kPi / 4.0f);
        } else {
            radial = -y, phi = 0.0f;
        }
        const Float4 offset =
            Float4(radius * radial) * (Float4(std::cos(phi)) * frame.t2 + Float4(std::sin(phi)) * frame.t1);
        IShadeContext::TraceRayRecord ray;
        ray.origin = origin;
        ray.direction = Dir(normalised(Float4(-radius) * n + offset));
        ray.start = 0.0f;
        // A flat surface is met after 1 radius at the centre and about 1.41 at the rim, so 2 radii
        // reach it everywhere and leave some depth for surfaces falling away.
        ray.end = 2.0f * radius;
        ray.bias = 1e-6f;
        ray.flag = false;
        TraceHit hit;
        if (tracer.trace(ray, hit)) {
            c = c + hit.shadingNormal;
        } else {
            // A ray past an open border tilts the normal outwards; one from
            // the disc's centre has no outward direction and adds nothing.
            const float length = length3(offset);
            if (length > 0.0f) {
                // Outward directions over half a circle average 2 / pi along the middle one, and
                // the factor pi / 2 brings that to 1. With a straight border through the point,
                // misses then weigh as much as hits and tilt the normal by about 45 degrees.
                c = c + Float4(kHalfPi) * offset / Float4(length);
            }
        }
        // A single check near half way: with 10 samples it runs at i = 5, after six rays, and
        // stops if the normal has moved less than about 26 degrees. An odd count does not meet the
        // equality and traces all its samples.
        if (2 * i == m_settings.samplesCount && dot3(normalised(c), n) > 0.9f) {
            break;
        }
    }
    return Dir(normalised(c) - n);
}

Dir RoundEdgesMap::Evaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return Dir(Float4(m_settings.overallBumpMultiplier) * bump(context, cache));
}

// Colour and mono show the length of the bump without overallBumpMultiplier, which evalBump alone
// applies. The value is not clamped: a bend of 90 degrees gives about 1.41.
RgbAlpha RoundEdgesMap::Evaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const float v = length3(bump(context, cache));
    return RgbAlpha{v, v, v, 1.0f};
}

MonoAlpha RoundEdgesMap::Evaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return MonoAlpha{length3(bump(context, cache)), 1.0f};
}

EntityHolder<RoundEdgesMap> RoundEdgesMap::makeNew() {
    return Entity::create<RoundEdgesMap>(&MapEntity::makeData<Data>);
}

StringView RoundEdgesMap::getClassName() const { return g_name; }

EntityHolder<Entity> RoundEdgesMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult RoundEdgesMap::getEvaluatorImpl() const {
    using MapEntity::read;
    const GenericObject& data = *getData();
    Settings s;
    ColorOrMapEvaluator additionalBump = MapEntity::readSlot(data, u"additionalBump");
    s.additionalBumpStrength = read<float>(data, u"additionalBumpStrength");
    s.radius = read<float>(data, u"radius");
    ColorOrMapEvaluator radiusMultiplier = MapEntity::readSlot(data, u"radiusMultiplier");
    s.overallBumpMultiplier = read<float>(data, u"overallBumpMultiplier");
    s.excludeMode = read<ExcludeMode>(data, u"excludeMode");
    // Rebuilt from its two stored properties so that toExcludedNodes can produce the node lookup
    // Tracer::accepts searches for each hit.
    IncludeExcludeSet excludeList;
    excludeList.mode.set(read<IncludeExcludeSet::Mode>(data, u"excludeList.mode"));
    excludeList.nodes.set(read<EntityHandleSet>(data, u"excludeList.nodes"));
    s.excludedNodes = excludeList.toExcludedNodes();
    s.isRaytraced = read<Algorithm>(data, u"algorithm") == Algorithm::Raytraced;
    s.legacyMode = read<bool>(data, u"raytraced_legacyMode");
    // Stored data may hold any count; beyond the declared 99 a point could
    // trace without end.
    s.samplesCount = std::min(read<int32_t>(data, u"raytraced_samplesCount"), kMaxSamples);
    return MapEntity::builtOrRefused(
        Evaluator::create(std::move(s), std::move(additionalBump), std::move(radiusMultiplier)));
}

} // namespace Norix
