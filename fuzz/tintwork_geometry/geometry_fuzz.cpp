// A triangle object's data read from arbitrary bytes in the binary stored
// form, then read back as maps read it: its checked mesh view, the round
// edges geometry cache (built once, then the rounded normal at the points
// the input's tail names, also at primitives the mesh does not have) and the
// wireframe and round edges maps at those points. A clear Exception is the
// expected answer to a bad stream; a crash, a hang, a read outside a list,
// a huge allocation or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "GeometryFuzzSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "Tintwork/Startup.h"
#include "Tintwork/geometryObjects/TriangleMesh.h"
#include "Tintwork/geometryObjects/TriangleObject.h"
#include "Tintwork/maps/RoundEdgesMap.h"
#include "Tintwork/maps/WireframeMap.h"
#include "zuno/shade/HostShadeContext.h"

using namespace Norix;

namespace {

constexpr size_t kPointBytes = 12;
constexpr size_t kMaxPoints = 16;

struct Point {
    int32_t triangle;
    float w1, w2;
};

Point pointAt(const uint8_t* bytes) {
    Point p;
    std::memcpy(&p.triangle, bytes, 4);
    std::memcpy(&p.w1, bytes + 4, 4);
    std::memcpy(&p.w2, bytes + 8, 4);
    return p;
}

/// The hit at a point of the mesh as a host would describe it.
void place(Zuno::HostShadeContext& context, const Irrin::TriangleMesh& mesh, const Point& p) {
    context.setIdentifier(0, uint64_t(int64_t(p.triangle)));
    const float w0 = 1.0f - p.w1 - p.w2;
    context.setBarycentricCoords({w0, p.w1, p.w2});
    if (!mesh.isUsable(p.triangle)) {
        return;
    }
    const Irrin::TriangleRecord& t = mesh.getTriangle(p.triangle);
    StaticArray<PrecisePos, 3> corners;
    Float4 at;
    const float w[3] = {w0, p.w1, p.w2};
    for (size_t k = 0; k < 3; ++k) {
        const Pos v = mesh.getVertex(t.vertices[k]);
        corners[k] = PrecisePos{v[0], v[1], v[2]};
        at = at + Float4(w[k]) * v;
    }
    context.setTriangleVertices(corners);
    context.setPosition(PrecisePos{at[0], at[1], at[2]}, PrecisePos{at[0], at[1], at[2]});
    context.setNormal(mesh.getNormal(t.normals[0]));
}

SharedPtr<const IMapEvaluator> wireframe() {
    const EntityHolder<WireframeMap> map = WireframeMap::makeNew();
    MapEntity::write(*map->getData(), u"widthSpace", WireframeMap::WidthSpace::World);
    MapEntity::write(*map->getData(), u"showVertices", true);
    return map->getEvaluator().evaluator;
}

SharedPtr<const IMapEvaluator> roundEdges() {
    const EntityHolder<RoundEdgesMap> map = RoundEdgesMap::makeNew();
    MapEntity::write(*map->getData(), u"algorithm", RoundEdgesMap::Algorithm::Geometry);
    MapEntity::write(*map->getData(), u"radius", 0.25f);
    return map->getEvaluator().evaluator;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tintwork::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) {
        return 0;
    }
    if (size < 1) {
        return 0;
    }
    const size_t pointCount = std::min<size_t>(data[0] % (kMaxPoints + 1), (size - 1) / kPointBytes);
    const uint8_t* pointBytes = data + 1;
    const size_t skipped = 1 + pointCount * kPointBytes;
    const EntityHolder<Irrin::TriangleObject> object = Irrin::TriangleObject::makeNew();
    try {
        Io::MemoryInputStream in(data + skipped, int64_t(size - skipped));
        BinaryDeserializer deserializer(in, int64_t(size - skipped));
        TintworkFuzz::readGeometryData(deserializer, *object);
    } catch (const std::exception&) {
        return 0;
    }
    const SharedPtr<const Irrin::TriangleMesh> mesh = object->getMesh();
    static const SharedPtr<const IMapEvaluator> wire = wireframe();
    const SharedPtr<const IMapEvaluator> round = roundEdges(); // a fresh geometry cache per input
    const RoundEdgesMap::GeometryCache cache;
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    context.setGeometryObject(EntityHolder<Irrin::IGeometryObject>(object));
    for (size_t i = 0; i < pointCount; ++i) {
        const Point p = pointAt(pointBytes + i * kPointBytes);
        place(context, *mesh, p);
        for (const float radius : {0.0f, 0.1f, p.w1}) {
            (void)cache.getOrCreate(context, radius);
        }
        (void)wire->evalColor(context, nullptr);
        (void)wire->evalBump(context, nullptr);
        (void)round->evalBump(context, nullptr);
    }
    for (const int32_t t : {0, -1, int32_t(mesh->getTriangleCount())}) {
        place(context, *mesh, Point{t, 0.25f, 0.25f});
        (void)cache.getOrCreate(context, 0.5f);
        (void)wire->evalColor(context, nullptr);
    }
    return 0;
}
