#pragma once
// Polygon meshes ("AbcGeom_PolyMesh_v1", compound ".geom"): points P, face
// indices and counts, optional velocities, uv and N parameters, face sets.

#include <vector>

#include "znutils/alembic/archive/GeometryScope.h"
#include "znutils/alembic/archive/IFaceSet.h"
#include "znutils/alembic/archive/IGeomParam.h"

namespace ZnAbc {

class IPolyMeshSchema : public IGeomBaseSchema {
public:
  class Sample {
  public:
    const P3fArraySamplePtr &getPositions() const { return positions_; }
    const V3fArraySamplePtr &getVelocities() const { return velocities_; }
    const Int32ArraySamplePtr &getFaceIndices() const { return faceIndices_; }
    const Int32ArraySamplePtr &getFaceCounts() const { return faceCounts_; }
    const Box3d &getSelfBounds() const { return selfBounds_; }
    bool valid() const { return positions_ && faceIndices_ && faceCounts_; }
    void reset() { *this = Sample(); }
    /// "" when the counts are >= 0 and add up to the index count and every
    /// index is a point; otherwise what is wrong.
    std::string topologyError() const;

  private:
    friend class IPolyMeshSchema;
    friend class ISubDSchema;
    P3fArraySamplePtr positions_;
    V3fArraySamplePtr velocities_;
    Int32ArraySamplePtr faceIndices_;
    Int32ArraySamplePtr faceCounts_;
    Box3d selfBounds_ = emptyBox3d();
  };

  static const char *title() { return "AbcGeom_PolyMesh_v1"; }
  static const char *defaultName() { return ".geom"; }

  IPolyMeshSchema() = default;
  IPolyMeshSchema(const ICompoundProperty &parent, const std::string &name = defaultName(),
                  const Argument &a0 = Argument(), const Argument &a1 = Argument());

  /// P's sample count.
  size_t getNumSamples() const { return positions_.getNumSamples(); }
  /// P's time sampling, the archive's default when P is invalid.
  TimeSamplingPtr getTimeSampling() const;
  MeshTopologyVariance getTopologyVariance() const;
  bool isConstant() const { return getTopologyVariance() == kConstantTopology; }

  /// Reads P, the face indices and counts, velocities (when present) and the
  /// self bounds, each at the selector with its own sampling. The arrays are
  /// returned as stored; Sample::topologyError() checks them.
  void get(Sample &out, const ISampleSelector &ss = ISampleSelector()) const;
  Sample getValue(const ISampleSelector &ss = ISampleSelector()) const;

  const IP3fArrayProperty &getPositionsProperty() const { return positions_; }
  const IInt32ArrayProperty &getFaceIndicesProperty() const { return faceIndices_; }
  const IInt32ArrayProperty &getFaceCountsProperty() const { return faceCounts_; }
  /// Invalid when absent.
  const IV3fArrayProperty &getVelocitiesProperty() const { return velocities_; }
  const IV2fGeomParam &getUVsParam() const { return uvs_; }
  const IN3fGeomParam &getNormalsParam() const { return normals_; }

  /// Names of the child objects that are face sets, in child order.
  void getFaceSetNames(std::vector<std::string> &out) const;
  bool hasFaceSet(const std::string &name) const;
  IFaceSet getFaceSet(const std::string &name) const;

private:
  friend class ISubDSchema;
  IP3fArrayProperty positions_;
  IInt32ArrayProperty faceIndices_;
  IInt32ArrayProperty faceCounts_;
  IV3fArrayProperty velocities_;
  IV2fGeomParam uvs_;
  IN3fGeomParam normals_;
};

using IPolyMesh = ISchemaObject<IPolyMeshSchema>;

namespace detail {
/// Shared by meshes and subdivision surfaces: the face-set children of an object.
void faceSetNames(const IObject &object, std::vector<std::string> &out);
/// "" when every count is >= 0 and they add up to the index count; otherwise
/// what is wrong.
std::string faceCountError(const int32_t *counts, size_t numFaces, size_t numIndices);
/// "" when counts >= 0 add up to the index count and every index is in [0, points).
std::string meshTopologyError(const Int32ArraySamplePtr &counts, const Int32ArraySamplePtr &indices,
                              size_t numPoints);
/// "" when every index (null: none) is in [0, limit).
std::string indexRangeError(const char *what, const Int32ArraySamplePtr &indices, size_t limit);
}  // namespace detail

}  // namespace ZnAbc
