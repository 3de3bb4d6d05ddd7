#pragma once
// The renderer host's shade context, as the stand-in host answers it: every
// answer is a value the caller set beforehand (context type, ray, positions,
// uvw per channel, identifiers by kind, material name, user properties by
// name hash, and the few transforms and boxes the maps read); what was not
// set answers neutrally. One context describes one shading point and is
// read, not changed, while maps evaluate it; only its random numbers and
// its traceRay count move on as maps ask for them.
//
// Beyond the point itself it answers the hit object's geometry object (kept
// alive by the context), the object-to-world transform (getObjectMatrix, its
// linear part), ray type, level and weight (1, 1, 1 unless set), the uvw
// preview flag, barycentric weights, triangle vertices, the source node, a
// scripted traceRay (a list of hits, or a function of the caller's) and
// generateRandom2 (a given sequence, else a seeded generator).

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "Tintwork/IShadeContext.h"
#include "Tintwork/NeutralValues.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/TraceRecords.h"
#include "Tintwork/GeometryObjects.h"
#include "zuno/Export.h"

namespace Zuno {

class ZUNO_API HostShadeContext : public Norix::NullShadeContext {
public:
    using Unprojector = std::function<Norix::Vector2(const Norix::PrecisePos&)>;
    using Tracer = std::function<void(const TraceRayRecord&, TraceResultRecord&)>;
    using PixelSizer = std::function<float(const Norix::PrecisePos&)>;
    /// A hit of the scripted traceRay; its position is taken along the ray.
    struct ScriptedHit {
        float distance = 0.0f;
        Norix::Dir shadingNormal = Norix::Dir(0, 0, 1);
        Norix::Dir geometricNormal = Norix::Dir(0, 0, 1);
        NodeId node;
        Norix::String materialName;
        Norix::Rgb transparency;
        bool backside = false;
    };

    HostShadeContext& setContextType(uint8_t type);
    HostShadeContext& setRay(const Norix::PrecisePos& origin, const Norix::Dir& direction);
    HostShadeContext& setPosition(const Norix::PrecisePos& world, const Norix::PrecisePos& object);
    HostShadeContext& setContextUvw(const Norix::Pos& uvw);
    HostShadeContext& setUvw(int32_t channel, const Norix::Pos& uvw);
    HostShadeContext& setDUvw(int32_t channel, const Norix::Dir& footprint);
    HostShadeContext& setIdentifier(int32_t kind, uint64_t value);
    HostShadeContext& setMaterialName(const Norix::String& name);
    /// The value's bytes are copied; an empty value is a property without one.
    HostShadeContext& setUserProperty(uint64_t nameHash, std::vector<uint8_t> value);
    HostShadeContext& setUserProperty(std::string_view name, std::vector<uint8_t> value);
    HostShadeContext& setBacksideHit(bool backside);
    HostShadeContext& setNormal(const Norix::Dir& normal);
    HostShadeContext& setObjectTransform(const Norix::AffineTm& worldToObject);
    HostShadeContext& setObjectBbox(const Norix::BoundingBox<Norix::Pos>& box);
    HostShadeContext& setSceneBbox(const Norix::BoundingBox<Norix::Pos>& box);
    HostShadeContext& setViewPosition(const Norix::PrecisePos& view);
    HostShadeContext& setImageSize(Norix::Pixel size);
    HostShadeContext& setPixelToWorld(float size);
    /// getPixelToWorld of a given position answers this of the position
    /// (times the factor); without a position, the size of setPixelToWorld.
    HostShadeContext& setPixelToWorldAt(PixelSizer sizer);
    HostShadeContext& setUnprojector(Unprojector unprojector);
    /// The hit object's geometry object; the context keeps it alive.
    HostShadeContext& setGeometryObject(Norix::EntityHolder<Norix::Irrin::IGeometryObject> object);
    /// The hit object's object-to-world transform.
    HostShadeContext& setObjectToWorld(const Norix::AffineTm& objectToWorld);
    HostShadeContext& setRayType(uint8_t type);
    HostShadeContext& setRayLevel(int32_t level);
    HostShadeContext& setRayWeight(const Float3& weight);
    /// The point is given by its uvw alone (a preview over the uvw square).
    HostShadeContext& setUvwOnly(bool uvwOnly);
    /// Answers isAccuracyRequired; not asked for until set.
    HostShadeContext& setAccuracyRequired(bool required);
    /// Answers getNormal(0); until set, the normal of setNormal.
    HostShadeContext& setGeometricNormal(const Norix::Dir& normal);
    HostShadeContext& setBarycentricCoords(const Float3& weights);
    HostShadeContext& setTriangleVertices(const Norix::StaticArray<Norix::PrecisePos, 3>& vertices);
    HostShadeContext& setSourceNode(const NodeId& node);
    /// traceRay answers the hits whose distance lies after the ray's start
    /// and not beyond its end, nearest first, as many as a batch holds.
    HostShadeContext& setScriptedHits(std::vector<ScriptedHit> hits);
    /// traceRay calls this instead of the scripted hits.
    HostShadeContext& setTracer(Tracer tracer);
    /// generateRandom2 answers these in turn, from the first again after the last.
    HostShadeContext& setRandomSequence(std::vector<Norix::Vector2> values);
    /// generateRandom2 draws from a generator of this seed (the default 1).
    HostShadeContext& setRandomSeed(uint64_t seed);

    const Norix::AffineTm& getObjectToWorld() const { return m_objectToWorld; }
    /// How many times traceRay was called.
    int32_t traceRayCalls() const { return m_traceRayCalls; }

    /// How many times getObjectTransform was asked (the triplanar frame asks
    /// only in local space).
    int32_t objectTransformQueries() const { return m_objectTransformQueries; }

    Ray getRay() const override { return m_ray; }
    uint8_t hostReserved2() const override { return m_rayType; }
    int32_t hostReserved3() const override { return m_rayLevel; }
    Float3 getRayWeight() const override { return m_rayWeight; }
    bool isUvwOnly() const override { return m_uvwOnly; }
    bool isAccuracyRequired() const override { return m_accuracyRequired; }
    Float3 getBarycentricCoords() const override { return m_barycentrics; }
    Norix::Optional<Norix::StaticArray<Norix::PrecisePos, 3>> getTriangleVertices() const override {
        return m_triangleVertices;
    }
    HostValue traceRay(const TraceRayRecord& ray, TraceResultRecord& result) const override;
    Norix::Matrix33 getObjectMatrix() const override;
    NodeId getSourceNode() const override { return m_sourceNode; }
    const Norix::Irrin::IGeometryObject* getGeometryObject() const override { return m_geometryObject.get(); }
    Norix::Vector2 generateRandom2() const override;
    uint8_t getContextType() const override { return m_contextType; }
    bool isBacksideHit() const override { return m_backside; }
    Norix::PrecisePos getPosition(bool objectSpace) const override;
    Norix::Pos getContextUvw() const override { return m_contextUvw; }
    Norix::Dir getNormal(int32_t selector) const override;
    Norix::Optional<uint64_t> getIdentifier(int32_t kind) const override;
    Norix::Pos getUvw(int32_t channel) const override;
    Norix::Dir getDUvw(int32_t channel) const override;
    Norix::Vector2 unprojectPoint(const Norix::Optional<Norix::PrecisePos>& position,
                                  UnprojectPoint mode) const override;
    float getPixelToWorld(const Norix::Optional<Norix::PrecisePos>& position, float factor) const override;
    const Norix::String& getMaterialName() const override { return m_materialName; }
    Norix::AffineTm getObjectTransform() const override;
    Norix::BoundingBox<Norix::Pos> getObjectBbox(BoundingBoxType type) const override;
    Norix::PrecisePos getViewPosition() const override { return m_viewPosition; }
    Norix::Pixel getImageSize() const override { return m_imageSize; }
    Norix::BoundingBox<Norix::Pos> getSceneBbox() const override;
    const UserPropertyEntry* findUserProperty(int32_t selector, uint64_t nameHash) const override;
    /// The host applies no colour mapping of its own: colours come back as
    /// they are.
    Norix::Rgb colorUnMap(const Norix::Rgb& color, Norix::Flags<Norix::ColorMappingExclude>) const override {
        return color;
    }

private:
    struct UserProperty {
        std::vector<uint8_t> bytes;
        UserPropertyEntry entry;
    };

    Ray m_ray{};
    uint8_t m_contextType = 0;
    bool m_backside = false;
    Norix::PrecisePos m_worldPosition{};
    Norix::PrecisePos m_objectPosition{};
    Norix::Pos m_contextUvw;
    Norix::Dir m_normal = Norix::Dir(0, 0, 1);
    std::map<int32_t, Norix::Pos> m_uvw;
    std::map<int32_t, Norix::Dir> m_duvw;
    std::map<int32_t, uint64_t> m_identifiers;
    Norix::String m_materialName;
    std::map<uint64_t, UserProperty> m_userProperties;
    Norix::AffineTm m_objectTransform;
    Norix::Optional<Norix::BoundingBox<Norix::Pos>> m_objectBbox;
    Norix::Optional<Norix::BoundingBox<Norix::Pos>> m_sceneBbox;
    Norix::PrecisePos m_viewPosition{};
    Norix::Pixel m_imageSize{Norix::kNeutralPixelSize, Norix::kNeutralPixelSize};
    float m_pixelToWorld = 0.0f;
    Unprojector m_unprojector;
    PixelSizer m_pixelSizer;
    mutable int32_t m_objectTransformQueries = 0;
    Norix::EntityHolder<Norix::Irrin::IGeometryObject> m_geometryObject;
    Norix::AffineTm m_objectToWorld;
    uint8_t m_rayType = 0;
    int32_t m_rayLevel = 0;
    Float3 m_rayWeight{1.0f, 1.0f, 1.0f};
    bool m_uvwOnly = false;
    bool m_accuracyRequired = false;
    Norix::Optional<Norix::Dir> m_geometricNormal;
    Float3 m_barycentrics{};
    Norix::Optional<Norix::StaticArray<Norix::PrecisePos, 3>> m_triangleVertices;
    NodeId m_sourceNode{};
    std::vector<ScriptedHit> m_scriptedHits; ///< sorted by distance
    Tracer m_tracer;
    mutable int32_t m_traceRayCalls = 0;
    std::vector<Norix::Vector2> m_randomSequence;
    mutable size_t m_randomNext = 0;
    mutable uint64_t m_randomState = 1;
};

} // namespace Zuno
