#pragma once
// What the eval verb knows of the object around its points: the object's
// transform and, with a mesh, where each point lies on it. Placing a point
// sets the context's positions and, on a mesh, the hit triangle (primitive
// identifier, barycentric weights, world vertices, geometric normal and the
// interpolated shading normal) unless the caller gave those keys himself.

#include <string>

#include "Tintwork/MathTypes.h"
#include "zuno/shade/HostMesh.h"
#include "zuno/shade/HostShadeContext.h"

namespace TintworkProbe {

class EvalScene {
public:
    /// False when the transform has no inverse.
    bool setObjectToWorld(const Norix::AffineTm& objectToWorld, Zuno::HostShadeContext& context);
    /// The mesh of a text file, handed to the context as its geometry object.
    bool loadMesh(const std::string& path, Zuno::HostShadeContext& context, std::string& error);
    /// The loaded mesh, or null.
    const Zuno::HostMesh* mesh() const { return m_hasMesh ? &m_mesh : nullptr; }
    void keepNormal() { m_normalGiven = true; }
    void keepPrimitive() { m_primitiveGiven = true; }

    /// Sets what the context answers about the world point p.
    void place(const Norix::Pos& p, Zuno::HostShadeContext& context) const;

private:
    Norix::AffineTm m_objectToWorld;
    Norix::AffineTm m_worldToObject;
    Zuno::HostMesh m_mesh;
    bool m_hasMesh = false;
    bool m_normalGiven = false;
    bool m_primitiveGiven = false;
};

} // namespace TintworkProbe
