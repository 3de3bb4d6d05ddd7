// The round edges map and its geometry cache: a flat face and a cube with
// split normals by geometry, objects that are no triangle mesh, the cache's
// references and budget; the raytraced algorithms against a wall (exclude
// modes, the bounded hit filter, legacy early stop, the ray gate).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "Tintwork/GeometryInstance.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/TraceRecords.h"
#include "Tintwork/geometryObjects/SphereObject.h"
#include "Tintwork/maps/RoundEdgesMap.h"
#include "Tintwork/maps/WireframeMap.h"
#include "Tintwork/maps/internal/MaxFalloffMap.h"
#include "zuno/shade/HostMesh.h"

namespace {

using namespace Norix;
using Zuno::HostMesh;
using Zuno::HostShadeContext;

// Tests the two ways in which the round edges map finds a bent normal: a cache of mesh data that
// looks for edges near the point, and rays that look for surfaces near it. For the first, MeshHit
// places a shade context on a parsed mesh; for the second, BesideWall answers rays with one
// computed wall. Evaluators come from a map entity whose properties were written, or straight from
// settings when a list of nodes has to be passed. The contexts count trace calls, so several tests
// check how many rays were asked for as well as the bump.
const char* const kCube = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                          "t 0 3 2\nt 0 2 1\nt 4 5 6\nt 4 6 7\nt 0 1 5\nt 0 5 4\n"
                          "t 3 7 6\nt 3 6 2\nt 0 4 7\nt 0 7 3\nt 1 2 6\nt 1 6 5\n";
// A flat square of side 10 made of two triangles that meet along the diagonal y = x. Unlike the
// cube's, its rows name their normals, all of them index 0, the single +z.
const char* const kSquare = "v -5 -5 0\nv 5 -5 0\nv 5 5 0\nv -5 5 0\nn 0 0 1\nt 0 1 2 n 0 0 0\nt 0 2 3 n 0 0 0\n";

HostMesh parse(const char* text) {
    HostMesh mesh;
    std::string error;
    EXPECT_TRUE(Zuno::parseMeshText(text, mesh, error)) << error;
    return mesh;
}

/// A surface hit at p on the mesh (object space = world space), placed on
/// its nearest triangle as the probe places points.
class MeshHit : public HostShadeContext {
public:
    // The triangle nearest to p supplies identifier 0, the barycentric weights and the face
    // normal, while the position stays p itself and is not moved onto the triangle. Callers
    // therefore pass points that lie on the surface.
    MeshHit(const HostMesh& mesh, EntityHolder<Irrin::IGeometryObject> object, const Pos& p) {
        const Zuno::MeshHit hit = Zuno::findNearestTriangle(mesh, p);
        setContextType(kSurfaceHit);
        setGeometryObject(std::move(object));
        setIdentifier(0, uint64_t(hit.triangle));
        setBarycentricCoords({hit.weights[0], hit.weights[1], hit.weights[2]});
        setPosition(PrecisePos{p[0], p[1], p[2]}, PrecisePos{p[0], p[1], p[2]});
        setNormal(hit.faceNormal);
    }
};

EntityHolder<Irrin::IGeometryObject> objectOf(const HostMesh& mesh) {
    return EntityHolder<Irrin::IGeometryObject>(Zuno::makeTriangleObject(mesh));
}

// The result shares ownership with e but points to the concrete evaluator class, so it stays valid
// after a temporary map is gone, as in the flat face test. The cast is unchecked and fits only an
// evaluator made by a RoundEdgesMap.
SharedPtr<const RoundEdgesMap::Evaluator> evaluatorOf(const EntityHolder<RoundEdgesMap>& map) {
    const SharedPtr<const IMapEvaluator> e = map->getEvaluator().evaluator;
    return SharedPtr<const RoundEdgesMap::Evaluator>(e, static_cast<const RoundEdgesMap::Evaluator*>(e.get()));
}

EntityHolder<RoundEdgesMap> geometryMap(float radius) {
    EntityHolder<RoundEdgesMap> map = RoundEdgesMap::makeNew();
    // Has to be written, because a new map uses the raytraced algorithm, on which raytracedMap
    // below relies.
    MapEntity::write(*map->getData(), u"algorithm", RoundEdgesMap::Algorithm::Geometry);
    MapEntity::write(*map->getData(), u"radius", radius);
    return map;
}

TEST(TintworkRoundEdgesMap, FlatFaceStaysFlat) {
    const HostMesh square = parse(kSquare);
    const EntityHolder<Irrin::IGeometryObject> object = objectOf(square);
    const SharedPtr<const RoundEdgesMap::Evaluator> e = evaluatorOf(geometryMap(0.5f));
    // The first point lies on the diagonal, the second about 0.14 from it, and the third 0.2 from
    // the border at x = 5, all within the radius of 0.5. Neither an edge between coplanar
    // triangles nor a border may bend the normal.
    for (const Pos& p : {Pos(0, 0, 0), Pos(0.1f, -0.1f, 0), Pos(4.8f, 0, 0)}) {
        const MeshHit hit(square, object, p);
        EXPECT_LT(length3(e->evalBump(hit, nullptr)), 1e-6f) << p[0] << " " << p[1];
    }
}

TEST(TintworkRoundEdgesMap, SplitNormalCubeBendsTowardsTheEdge) {
    const HostMesh cube = parse(kCube);
    const EntityHolder<Irrin::IGeometryObject> object = objectOf(cube);
    const RoundEdgesMap::GeometryCache cache;
    // Carries the x part of the last normal from step to step, so that each nearer point can be
    // required to tilt more. After the loop it holds the value at x = 0.999.
    float previous = 0.0f;
    // Points on the face z = 1 moving towards the edge at x = 1. Their distances are 0.5, 0.15,
    // 0.08, 0.03 and 0.001 against a radius of 0.1, so the first two stay flat and the other three
    // bend.
    for (const float x : {0.5f, 0.85f, 0.92f, 0.97f, 0.999f}) {
        const MeshHit hit(cube, object, Pos(x, 0.5f, 1.0f));
        const Optional<Dir> n = cache.getOrCreate(hit, 0.1f);
        ASSERT_TRUE(n);
        EXPECT_NEAR(length3(*n), 1.0f, 1e-5f);
        EXPECT_NEAR((*n)[1], 0.0f, 1e-5f);
        if (x < 0.9f) {
            EXPECT_NEAR((*n)[0], 0.0f, 1e-6f) << "beyond the radius: the face's own normal";
        } else {
            EXPECT_GT((*n)[0], previous) << x;
        }
        previous = (*n)[0];
    }
    EXPECT_NEAR(previous, std::sqrt(0.5f), 0.02f) << "at the edge: the bisector of the two faces";
    // Five lookups on the same object leave a single entry.
    EXPECT_EQ(cache.getObjectCount(), 1u);
    EXPECT_GT(cache.getMemoryUsage(), 0u);

    // Through the map: the bump is the bent normal minus the shading normal,
    // scaled by the overall multiplier; colour shows the unscaled length.
    EntityHolder<RoundEdgesMap> map = geometryMap(0.1f);
    MapEntity::write(*map->getData(), u"overallBumpMultiplier", 2.0f);
    const SharedPtr<const RoundEdgesMap::Evaluator> e = evaluatorOf(map);
    const MeshHit hit(cube, object, Pos(0.97f, 0.5f, 1.0f));
    const Dir bump = e->evalBump(hit, nullptr);
    const float length = length3(e->bump(hit, nullptr));
    EXPECT_GT(bump[0], 0.0f);
    EXPECT_NEAR(length3(bump), 2.0f * length, 1e-5f);
    EXPECT_NEAR(e->evalColor(hit, nullptr).r, length, 1e-6f);
    EXPECT_NEAR(e->evalMono(hit, nullptr).value, length, 1e-6f);
}

TEST(TintworkRoundEdgesMap, HiddenAndBorderEdgesAreNotRounded) {
    // Two faces at a right angle whose shared edge is hidden, and a border.
    const HostMesh hinge = parse("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 1 0 -1\nv 1 1 -1\n"
                                 "t 0 1 2 e 3\nt 1 3 4 e 6\nt 1 4 2 e 5\n");
    const EntityHolder<Irrin::IGeometryObject> object = objectOf(hinge);
    const RoundEdgesMap::GeometryCache cache;
    // 0.03 from the shared edge at x = 1, a distance at which the cube's normal did bend with the
    // same radius. Here the hidden edge leaves the normal at +z.
    const MeshHit nearHidden(hinge, object, Pos(0.97f, 0.3f, 0.0f));
    EXPECT_NEAR((*cache.getOrCreate(nearHidden, 0.1f))[2], 1.0f, 1e-6f);
    // 0.02 from the edge at y = 0, which belongs to one triangle only, so there is no second face
    // to bend towards.
    const MeshHit nearBorder(hinge, object, Pos(0.5f, 0.02f, 0.0f));
    EXPECT_NEAR((*cache.getOrCreate(nearBorder, 0.1f))[2], 1.0f, 1e-6f);
}

TEST(TintworkRoundEdgesMap, CacheKeysOnlyTriangleMeshesItHolds) {
    const RoundEdgesMap::GeometryCache cache;
    HostShadeContext sphere;
    sphere.setContextType(IShadeContext::kSurfaceHit);
    sphere.setGeometryObject(EntityHolder<Irrin::IGeometryObject>(Irrin::SphereObject::makeNew()));
    // Asked twice, so that the second call meets the entry left by the first; the count has to
    // stay at 1.
    EXPECT_FALSE(cache.getOrCreate(sphere, 0.1f));
    EXPECT_FALSE(cache.getOrCreate(sphere, 0.1f));
    EXPECT_EQ(cache.getObjectCount(), 1u) << "remembered without a mesh";
    HostShadeContext nothing;
    EXPECT_FALSE(cache.getOrCreate(nothing, 0.1f));

    // The cube is cached, then every other reference to it goes: the cache
    // keeps it alive, so a new mesh never arrives at its address.
    const HostMesh cube = parse(kCube), square = parse(kSquare);
    uintptr_t cubeAddress = 0;
    {
        EntityHolder<Irrin::IGeometryObject> object = objectOf(cube);
        // The address is kept as a plain number and not as a holder, so that the cache is the last
        // owner once this block ends.
        cubeAddress = reinterpret_cast<uintptr_t>(object.get());
        ASSERT_TRUE(cache.getOrCreate(MeshHit(cube, object, Pos(0.97f, 0.5f, 1.0f)), 0.1f));
    }
    for (int i = 0; i < 50; ++i) {
        const EntityHolder<Irrin::IGeometryObject> object = objectOf(square);
        // Had the cache let the cube go, one of these 50 new objects could be placed at the same
        // address and be answered with the cube's data. The plain +z at the square's middle
        // confirms that the right mesh was used.
        ASSERT_NE(reinterpret_cast<uintptr_t>(object.get()), cubeAddress);
        const Optional<Dir> n = cache.getOrCreate(MeshHit(square, object, Pos(0, 0, 0)), 0.1f);
        ASSERT_TRUE(n);
        EXPECT_NEAR((*n)[2], 1.0f, 1e-6f);
    }

    // A budget of 64 is too small for the cube's data, so the lookup has to come back empty and
    // leave nothing counted as used.
    const RoundEdgesMap::GeometryCache small(64);
    const EntityHolder<Irrin::IGeometryObject> object = objectOf(cube);
    EXPECT_FALSE(small.getOrCreate(MeshHit(cube, object, Pos(0.97f, 0.5f, 1.0f)), 0.1f)) << "beyond the budget";
    EXPECT_EQ(small.getMemoryUsage(), 0u);

    HostMesh broken = parse(kSquare);
    broken.triangles[0].normals[1] = 9; // a normal index out of range
    const EntityHolder<Irrin::IGeometryObject> bad = objectOf(broken);
    // (1, -1, 0) lies on triangle 0, the one with the bad index. Setting identifier 0 by hand then
    // selects each triangle in turn.
    MeshHit onBroken(broken, bad, Pos(1, -1, 0));
    onBroken.setIdentifier(0, 0);
    EXPECT_FALSE(cache.getOrCreate(onBroken, 0.1f));
    onBroken.setIdentifier(0, 1);
    // The other triangle of the same mesh still gets its normal: a bad index costs only the
    // triangle that has it, not the whole object.
    EXPECT_TRUE(cache.getOrCreate(onBroken, 0.1f));
}

/// The host's own vertices of the cube: ten times larger than its snapshot.
class ScaledVertices final : public Irrin::IGeometryInstance, public Irrin::IVertexSource {
public:
    // Positions grow tenfold while the normals are only encoded, since an even scale leaves
    // directions as they are. Both arrays are filled here and not changed afterwards, so the
    // pointers handed out by the getters stay valid as long as this object lives.
    explicit ScaledVertices(const HostMesh& mesh) {
        for (const Pos& p : mesh.vertices) {
            m_positions.push_back(CompressedPos{10 * p[0], 10 * p[1], 10 * p[2]});
        }
        for (const Dir& n : mesh.normals) {
            m_normals.push_back(CompressedNormal::encode(n));
        }
    }
    const Irrin::IEdgeOwners* getEdgeOwners() const override { return nullptr; }
    // The object is its own vertex source, so one pointer serves as both the instance and the
    // override.
    const Irrin::IVertexSource* getVertexOverride() const override { return this; }
    // The argument is ignored: the same array is returned for any value.
    Elements<CompressedPos> getPositions(int32_t) const override {
        return {m_positions.data(), int64_t(m_positions.size())};
    }
    Elements<CompressedNormal> getNormals(int32_t) const override {
        return {m_normals.data(), int64_t(m_normals.size())};
    }

private:
    std::vector<CompressedPos> m_positions;
    std::vector<CompressedNormal> m_normals;
};

class OverriddenHit : public MeshHit {
public:
    using MeshHit::MeshHit;
    const void* getGeometryInstance() const override { return instance; }
    // Not owned, so it must outlive the hit. The member has the type IGeometryInstance because
    // getGeometryInstance drops the type: ScaledVertices has two bases, and a void pointer made
    // from another of its types could hold a different address.
    const Irrin::IGeometryInstance* instance = nullptr;
};

TEST(TintworkRoundEdgesMap, HostVerticesReplaceTheSnapshot) {
    const HostMesh cube = parse(kCube);
    const ScaledVertices scaled(cube);
    // On the snapshot this point is 0.03 from the edge and would bend with a radius of 0.1. The
    // same weights on the tenfold cube put it at x = 9.7, so a normal that stays at +z shows that
    // the host's positions were used.
    OverriddenHit hit(cube, objectOf(cube), Pos(0.97f, 0.5f, 1.0f));
    hit.instance = &scaled;
    const RoundEdgesMap::GeometryCache cache;
    const Optional<Dir> n = cache.getOrCreate(hit, 0.1f);
    ASSERT_TRUE(n);
    EXPECT_NEAR((*n)[2], 1.0f, 1e-6f) << "0.3 from the edge on the host's larger cube";
}

TEST(TintworkRoundEdgesMap, CacheSharedByThreads) {
    const HostMesh cube = parse(kCube);
    // Six objects of the same shape are still six keys. Together with the temporary object used
    // for the expected normal, which the cache keeps, they make the seven entries counted at the
    // end.
    std::vector<EntityHolder<Irrin::IGeometryObject>> objects;
    for (int i = 0; i < 6; ++i) {
        objects.push_back(objectOf(cube));
    }
    const RoundEdgesMap::GeometryCache cache;
    const Optional<Dir> expected = cache.getOrCreate(MeshHit(cube, objectOf(cube), Pos(0.97f, 0.5f, 1.0f)), 0.1f);
    ASSERT_TRUE(expected);
    // The threads only count what differs; the total is judged on the main thread after all of
    // them have been joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. It
        // also shifts the starting object, so threads can meet both on objects that are still to
        // be built and on ones already cached.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 60; ++i) {
                const MeshHit hit(cube, objects[size_t((i + t) % 6)], Pos(0.97f, 0.5f, 1.0f));
                const Optional<Dir> n = cache.getOrCreate(hit, 0.1f);
                if (!n || std::fabs((*n)[0] - (*expected)[0]) > 1e-6f) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(cache.getObjectCount(), 7u) << "each object built once";
}

// ---- raytraced ------------------------------------------------------------------

constexpr float kWallX = 0.005f;

/// A floor point at the origin (normal +z) beside a wall at x = 0.005
/// facing -x; the wall is node (5, 1) of material "wall" unless told.
class BesideWall : public HostShadeContext {
public:
    // The default wall node differs from the shaded node (1, 1) set below, so unless told
    // otherwise the wall belongs to another object.
    explicit BesideWall(IShadeContext::NodeId wallNode = IShadeContext::NodeId{{5, 1}}) {
        setContextType(kSurfaceHit);
        setNormal(Dir(0, 0, 1));
        setPosition(PrecisePos{}, PrecisePos{});
        setSourceNode(IShadeContext::NodeId{{1, 1}});
        setMaterialName(String(u"floor"));
        // The tracer captures this in order to hand out the address of m_wallMaterial. A test can
        // therefore rename the material after construction, but the tracer of a copied context
        // would still point into the original.
        setTracer([this, wallNode](const TraceRayRecord& ray, TraceResultRecord& result) {
            // Rays that run away from the wall or along it miss. Written as a negation, the test
            // also turns away a NaN direction, and it keeps the division below from dividing by
            // zero.
            if (!(ray.direction[0] > 0.0f)) {
                return;
            }
            const float t = float((kWallX - ray.origin.x) / double(ray.direction[0]));
            // The start is exclusive and the end inclusive, so a trace begun again at the distance
            // of a hit goes past that hit instead of finding it a second time.
            if (t > ray.start && t <= ray.end) {
                TraceHit& hit = result.hits[result.count++];
                hit.distance = t;
                hit.shadingNormal = hit.geometricNormal = Dir(-1, 0, 0);
                hit.position =
                    PrecisePos{kWallX, ray.origin.y + t * ray.direction[1], ray.origin.z + t * ray.direction[2]};
                hit.node = wallNode;
                hit.materialName = &m_wallMaterial;
            }
        });
    }
    String m_wallMaterial = String(u"wall");
};

EntityHolder<RoundEdgesMap> raytracedMap(RoundEdgesMap::ExcludeMode mode, bool legacy = false, int32_t samples = 32) {
    EntityHolder<RoundEdgesMap> map = RoundEdgesMap::makeNew();
    GenericObject& data = *map->getData();
    // Twice the wall's distance of 0.005, so the wall lies well within reach of the rays.
    MapEntity::write(data, u"radius", 0.01f);
    MapEntity::write(data, u"excludeMode", mode);
    MapEntity::write(data, u"raytraced_legacyMode", legacy);
    MapEntity::write(data, u"raytraced_samplesCount", samples);
    return map;
}

TEST(TintworkRoundEdgesMap, RaytracedBendsTowardsAWallItMayCount) {
    using Mode = RoundEdgesMap::ExcludeMode;
    // The shaded node is (1, 1), so a wall with that node passes for part of the same object.
    // Nothing is listed in the map's exclude list here, which is why the wall counts in the last
    // row.
    const struct {
        const char* name;
        Mode mode;
        IShadeContext::NodeId wall;
        bool bends;
    } cases[] = {
        {"all surfaces", Mode::None, {{5, 1}}, true},
        {"another object, ignored", Mode::OtherObjects, {{5, 1}}, false},
        {"the object itself", Mode::OtherObjects, {{1, 1}}, true},
        {"another material, ignored", Mode::OtherMaterials, {{5, 1}}, false},
        {"an unlisted node of an exclude list", Mode::List, {{5, 1}}, true},
    };
    for (const auto& c : cases) {
        BesideWall context(c.wall);
        const Dir b = raytracedMap(c.mode)->getEvaluator().evaluator->evalBump(context, nullptr);
        // Bending towards the wall's normal (-1, 0, 0) makes x negative. A wall that is left out
        // has to give exactly zero, not merely a small bend.
        if (c.bends) {
            EXPECT_LT(b[0], -0.01f) << c.name << ": towards the wall's normal";
        } else {
            EXPECT_EQ(length3(b), 0.0f) << c.name;
        }
    }
    BesideWall sameMaterial;
    // The node is still (5, 1); only the name now equals the floor's, and that alone makes the
    // wall count in this mode.
    sameMaterial.m_wallMaterial = String(u"floor");
    EXPECT_LT(raytracedMap(Mode::OtherMaterials)->getEvaluator().evaluator->evalBump(sameMaterial, nullptr)[0], -0.01f);

    // No surface near: no bend; not a surface hit: nothing at all.
    HostShadeContext open;
    open.setContextType(IShadeContext::kSurfaceHit);
    open.setNormal(Dir(0, 0, 1));
    EXPECT_EQ(length3(raytracedMap(Mode::None)->getEvaluator().evaluator->evalBump(open, nullptr)), 0.0f);
    BesideWall environment;
    environment.setContextType(IShadeContext::kEnvironmentLookup);
    const SharedPtr<const IMapEvaluator> e = raytracedMap(Mode::None)->getEvaluator().evaluator;
    EXPECT_EQ(e->evalColor(environment, nullptr), (RgbAlpha{0, 0, 0, 1}));
    // Outside a surface hit the map answers with opaque black before any ray is sent.
    EXPECT_EQ(environment.traceRayCalls(), 0);
}

// Hands the settings directly to the evaluator's create, so that a set of nodes can be passed as a
// value instead of through the map's properties. listed is moved into the settings, and those are
// moved on into create, so neither can be used afterwards.
SharedPtr<RoundEdgesMap::Evaluator> raytracedEvaluator(RoundEdgesMap::ExcludeMode mode, ExcludedNodes listed,
                                                       int32_t samples) {
    RoundEdgesMap::Settings settings;
    settings.radius = 0.01f;
    settings.excludeMode = mode;
    settings.excludedNodes = std::move(listed);
    settings.samplesCount = samples;
    auto e = RoundEdgesMap::Evaluator::create(std::move(settings), ColorOrMapEvaluator(Rgb{0, 0, 0}),
                                              ColorOrMapEvaluator(Rgb{1, 1, 1}));
    EXPECT_TRUE(e.hasValue());
    return *e;
}

// The list mode: an include set counts only the nodes it lists, an exclude
// set all but those (the shaded object itself always counts).
TEST(TintworkRoundEdgesMap, ListModeIncludeAndExcludeSets) {
    using Mode = RoundEdgesMap::ExcludeMode;
    // The wall keeps its default node (5, 1), so the first entry matches it and (7, 1) names
    // nothing that a ray can meet.
    const ExcludedNodes::Node wall{5, 1}, other{7, 1};
    const struct {
        const char* name;
        // The flag after the nodes picks the meaning of the set: true for an include set, false
        // for an exclude set.
        ExcludedNodes listed;
        bool bends;
    } cases[] = {
        {"include set listing the wall", {{wall}, true}, true},
        {"include set listing another node", {{other}, true}, false},
        {"empty include set", {{}, true}, false},
        {"exclude set listing the wall", {{wall}, false}, false},
        {"exclude set listing another node", {{other}, false}, true},
    };
    for (const auto& c : cases) {
        BesideWall context;
        const Dir b = raytracedEvaluator(Mode::List, c.listed, 32)->bump(context, nullptr);
        if (c.bends) {
            EXPECT_LT(b[0], -0.01f) << c.name;
        } else {
            EXPECT_EQ(length3(b), 0.0f) << c.name;
        }
    }
}

// Samples are sorted into four classes (above or below the surface, by the
// tangent the hit normal faces); a class below counts only by how much nearer
// its hits are than what the classes above already gave. Rays along +x
// (phi 0) at heights 0.1 z meet the wall at x = 0.005 with the wall normal
// (-1, 0, 0), turned to (1, 0, 0) below. Worked in python3: e = 0.005 / s,
// s = sqrt(1 - 0.01 z^2), weight (1 - e / reach)^2, reach 0.01 sqrt 2; the
// bump is normalised(n + d) - n.
TEST(TintworkRoundEdgesMap, LowerClassesCountOnlyBeyondTheUpperOnes) {
    // First row, worked: 0.25 gives z = 0.5, s = 0.99875 and e = 0.005006, so the weight is (1 -
    // 0.3540)^2 = 0.4173. The lower ray at z = -0.5 has the same weight and adds nothing. With d =
    // (-0.4173, 0, 0), n + d has length 1.0836, so x is -0.3851 and z is 0.9229 - 1 = -0.0771.
    const struct {
        const char* name;
        std::vector<Vector2> samples; // (phi / 2pi, (1 - z) / 2)
        float x, z;
    } cases[] = {
        {"above and below, as near: below adds nothing", {{0, 0.25f}, {0, 0.75f}}, -0.385129807f, -0.0771375879f},
        {"below alone counts whole", {{0, 0.75f}}, 0.385129807f, -0.0771375879f},
        {"below a little nearer adds the difference", {{0, 0.05f}, {0, 0.55f}}, -0.382668791f, -0.0761144028f},
    };
    // Third row, worked: the upper ray (z = 0.9) weighs 0.4160 and the lower one (z = -0.1) weighs
    // 0.4179. Only the surplus of 0.0018 counts, along +x because the normal is turned, so d is
    // -0.4142 and the bend is slightly weaker than from above alone.
    for (const auto& c : cases) {
        BesideWall context;
        // Fixed pairs take the place of random ones, and the sample count below equals their
        // number, so the expected values can be worked out by hand.
        context.setRandomSequence(c.samples);
        const Dir b =
            raytracedEvaluator(RoundEdgesMap::ExcludeMode::None, {}, int32_t(c.samples.size()))->bump(context, nullptr);
        EXPECT_NEAR(b[0], c.x, 2e-5f) << c.name;
        EXPECT_NEAR(b[1], 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(b[2], c.z, 2e-5f) << c.name;
    }
}

TEST(TintworkRoundEdgesMap, HitFilterStopsWhenTheHostRepeatsAHit) {
    HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    context.setNormal(Dir(0, 0, 1));
    context.setSourceNode(IShadeContext::NodeId{{1, 1}});
    // A host that ignores the start distance: the same other object's hit, always.
    context.setTracer([](const IShadeContext::TraceRayRecord&, IShadeContext::TraceResultRecord& result) {
        // The hit is on an object that this mode leaves out, so the filter looks again further
        // along the ray, and from this host it gets the same hit back.
        result.count = 1;
        result.hits[0].distance = 0.001f;
        result.hits[0].node = IShadeContext::NodeId{{5, 1}};
    });
    const int32_t samples = 10;
    const Dir b = raytracedMap(RoundEdgesMap::ExcludeMode::OtherObjects, false, samples)
                      ->getEvaluator()
                      .evaluator->evalBump(context, nullptr);
    EXPECT_EQ(length3(b), 0.0f);
    // Each sample gives up after kMaxTracesPerFilter traces, which makes the total exact. Without
    // that bound, a host like this one would keep the filter looping for ever.
    EXPECT_EQ(context.traceRayCalls(), samples * RoundEdgesMap::Evaluator::kMaxTracesPerFilter);
}

TEST(TintworkRoundEdgesMap, LegacyStopsEarlyOnAFlatFace) {
    // Of 10 samples, legacy mode traces 6 and stops, having met nothing but the flat face. With 9
    // samples it does not stop early and traces them all.
    for (const auto& [samples, expectedCalls] : {std::pair{10, 6}, std::pair{9, 9}}) {
        HostShadeContext context;
        context.setContextType(IShadeContext::kSurfaceHit);
        context.setNormal(Dir(0, 0, 1));
        std::vector<HostShadeContext::ScriptedHit> floor(1);
        floor[0].distance = 0.01f; // every legacy ray comes down on the face
        context.setScriptedHits(floor);
        const Dir b = raytracedMap(RoundEdgesMap::ExcludeMode::None, true, samples)
                          ->getEvaluator()
                          .evaluator->evalBump(context, nullptr);
        EXPECT_LT(length3(b), 1e-6f);
        EXPECT_EQ(context.traceRayCalls(), expectedCalls) << samples;
    }
    // A miss past an open border tilts the normal outwards.
    HostShadeContext border;
    // This context gets neither a tracer nor scripted hits, so the bend comes from misses alone.
    // Outside legacy mode, misses gave no bend at all in the earlier test with nothing near.
    border.setContextType(IShadeContext::kSurfaceHit);
    border.setNormal(Dir(0, 0, 1));
    border.setRandomSequence({Vector2{1.0f, 0.5f}});
    const Dir tilted =
        raytracedMap(RoundEdgesMap::ExcludeMode::None, true, 4)->getEvaluator().evaluator->evalBump(border, nullptr);
    EXPECT_GT(length3(tilted), 0.1f);
}

TEST(TintworkRoundEdgesMap, WeakDeepRaysAreNotTraced) {
    const SharedPtr<const IMapEvaluator> e = raytracedMap(RoundEdgesMap::ExcludeMode::None)->getEvaluator().evaluator;
    // Two limits show here. A weight of 0.04 is dropped at level 3 for ray type 0, but traced at
    // level 1 or for type 1, and 0.5 is traced at level 3 as well. A weight of 0.001 is dropped
    // even at level 0 and for type 1.
    const struct {
        int32_t level;
        float weight;
        uint8_t type;
        bool traced;
    } cases[] = {
        {3, 0.04f, 0, false}, {1, 0.04f, 0, true}, {3, 0.04f, 1, true}, {3, 0.5f, 0, true}, {0, 0.001f, 1, false}};
    for (const auto& c : cases) {
        BesideWall context;
        context.setRayLevel(c.level).setRayType(c.type).setRayWeight({c.weight, c.weight / 2, 0.0f});
        e->evalBump(context, nullptr);
        EXPECT_EQ(context.traceRayCalls() > 0, c.traced) << c.level << " " << c.weight << " " << int(c.type);
    }
    // The geometry algorithm without a mesh falls back to rays.
    EntityHolder<RoundEdgesMap> map = geometryMap(0.01f);
    // BesideWall sets no geometry object, so the cache has no mesh to answer from and the map
    // turns to rays, which find the wall at half the radius.
    BesideWall noMesh;
    EXPECT_LT(map->getEvaluator().evaluator->evalBump(noMesh, nullptr)[0], -0.01f);
    EXPECT_GT(noMesh.traceRayCalls(), 0);
}

TEST(TintworkRoundEdgesMap, LengthsInSceneUnits) {
    const struct {
        // The holder keeps each map alive while the loop below reads its data by reference.
        EntityHolder<IMap> map;
        const char16_t* property;
    } cases[] = {{EntityHolder<IMap>(RoundEdgesMap::makeNew()), u"radius"},
                 {EntityHolder<IMap>(WireframeMap::makeNew()), u"edgeWidthWorld"},
                 {EntityHolder<IMap>(WireframeMap::makeNew()), u"vertexWidthWorld"},
                 {EntityHolder<IMap>(MaxFalloffMap::makeNew()), u"nearDistance"},
                 {EntityHolder<IMap>(MaxFalloffMap::makeNew()), u"farDistance"}};
    for (const auto& c : cases) {
        const GenericObject& data = *c.map->getData();
        EXPECT_TRUE(isSceneLength(*data.getPropertyDefinition(data.parseUnsafe(c.property))))
            << String(c.property).toUtf8('?').text();
    }
    const EntityHolder<WireframeMap> wireframe = WireframeMap::makeNew();
    const GenericObject& wire = *wireframe->getData();
    // The width in screen units must not carry the mark; this also shows that isSceneLength does
    // not simply accept every width.
    EXPECT_FALSE(isSceneLength(*wire.getPropertyDefinition(wire.parseUnsafe(u"edgeWidthScreen"))));
}

TEST(TintworkRoundEdgesMap, StoredSettingsOutsideTheirRanges) {
    // The cast stores a number that no mode has. getEvaluator has to throw then, instead of
    // building an evaluator with an unknown mode.
    EXPECT_THROW(raytracedMap(RoundEdgesMap::ExcludeMode(4))->getEvaluator(), std::exception);
    BesideWall context;
    raytracedMap(RoundEdgesMap::ExcludeMode::None, false, 1 << 30)
        ->getEvaluator()
        .evaluator->evalBump(context, nullptr);
    // The stored 1 << 30 is cut to 99, so a wild count costs a bounded number of rays. In mode
    // None no hit is filtered out, so each sample takes a single trace and the calls equal the
    // samples.
    EXPECT_EQ(context.traceRayCalls(), 99) << "no more samples than the declared maximum";
}

} // namespace
