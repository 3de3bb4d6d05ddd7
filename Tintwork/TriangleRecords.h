#pragma once
// The element records of a triangle mesh's data: a triangle (its vertex and
// normal index triples) and the visibility bits of its edges. The triangle
// object names them TriangleObject::Triangle and
// TriangleObject::EdgeVisibility; they are registered under those names
// ("Pellam.Irrin.TriangleObject.Triangle", "...EdgeVisibility"), and a
// triple of integers under its own canonical name. All three are trivial;
// the type system's default of a triangle and of its edge bits is the one
// their constructors below make, that of the triple zero bytes.

#include <cstdint>

#include "NorixLib/base/StaticArray.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "Tintwork/Export.h"
#include "Tintwork/ValueListRegistration.h"

namespace Norix {

class SerializationVisitor;

using IntTriple = StaticArray<int32_t, 3>;

/// Three "item" groups, each one 4-byte signed integer.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, IntTriple& value);

} // namespace Norix

namespace Norix::Irrin {

/// The indices of a triangle's three vertices in a snapshot's "vertices",
/// then of its three vertex normals in the snapshot's "normals".
struct MeshTriangle {
    IntTriple vertices{-1, -1, -1};
    IntTriple normals{-1, -1, -1};
    bool operator==(const MeshTriangle&) const = default;
};

/// Bit i (1 << i) marks the edge opposite vertex i as visible: 1 from
/// vertex 1 to 2, 2 from vertex 2 to 0, 4 from vertex 0 to 1.
struct MeshEdgeVisibility {
    static constexpr uint8_t kEdge12 = 1; ///< from vertex 1 to vertex 2
    static constexpr uint8_t kEdge20 = 2; ///< from vertex 2 to vertex 0
    static constexpr uint8_t kEdge01 = 4; ///< from vertex 0 to vertex 1
    static constexpr uint8_t kAll = 7;
    uint8_t bits = kAll;
    bool operator==(const MeshEdgeVisibility&) const = default;
};

/// The two triples, each one unnamed group.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, MeshTriangle& value);
/// One unnamed 1-byte unsigned integer.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, MeshEdgeVisibility& value);

/// Native list types of the mesh data ("triangles", "edgeVisibility");
/// each registers its list type on first declaration.
struct MeshTriangleList {
    DataObjects::ListObject list;
};
struct MeshEdgeVisibilityList {
    DataObjects::ListObject list;
};

} // namespace Norix::Irrin

namespace Norix::DataObjects {

template <>
struct DeclaredTypeRegistration<Irrin::MeshTriangleList> : ValueListRegistration<Irrin::MeshTriangleList, Irrin::MeshTriangle> {};
template <>
struct DeclaredTypeRegistration<Irrin::MeshEdgeVisibilityList>
    : ValueListRegistration<Irrin::MeshEdgeVisibilityList, Irrin::MeshEdgeVisibility> {};

} // namespace Norix::DataObjects
