// The wireframe map: edge and vertex weights in world and screen widths,
// the fall-off, hidden edges (and meshes without visibility, geometry
// objects that are no triangle mesh), vertices over edges, the bump, and
// a width space outside its items.

#include <gtest/gtest.h>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "Tintwork/geometryObjects/SphereObject.h"
#include "Tintwork/maps/WireframeMap.h"
#include "zuno/shade/HostMesh.h"

namespace {

using namespace Norix;
using Irrin::TriangleEdgeVisibility;
using MapTest::expectColor;

/// A hit on the triangle (0,0,0), (1,0,0), (0,1,0) at (x, y, 0).
class TriangleHit : public Zuno::HostShadeContext {
public:
    // Two edges lie on the axes, so y is the distance to the edge between vertices 0 and 1, and x
    // the distance to the edge between 2 and 0. The point is not checked against the triangle; one
    // test passes (2, 2).
    TriangleHit(float x, float y) {
        setContextType(kSurfaceHit);
        setTriangleVertices({PrecisePos{0, 0, 0}, PrecisePos{1, 0, 0}, PrecisePos{0, 1, 0}});
        setPosition(PrecisePos{x, y, 0}, PrecisePos{x, y, 0});
        // The second number is the primitive index, which selects the entry in a mesh's edge
        // visibility list.
        setIdentifier(0, 0);
        setNormal(Dir(0, 0, 1));
        setPixelToWorld(1.0f);
    }
};

// The argument is appended to the triangle's line: an empty string leaves the mesh without a
// visibility list. A parse error is recorded as a test failure, but the object is still made from
// whatever was read.
EntityHolder<Irrin::IGeometryObject> triangleWithVisibility(const char* visibility) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nt 0 1 2 ";
    text += visibility;
    Zuno::HostMesh mesh;
    std::string error;
    EXPECT_TRUE(Zuno::parseMeshText(text, mesh, error)) << error;
    return EntityHolder<Irrin::IGeometryObject>(Zuno::makeTriangleObject(mesh));
}

// Writes only the parameters it is given, so the others keep the map's defaults; the width space
// is always written, World unless stated.
SharedPtr<const IMapEvaluator> build(std::initializer_list<std::pair<const char16_t*, float>> numbers,
                                     std::initializer_list<std::pair<const char16_t*, bool>> flags = {},
                                     WireframeMap::WidthSpace space = WireframeMap::WidthSpace::World) {
    const EntityHolder<WireframeMap> map = WireframeMap::makeNew();
    GenericObject& data = *map->getData();
    MapEntity::write(data, u"widthSpace", space);
    for (const auto& [path, value] : numbers) {
        MapEntity::write(data, path, value);
    }
    for (const auto& [path, value] : flags) {
        MapEntity::write(data, path, value);
    }
    // The map entity's holder ends with this call and only the evaluator is handed out, so the
    // tests depend on it living on without the holder.
    return map->getEvaluator().evaluator;
}

TEST(TintworkWireframeMap, EdgeWeightsInWorldWidths) {
    const SharedPtr<const IMapEvaluator> e = build({{u"edgeWidthWorld", 0.1f}});
    // The width is an exclusive limit: 0.0999 is still fully covered, while a distance of exactly
    // 0.1 is not. At y = 0.3 the slanted edge is also clear, 0.2 / sqrt(2) = 0.14 away.
    const struct {
        float y;
        float red;
    } cases[] = {{0.05f, 1.0f}, {0.0999f, 1.0f}, {0.1f, 0.0f}, {0.3f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        expectColor(e->evalColor(TriangleHit(0.5f, c.y), nullptr), c.red, 0, 0, 1);
    }
    // A fall-off of 0.5 fades the outer half of the width, from 1 at 0.05 to 0 at 0.1, so 0.075
    // gives (0.1 - 0.075) / 0.05 = 0.5.
    const SharedPtr<const IMapEvaluator> soft = build({{u"edgeWidthWorld", 0.1f}, {u"falloff", 0.5f}});
    expectColor(soft->evalColor(TriangleHit(0.5f, 0.075f), nullptr), 0.5f, 0, 0, 1, 1e-5f);
    // The mono value is the mean of the three colour channels: (0.5 + 0 + 0) / 3.
    EXPECT_NEAR(soft->evalMono(TriangleHit(0.5f, 0.075f), nullptr).value, 0.5f / 3.0f, 1e-5f);

    const SharedPtr<const IMapEvaluator> none = build({{u"edgeWidthWorld", 0.0f}});
    // The point lies exactly on the edge, so even a distance of 0 draws no line when the width is
    // 0.
    expectColor(none->evalColor(TriangleHit(0.5f, 0.0f), nullptr), 0, 0, 0, 1);
    TriangleHit off(0.5f, 0.05f);
    // This point would be covered on a surface hit; in another kind of context the map gives its
    // base colour.
    off.setContextType(IShadeContext::kEnvironmentLookup);
    expectColor(e->evalColor(off, nullptr), 0, 0, 0, 1);
    Zuno::HostShadeContext noTriangle;
    noTriangle.setContextType(IShadeContext::kSurfaceHit);
    expectColor(e->evalColor(noTriangle, nullptr), 0, 0, 0, 1);
}

TEST(TintworkWireframeMap, ScreenWidthsFollowThePixelSize) {
    const SharedPtr<const IMapEvaluator> e = build({}, {}, WireframeMap::WidthSpace::Screen); // 0.3 pixels
    TriangleHit hit(0.5f, 0.04f);
    // The width in world units is 0.3 pixels times the pixel size: 0.03 misses the edge at 0.04,
    // and with pixels of 0.2 it grows to 0.06 and covers it.
    hit.setPixelToWorld(0.1f);
    expectColor(e->evalColor(hit, nullptr), 0, 0, 0, 1);
    hit.setPixelToWorld(0.2f);
    expectColor(e->evalColor(hit, nullptr), 1, 0, 0, 1);
}

TEST(TintworkWireframeMap, HiddenEdgesAndOtherGeometry) {
    const SharedPtr<const IMapEvaluator> e = build({{u"edgeWidthWorld", 0.1f}});
    const SharedPtr<const IMapEvaluator> all = build({{u"edgeWidthWorld", 0.1f}}, {{u"allEdges", true}});
    TriangleHit nearEdge01(0.5f, 0.05f);
    nearEdge01.setGeometryObject(triangleWithVisibility("e 3")); // the edge from vertex 0 to 1 hidden
    expectColor(e->evalColor(nearEdge01, nullptr), 0, 0, 0, 1);
    expectColor(all->evalColor(nearEdge01, nullptr), 1, 0, 0, 1);
    TriangleHit nearEdge20(0.05f, 0.5f);
    nearEdge20.setGeometryObject(triangleWithVisibility("e 3"));
    expectColor(e->evalColor(nearEdge20, nullptr), 1, 0, 0, 1); // the edge from vertex 2 to 0 stays

    // Three cases with no visibility to consult: a mesh without the list, an object that is no
    // triangle mesh, and no object at all.
    for (EntityHolder<Irrin::IGeometryObject> object :
         {triangleWithVisibility(""), EntityHolder<Irrin::IGeometryObject>(Irrin::SphereObject::makeNew()),
          EntityHolder<Irrin::IGeometryObject>()}) {
        TriangleHit hit(0.5f, 0.05f);
        hit.setGeometryObject(object);
        expectColor(e->evalColor(hit, nullptr), 1, 0, 0, 1); // all edges visible
    }
    TriangleHit beyond(0.5f, 0.05f);
    beyond.setGeometryObject(triangleWithVisibility("e 3"));
    beyond.setIdentifier(0, 7); // a primitive the visibility list does not reach
    expectColor(e->evalColor(beyond, nullptr), 1, 0, 0, 1);
}

TEST(TintworkWireframeMap, VerticesOverEdges) {
    const SharedPtr<const IMapEvaluator> e =
        build({{u"edgeWidthWorld", 0.1f}, {u"vertexWidthWorld", 0.1f}}, {{u"showVertices", true}});
    // The point is sqrt(0.02² + 0.01²) = 0.022 from vertex 0 and also within the width of two
    // edges, so green shows that the vertex colour wins.
    expectColor(e->evalColor(TriangleHit(0.02f, 0.01f), nullptr), 0, 1, 0, 1);
    // The nearest vertex is half a unit away, so only the edge is left to colour the point.
    expectColor(e->evalColor(TriangleHit(0.5f, 0.01f), nullptr), 1, 0, 0, 1);
}

TEST(TintworkWireframeMap, Bump) {
    const SharedPtr<const IMapEvaluator> e = build({{u"edgeWidthWorld", 0.1f}, {u"falloff", 0.5f}});
    const Dir away = e->evalBump(TriangleHit(0.5f, 0.3f), nullptr);
    EXPECT_EQ(length3(away), 0.0f) << "the base map's bump: none without a map";
    // At 0.01 the point is inside the fully covered half, where the weight is constant and
    // therefore has no slope.
    const Dir covered = e->evalBump(TriangleHit(0.5f, 0.01f), nullptr);
    EXPECT_EQ(length3(covered), 0.0f);
    // Only the fading zone between 0.05 and 0.1 has a slope. The edge runs along x, so the bump
    // has no x part, and its y part points away from the edge.
    const Dir zone = e->evalBump(TriangleHit(0.5f, 0.075f), nullptr);
    EXPECT_NEAR(zone[0], 0.0f, 1e-5f);
    EXPECT_NEAR(zone[1], 1.0f, 1e-4f);
    EXPECT_NEAR(zone[2], -0.5f, 1e-5f);
}

TEST(TintworkWireframeMap, AWidthSpaceOutsideTheItemsTakesTheScreenWidthsUnscaled) {
    // edgeWidthScreen 0.3 as it is: not the world width 0.01, not 0.3 pixels of 0.1.
    const SharedPtr<const IMapEvaluator> e = build({}, {}, WireframeMap::WidthSpace(7));
    ASSERT_NE(e, nullptr);
    // At 0.2 from the edge only the raw 0.3 reaches the point; scaled by the pixel size it would
    // be 0.03 and miss.
    TriangleHit hit(0.5f, 0.2f);
    hit.setPixelToWorld(0.1f);
    expectColor(e->evalColor(hit, nullptr), 1, 0, 0, 1);
    expectColor(e->evalColor(TriangleHit(2.0f, 2.0f), nullptr), 0, 0, 0, 1); // beyond every line
}

} // namespace
