// Triangle and sphere geometry objects: types and defaults, the record
// value types, the checked mesh view of a triangle object (indices out of
// range, missing visibility, changes of the data), and the host's text form
// of a mesh.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/geometryObjects/SphereObject.h"
#include "Tintwork/geometryObjects/TriangleMesh.h"
#include "Tintwork/geometryObjects/TriangleObject.h"
#include "zuno/shade/HostMesh.h"

namespace {

using namespace Norix;
using namespace Norix::Irrin;
using DataObjects::TypeDatabase;
using DataObjects::TypeDefinition;

// Drives triangle objects along the path a host takes: mesh text is parsed into a HostMesh,
// makeTriangleObject turns that into an object, and getMesh gives the checked view that the
// assertions read. Other tests go below that path and edit the object's declared lists by reading
// a list, resizing it and writing it back, then ask for the mesh again. The remaining ones look at
// the registered type definitions of the records, the parser's error messages and the
// nearest-triangle search, which works on the HostMesh alone.
std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

// A unit square in the z = 0 plane, cut along the diagonal from vertex 0 to vertex 2. It lists no
// normals, yet the mesh built from it has two, so the parser supplies them; the one at index 0
// points along +z. Only the second triangle states its edge bits.
const char* const kTwoTriangles = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                  "t 0 1 2\n"
                                  "t 0 2 3 e 3\n";

// The check here is not fatal: if the text fails to parse, the message is recorded and the test
// goes on with whatever mesh was left.
Zuno::HostMesh parse(const char* text) {
    Zuno::HostMesh mesh;
    std::string error;
    EXPECT_TRUE(Zuno::parseMeshText(text, mesh, error)) << error;
    return mesh;
}

TEST(TintworkTriangleObject, TypesAndDefaults) {
    const EntityHolder<TriangleObject> mesh = TriangleObject::makeNew();
    EXPECT_EQ(mesh->getGeometryType(), 0);
    EXPECT_EQ(utf8(mesh->getClassName()), "Pellam.Irrin.TriangleObject");
    const GenericObject& data = *mesh->getData();
    EXPECT_EQ(DeclaredData::read<TriangleList>(data, u"triangles").list.getCount(), 0);
    EXPECT_EQ(DeclaredData::read<TriangleMbSnapshotList>(data, u"mbSnapshots").list.getCount(), 0);
    EXPECT_EQ(DeclaredData::read<TriangleMappingChannelList>(data, u"mappingChannels").list.getCount(), 0);
    EXPECT_EQ(DeclaredData::read<UInt32List>(data, u"smoothingGroups").list.getCount(), 0);
    EXPECT_EQ(DeclaredData::read<int32_t>(data, u"materialIds.single"), 0);
    EXPECT_FALSE(DeclaredData::read<bool>(data, u"useRealWorldScale"));
    EXPECT_EQ(mesh->makeNewInstance()->getClassName(), mesh->getClassName());

    const EntityHolder<SphereObject> sphere = SphereObject::makeNew();
    EXPECT_EQ(sphere->getGeometryType(), 2);
    // A sphere object carries no data object at all, so getData() gives null here and must not be
    // dereferenced as it is for triangles.
    EXPECT_EQ(sphere->getData(), nullptr);
    EXPECT_EQ(utf8(sphere->getClassName()), "Pellam.Irrin.SphereObject");
    EXPECT_EQ(sphere->makeNewInstance()->getData(), nullptr);
}

TEST(TintworkTriangleObject, RecordValueTypes) {
    // 7 is binary 111, one bit for each of the three edges. The C++ default therefore shows every
    // edge, unlike the zero bytes that the type system puts into grown lists.
    EXPECT_EQ(TriangleEdgeVisibility().bits, 7);
    const SharedPtr<TypeDefinition> triangle =
        TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<TriangleRecord>());
    const SharedPtr<TypeDefinition> visibility =
        TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<TriangleEdgeVisibility>());
    const SharedPtr<TypeDefinition> triple = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<IndexTriple>());
    ASSERT_TRUE(triangle && visibility && triple);
    EXPECT_EQ(utf8(triangle->getName()), "Pellam.Irrin.TriangleObject.Triangle");
    EXPECT_EQ(utf8(visibility->getName()), "Pellam.Irrin.TriangleObject.EdgeVisibility");

    // The first triple holds the vertex indices and the second the normal indices. Both records
    // share their vertices, so an equality that looked only at those would wrongly pass.
    TriangleRecord a{{0, 1, 2}, {0, 1, 2}};
    TriangleRecord b{{0, 1, 2}, {0, 1, 3}};
    EXPECT_FALSE(triangle->areValuesEqual(&a, &b)) << "a normal index differs";
    b.normals[2] = 2;
    EXPECT_TRUE(triangle->areValuesEqual(&a, &b));

    TriangleEdgeVisibility v1, v2{3}, out;
    float t = 0.5f;
    // An unsupported operation has to throw. If it returned, ADD_FAILURE would record that, and
    // the exact message is compared because it is part of the expected behaviour.
    try {
        visibility->performTernaryOperation(TypeDefinition::Operation::Lerp, &out, &v1, &v2, &t);
        ADD_FAILURE() << "lerp of edge visibility";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Operator 'lerp' not supported!");
    }
    // Min orders triples as a whole, first difference first: 1 equals 1, then 4 is less than 5, so
    // the second triple wins together with its 9. A minimum per component would give {1, 4, 0}
    // instead.
    IndexTriple first{1, 5, 0}, second{1, 4, 9}, least{};
    triple->performBinaryOperation(TypeDefinition::Operation::Min, &least, &first, &second);
    EXPECT_EQ(least, second);
}

TEST(TintworkTriangleObject, MeshViewChecksEveryIndex) {
    Zuno::HostMesh host = parse(kTwoTriangles);
    host.triangles.push_back(TriangleRecord{{0, 1, 4}, {0, 0, 0}});  // vertex 4 does not exist
    host.triangles.push_back(TriangleRecord{{0, 1, 2}, {0, 0, -1}}); // a negative normal index
    host.triangles.push_back(TriangleRecord{{0, 1, 2}, {0, 0, 2}});  // normal 2 does not exist
    // Leaves two edge entries for five triangles, so triangles 2 to 4 have none of their own.
    host.edgeVisibility.resize(2);
    const EntityHolder<TriangleObject> object = Zuno::makeTriangleObject(host);
    const SharedPtr<const TriangleMesh> mesh = object->getMesh();
    ASSERT_EQ(mesh->getTriangleCount(), 5);
    EXPECT_EQ(mesh->getVertexCount(), 4);
    EXPECT_EQ(mesh->getNormalCount(), 2);
    const bool usable[] = {true, true, false, false, false};
    for (int64_t t = 0; t < 5; ++t) {
        EXPECT_EQ(mesh->isUsable(t), usable[t]) << "triangle " << t;
    }
    // Indices outside the triangle list are answered with false rather than being a precondition
    // of the call.
    EXPECT_FALSE(mesh->isUsable(-1));
    EXPECT_FALSE(mesh->isUsable(5));
    // The bits come from \"e 3\" in the text: the two lowest are set and the third edge is hidden.
    EXPECT_EQ(mesh->getEdgeVisibility(1), 3);
    EXPECT_EQ(mesh->getEdgeVisibility(4), 7) << "beyond the list: all edges visible";
    EXPECT_EQ(mesh->getEdgeVisibility(-1), 7);
    EXPECT_NEAR(mesh->getNormal(0)[2], 1.0f, 1e-6f);
    EXPECT_EQ(mesh->getVertex(2)[1], 1.0f);

    // No triangle in this text states edge bits, so the object has no visibility list and each
    // query falls back to 7.
    const EntityHolder<TriangleObject> plain = Zuno::makeTriangleObject(parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nt 0 1 2\n"));
    EXPECT_FALSE(plain->getMesh()->hasEdgeVisibility());
    EXPECT_EQ(plain->getMesh()->getEdgeVisibility(0), 7);
    EXPECT_EQ(TriangleObject::makeNew()->getMesh()->getTriangleCount(), 0);
}

TEST(TintworkTriangleObject, GrownListsHoldZeroTrianglesWithNoEdgeVisible) {
    // The type system's default of the records is zero bytes: a new
    // triangle names vertex 0 and normal 0, and a new edge entry no edge.
    const EntityHolder<TriangleObject> object =
        Zuno::makeTriangleObject(parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nn 0 0 1\nt 0 1 2 n 0 0 0 e 1\n"));
    TriangleList triangles = DeclaredData::read<TriangleList>(*object->getData(), u"triangles");
    // The list grows from one record to three. The change is made on the local list and handed to
    // the object by the write that follows.
    triangles.list.resize(3);
    DeclaredData::write(*object->getData(), u"triangles", triangles);
    EdgeVisibilityList edges = DeclaredData::read<EdgeVisibilityList>(*object->getData(), u"edgeVisibility");
    edges.list.resize(3);
    DeclaredData::write(*object->getData(), u"edgeVisibility", edges);

    const SharedPtr<const TriangleMesh> mesh = object->getMesh();
    ASSERT_EQ(mesh->getTriangleCount(), 3);
    EXPECT_TRUE(mesh->isUsable(0));
    EXPECT_TRUE(mesh->isUsable(1)) << "vertex 0 and normal 0 exist";
    EXPECT_EQ(mesh->getEdgeVisibility(0), 1);
    // An entry that exists and holds 0 hides all edges, whereas an index beyond the list reports
    // 7. Growing the triangle list without the edge list would therefore give the new triangles
    // visible edges.
    EXPECT_EQ(mesh->getEdgeVisibility(1), 0);
    EXPECT_EQ(mesh->getEdgeVisibility(2), 0);
}

TEST(TintworkTriangleObject, ChangedDataIsReadAgain) {
    const EntityHolder<TriangleObject> object = Zuno::makeTriangleObject(parse(kTwoTriangles));
    const SharedPtr<const TriangleMesh> before = object->getMesh();
    // Comparing the pointers shows that the view is cached: a second call with unchanged data
    // returns the same mesh instead of building another.
    EXPECT_EQ(object->getMesh().get(), before.get()) << "kept while the data stays";
    TriangleList triangles = DeclaredData::read<TriangleList>(*object->getData(), u"triangles");
    triangles.list.resize(1);
    DeclaredData::write(*object->getData(), u"triangles", triangles);
    // The write makes the next getMesh build a new view with one triangle. The earlier view is not
    // edited in place, so a holder of it can go on reading while the data changes.
    EXPECT_EQ(object->getMesh()->getTriangleCount(), 1);
    EXPECT_EQ(before->getTriangleCount(), 2) << "a mesh handed out stays as it was";
}

TEST(TintworkTriangleObject, MeshTextErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"v 0 0\n", "line 1: 'v' takes three finite numbers"},
        {"v 0 0 nan\n", "line 1: 'v' takes three finite numbers"},
        {"v 0 0 0\n\nt 0 0 1\n", "line 3: '1' is no vertex listed above"},
        {"v 0 0 0\nt 0 0 -1\n", "line 2: '-1' is no vertex listed above"},
        {"v 0 0 0\nn 0 0 1\nt 0 0 0 n 0 0 1\n", "line 3: '1' is no normal listed above"},
        {"v 0 0 0\nt 0 0 0 e 8\n", "line 2: 'e' takes edge bits 0 to 7"},
        {"v 0 0 0\nt 0 0 0 x\n", "line 2: unexpected 'x'"},
        {"n 0 0 0\n", "line 1: a normal must have a length"},
        {"# fine\nf 0 1 2\n", "line 2: unknown line kind 'f'"},
    };
    for (const auto& c : cases) {
        Zuno::HostMesh mesh;
        std::string error;
        EXPECT_FALSE(Zuno::parseMeshText(c.text, mesh, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // A failed parse leaves nothing behind, even when earlier lines were good: in several
        // cases \"v 0 0 0\" is accepted before a later line fails, and the vertex list is still
        // empty afterwards.
        EXPECT_TRUE(mesh.triangles.empty() && mesh.vertices.empty());
    }
    std::string error;
    Zuno::HostMesh mesh;
    EXPECT_FALSE(Zuno::readMeshFile("/nonexistent/mesh.txt", mesh, error));
    EXPECT_EQ(error, "cannot open '/nonexistent/mesh.txt'");
}

TEST(TintworkTriangleObject, NearestTriangle) {
    const Zuno::HostMesh mesh = parse(kTwoTriangles);
    // The point lies above the diagonal, since y = 0.75 exceeds x = 0.25, so triangle 1 with
    // corners (0,0), (1,1) and (0,1) is the nearest. Dropping it onto z = 0 gives (0.25, 0.75, 0),
    // which corresponds to weights 0.25, 0.25 and 0.5 for those corners.
    const Zuno::MeshHit hit = Zuno::findNearestTriangle(mesh, Pos(0.25f, 0.75f, 0.5f));
    EXPECT_EQ(hit.triangle, 1);
    EXPECT_FLOAT_EQ(hit.point[0], 0.25f);
    EXPECT_FLOAT_EQ(hit.point[1], 0.75f);
    EXPECT_FLOAT_EQ(hit.point[2], 0.0f);
    EXPECT_FLOAT_EQ(hit.weights[0] + hit.weights[1] + hit.weights[2], 1.0f);
    EXPECT_FLOAT_EQ(hit.faceNormal[2], 1.0f);
    // With no triangles to search, the index is -1, which callers must test before using it.
    EXPECT_EQ(Zuno::findNearestTriangle(Zuno::HostMesh{}, Pos()).triangle, -1);
}

} // namespace
