/*
 * Stores what the caller sets and hands it back through the shade context's queries. Values kept
 * per channel, kind or name hash, and the optional boxes, get a neutral answer when missing, for
 * the boxes from NullShadeContext. Setters return the context so that calls can be chained. The
 * queries are const, yet traceRay, generateRandom2 and getObjectTransform advance mutable counters
 * or random state, so repeating one is not without effect.
 */
#include "zuno/shade/HostShadeContext.h"

#include <algorithm>

#include "Tintwork/NeutralValues.h"
#include "Tintwork/Randomization.h"

namespace Zuno {

using namespace Norix;

HostShadeContext& HostShadeContext::setContextType(uint8_t type) {
    m_contextType = type;
    return *this;
}
HostShadeContext& HostShadeContext::setRay(const PrecisePos& origin, const Dir& direction) {
    m_ray = Ray{origin, direction};
    return *this;
}
// No transform is applied: both positions are stored as given, and the caller keeps them
// consistent.
HostShadeContext& HostShadeContext::setPosition(const PrecisePos& world, const PrecisePos& object) {
    m_worldPosition = world;
    m_objectPosition = object;
    return *this;
}
HostShadeContext& HostShadeContext::setContextUvw(const Pos& uvw) {
    m_contextUvw = uvw;
    return *this;
}
HostShadeContext& HostShadeContext::setUvw(int32_t channel, const Pos& uvw) {
    m_uvw[channel] = uvw;
    return *this;
}
HostShadeContext& HostShadeContext::setDUvw(int32_t channel, const Dir& footprint) {
    m_duvw[channel] = footprint;
    return *this;
}
HostShadeContext& HostShadeContext::setIdentifier(int32_t kind, uint64_t value) {
    m_identifiers[kind] = value;
    return *this;
}
HostShadeContext& HostShadeContext::setMaterialName(const String& name) {
    m_materialName = name;
    return *this;
}
HostShadeContext& HostShadeContext::setUserProperty(uint64_t nameHash, std::vector<uint8_t> value) {
    UserProperty& property = m_userProperties[nameHash];
    property.bytes = std::move(value);
    // Room for the widest read (8 bytes) so a short value is never over-read.
    const size_t used = property.bytes.size();
    if (used != 0 && used < 8) {
        property.bytes.resize(8, 0);
    }
    // Taken after the resize, which may move the bytes. A 3-byte value points at 8 bytes but
    // reports size 3. Adding other properties leaves the pointer good, because map nodes do not
    // move; setting this name again may replace the buffer.
    property.entry.value = used == 0 ? nullptr : property.bytes.data();
    property.entry.size = used;
    return *this;
}
HostShadeContext& HostShadeContext::setUserProperty(std::string_view name, std::vector<uint8_t> value) {
    return setUserProperty(hashUserPropertyName(name), std::move(value));
}
HostShadeContext& HostShadeContext::setBacksideHit(bool backside) {
    m_backside = backside;
    return *this;
}
HostShadeContext& HostShadeContext::setNormal(const Dir& normal) {
    m_normal = normal;
    return *this;
}
// setObjectToWorld stores the opposite direction separately. Neither is derived from the other, so
// set both if maps read both.
HostShadeContext& HostShadeContext::setObjectTransform(const AffineTm& worldToObject) {
    m_objectTransform = worldToObject;
    return *this;
}
HostShadeContext& HostShadeContext::setObjectBbox(const BoundingBox<Pos>& box) {
    m_objectBbox = box;
    return *this;
}
HostShadeContext& HostShadeContext::setSceneBbox(const BoundingBox<Pos>& box) {
    m_sceneBbox = box;
    return *this;
}
HostShadeContext& HostShadeContext::setViewPosition(const PrecisePos& view) {
    m_viewPosition = view;
    return *this;
}
HostShadeContext& HostShadeContext::setImageSize(Pixel size) {
    m_imageSize = size;
    return *this;
}
HostShadeContext& HostShadeContext::setPixelToWorld(float size) {
    m_pixelToWorld = size;
    return *this;
}
HostShadeContext& HostShadeContext::setPixelToWorldAt(PixelSizer sizer) {
    m_pixelSizer = std::move(sizer);
    return *this;
}
HostShadeContext& HostShadeContext::setUnprojector(Unprojector unprojector) {
    m_unprojector = std::move(unprojector);
    return *this;
}

HostShadeContext& HostShadeContext::setGeometryObject(EntityHolder<Irrin::IGeometryObject> object) {
    m_geometryObject = std::move(object);
    return *this;
}
HostShadeContext& HostShadeContext::setObjectToWorld(const AffineTm& objectToWorld) {
    m_objectToWorld = objectToWorld;
    return *this;
}
HostShadeContext& HostShadeContext::setRayType(uint8_t type) {
    m_rayType = type;
    return *this;
}
HostShadeContext& HostShadeContext::setRayLevel(int32_t level) {
    m_rayLevel = level;
    return *this;
}
HostShadeContext& HostShadeContext::setRayWeight(const Float3& weight) {
    m_rayWeight = weight;
    return *this;
}
HostShadeContext& HostShadeContext::setUvwOnly(bool uvwOnly) {
    m_uvwOnly = uvwOnly;
    return *this;
}
HostShadeContext& HostShadeContext::setAccuracyRequired(bool required) {
    m_accuracyRequired = required;
    return *this;
}
HostShadeContext& HostShadeContext::setGeometricNormal(const Dir& normal) {
    m_geometricNormal = normal;
    return *this;
}
HostShadeContext& HostShadeContext::setBarycentricCoords(const Float3& weights) {
    m_barycentrics = weights;
    return *this;
}
HostShadeContext& HostShadeContext::setTriangleVertices(const StaticArray<PrecisePos, 3>& vertices) {
    m_triangleVertices = vertices;
    return *this;
}
HostShadeContext& HostShadeContext::setSourceNode(const NodeId& node) {
    m_sourceNode = node;
    return *this;
}
// The sort lets traceRay stop at the first hit past the ray's end; being stable, it keeps the
// given order for equal distances. No distance may be NaN, which has no place in this ordering.
HostShadeContext& HostShadeContext::setScriptedHits(std::vector<ScriptedHit> hits) {
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ScriptedHit& a, const ScriptedHit& b) { return a.distance < b.distance; });
    m_scriptedHits = std::move(hits);
    return *this;
}
HostShadeContext& HostShadeContext::setTracer(Tracer tracer) {
    m_tracer = std::move(tracer);
    return *this;
}
HostShadeContext& HostShadeContext::setRandomSequence(std::vector<Vector2> values) {
    m_randomSequence = std::move(values);
    // The old position could lie past the end of a shorter list.
    m_randomNext = 0;
    return *this;
}
// The seed becomes the generator's state directly, and has no effect while a random sequence is
// set.
HostShadeContext& HostShadeContext::setRandomSeed(uint64_t seed) {
    m_randomState = seed;
    return *this;
}

Dir HostShadeContext::getNormal(int32_t selector) const {
    return selector == 0 && m_geometricNormal ? *m_geometricNormal : m_normal;
}

// A tracer, when set, replaces the scripted hits altogether. The return value equals result.count.
// With start 0, end 5, room for two and hits at 0, 2, 5 and 7, the first is skipped, 2 and 5 are
// reported and 7 ends the loop, so the answer is 2.
IShadeContext::HostValue HostShadeContext::traceRay(const TraceRayRecord& ray, TraceResultRecord& result) const {
    ++m_traceRayCalls;
    result.count = 0;
    if (m_tracer) {
        m_tracer(ray, result);
        // The caller's function writes count itself, so it is brought within the batch's capacity
        // before it is returned.
        result.count = std::clamp(result.count, 0, TraceResultRecord::kCapacity);
        return HostValue(result.count);
    }
    for (const ScriptedHit& hit : m_scriptedHits) {
        if (!(hit.distance > ray.start)) {
            continue;
        }
        if (hit.distance > ray.end || result.count == TraceResultRecord::kCapacity) {
            break;
        }
        TraceHit& out = result.hits[result.count++];
        out.shadingNormal = hit.shadingNormal;
        out.geometricNormal = hit.geometricNormal;
        // The distance counts in lengths of ray.direction, which is not normalised here. The sum
        // is done in double to keep the origin's precision.
        out.position = PrecisePos{ray.origin.x + double(hit.distance) * double(ray.direction[0]),
                                  ray.origin.y + double(hit.distance) * double(ray.direction[1]),
                                  ray.origin.z + double(hit.distance) * double(ray.direction[2])};
        out.transparency = hit.transparency;
        out.node = hit.node;
        // Points into m_scriptedHits, so the name holds only until setScriptedHits replaces the
        // list.
        out.materialName = &hit.materialName;
        out.distance = hit.distance;
        out.backside = hit.backside;
    }
    return HostValue(result.count);
}

Matrix33 HostShadeContext::getObjectMatrix() const { return linearPart(m_objectToWorld); }

Vector2 HostShadeContext::generateRandom2() const {
    if (!m_randomSequence.empty()) {
        const Vector2 value = m_randomSequence[m_randomNext];
        m_randomNext = (m_randomNext + 1) % m_randomSequence.size();
        return value;
    }
    // Two 24-bit draws of a 64-bit linear congruential generator: exactly
    // representable floats in [0, 1).
    const auto draw = [this] {
        // Unsigned arithmetic wraps modulo 2^64, which is the generator's modulus. The top 24 bits
        // are used because the low bits of such a generator repeat with short periods.
        m_randomState = m_randomState * 6364136223846793005ULL + 1442695040888963407ULL;
        return float(m_randomState >> 40) * (1.0f / 16777216.0f);
    };
    const float u = draw();
    const float v = draw();
    return Vector2{u, v};
}

PrecisePos HostShadeContext::getPosition(bool objectSpace) const {
    return objectSpace ? m_objectPosition : m_worldPosition;
}

Optional<uint64_t> HostShadeContext::getIdentifier(int32_t kind) const {
    const auto found = m_identifiers.find(kind);
    if (found == m_identifiers.end()) {
        // Lets the caller tell an identifier that was not set from one set to 0.
        return NONE;
    }
    return found->second;
}

Pos HostShadeContext::getUvw(int32_t channel) const {
    // A missing channel answers zero; it does not fall back to another channel or to the context
    // uvw.
    const auto found = m_uvw.find(channel);
    return found == m_uvw.end() ? Pos(0, 0, 0) : found->second;
}

Dir HostShadeContext::getDUvw(int32_t channel) const {
    const auto found = m_duvw.find(channel);
    return found == m_duvw.end() ? Dir(0, 0, 0) : found->second;
}

Vector2 HostShadeContext::unprojectPoint(const Optional<PrecisePos>& position, UnprojectPoint mode) const {
    if (!m_unprojector) {
        return NullShadeContext::unprojectPoint(position, mode);
    }
    // The caller's function gets the position alone; mode matters only to the base class answer
    // above.
    return m_unprojector(position ? *position : m_worldPosition);
}

float HostShadeContext::getPixelToWorld(const Optional<PrecisePos>& position, float factor) const {
    // The sizer needs a position, so a query without one takes the fixed size even when a sizer is
    // set: 0.5 with factor 2 gives 1.
    if (position && m_pixelSizer) {
        return m_pixelSizer(*position) * factor;
    }
    return m_pixelToWorld * factor;
}

AffineTm HostShadeContext::getObjectTransform() const {
    // Counted although the query is const, so an extra call made for convenience changes what
    // objectTransformQueries reports.
    ++m_objectTransformQueries;
    return m_objectTransform;
}

BoundingBox<Pos> HostShadeContext::getObjectBbox(BoundingBoxType type) const {
    // A box that was set answers for every type.
    return m_objectBbox ? *m_objectBbox : NullShadeContext::getObjectBbox(type);
}

BoundingBox<Pos> HostShadeContext::getSceneBbox() const {
    return m_sceneBbox ? *m_sceneBbox : NullShadeContext::getSceneBbox();
}

const IShadeContext::UserPropertyEntry* HostShadeContext::findUserProperty(int32_t selector, uint64_t nameHash) const {
    if (selector != 0) {
        return nullptr;
    }
    const auto found = m_userProperties.find(nameHash);
    // A property set without a value still gives an entry, whose value is null; a null result
    // means that no property has this hash.
    return found == m_userProperties.end() ? nullptr : &found->second.entry;
}

} // namespace Zuno
