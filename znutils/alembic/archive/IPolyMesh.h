#pragma once
// Polygon meshes ("AbcGeom_PolyMesh_v1", compound ".geom"): points P, face
// indices and counts, optional velocities, uv and N parameters, face sets.

#include <string>

#include "znutils/alembic/archive/IMeshSchema.h"

namespace ZnAbc {

class IPolyMeshSchema : public IMeshSchemaBase {
public:
  class Sample : public MeshSampleBase {
  public:
    void reset() { *this = Sample(); }
    /// "" when the counts are >= 0 and add up to the index count and every
    /// index is a point; otherwise what is wrong.
    std::string topologyError() const;
  };

  static const char *title() { return "AbcGeom_PolyMesh_v1"; }
  static const char *defaultName() { return ".geom"; }

  IPolyMeshSchema() = default;
  IPolyMeshSchema(const ICompoundProperty &parent, const std::string &name = defaultName(),
                  const Argument &a0 = Argument(), const Argument &a1 = Argument());

  /// P's sample count.
  size_t getNumSamples() const { return positions_.getNumSamples(); }

  /// Reads P, the face indices and counts, velocities (when present) and the
  /// self bounds, each at the selector with its own sampling. The arrays are
  /// returned as stored; Sample::topologyError() checks them.
  void get(Sample &out, const ISampleSelector &ss = ISampleSelector()) const;
  Sample getValue(const ISampleSelector &ss = ISampleSelector()) const { return sampleOf(*this, ss); }

  const IN3fGeomParam &getNormalsParam() const { return normals_; }

private:
  IN3fGeomParam normals_;
};

using IPolyMesh = ISchemaObject<IPolyMeshSchema>;

}  // namespace ZnAbc
