/*
 * Keeps the transform and mesh of the object around the eval points and copies what follows from
 * them into a HostShadeContext. setObjectToWorld and loadMesh prepare the scene, and place reads
 * both for each point, so a change to either affects only points placed afterwards. Points arrive
 * in world space, are searched for on the mesh in object space, and the hit goes back in world
 * space.
 */
#include "EvalScene.h"

#include <cmath>

namespace TintworkProbe {

using namespace Norix;

namespace {

PrecisePos precise(const Pos& p) { return PrecisePos{double(p[0]), double(p[1]), double(p[2])}; }

/// (M^-1)^T n of the object-to-world transform, at unit length.
Dir normalToWorld(const AffineTm& worldToObject, const Float4& n) {
    // Normals go through the inverse transpose so that they stay perpendicular to the surface
    // under a non-uniform scale.
    const Dir d = linearPart(worldToObject).transposed().transform(n);
    const float length = length3(d);
    return length > 0.0f ? Dir(d / Float4(length)) : d;
}

} // namespace

bool EvalScene::setObjectToWorld(const AffineTm& objectToWorld, Zuno::HostShadeContext& context) {
    const float det = determinant(objectToWorld);
    // The negated comparison also rejects a NaN determinant, and returning here leaves the earlier
    // transform in place.
    if (!(std::fabs(det) > 0.0f) || !std::isfinite(det)) {
        return false;
    }
    // For a uniform scale of 2 the determinant is 8, the adjugate's diagonal 4 and the inverse's
    // 0.5.
    const AffineTm adj = adjugate(objectToWorld);
    AffineTm inverse;
    for (int i = 0; i < 3; ++i) {
        inverse.rows[i] = adj.rows[i] / Float4(det);
    }
    m_objectToWorld = objectToWorld;
    m_worldToObject = inverse;
    context.setObjectToWorld(objectToWorld);
    context.setObjectTransform(inverse);
    return true;
}

bool EvalScene::loadMesh(const std::string& path, Zuno::HostShadeContext& context, std::string& error) {
    if (!Zuno::readMeshFile(path, m_mesh, error)) {
        return false;
    }
    m_hasMesh = true;
    context.setGeometryObject(Norix::EntityHolder<Irrin::IGeometryObject>(Zuno::makeTriangleObject(m_mesh)));
    return true;
}

void EvalScene::place(const Pos& p, Zuno::HostShadeContext& context) const {
    const Pos local = m_worldToObject.transformPoint(p);
    context.setPosition(precise(p), precise(local));
    if (!m_hasMesh) {
        return;
    }
    const Zuno::MeshHit hit = Zuno::findNearestTriangle(m_mesh, local);
    if (hit.triangle < 0) {
        return;
    }
    const Irrin::TriangleRecord& triangle = m_mesh.triangles[size_t(hit.triangle)];
    StaticArray<PrecisePos, 3> corners;
    Float4 shading;
    for (int k = 0; k < 3; ++k) {
        corners[size_t(k)] =
            precise(m_objectToWorld.transformPoint(m_mesh.vertices[size_t(triangle.vertices[size_t(k)])]));
        // The sum is left unnormalised because normalToWorld rescales it.
        shading = shading + Float4(hit.weights[k]) * m_mesh.normals[size_t(triangle.normals[size_t(k)])];
    }
    context.setTriangleVertices(corners);
    context.setBarycentricCoords({hit.weights[0], hit.weights[1], hit.weights[2]});
    context.setGeometricNormal(normalToWorld(m_worldToObject, hit.faceNormal));
    if (!m_primitiveGiven) {
        context.setIdentifier(0, uint64_t(hit.triangle));
    }
    if (!m_normalGiven) {
        context.setNormal(normalToWorld(m_worldToObject, shading));
    }
}

} // namespace TintworkProbe
