#pragma once
// What polygon meshes and subdivision surfaces share: points P, face
// indices and counts, optional velocities and uv, face-set children, the
// fields of their samples, and the checks of their topology.

#include <string>
#include <vector>

#include "znutils/alembic/archive/GeometryScope.h"
#include "znutils/alembic/archive/IFaceSet.h"
#include "znutils/alembic/archive/IGeomParam.h"

namespace ZnAbc {

class IMeshSchemaBase;

/// The fields every mesh sample has.
class MeshSampleBase {
public:
  const P3fArraySamplePtr &getPositions() const { return positions_; }
  const V3fArraySamplePtr &getVelocities() const { return velocities_; }
  const Int32ArraySamplePtr &getFaceIndices() const { return faceIndices_; }
  const Int32ArraySamplePtr &getFaceCounts() const { return faceCounts_; }
  const Box3d &getSelfBounds() const { return selfBounds_; }
  bool valid() const { return positions_ && faceIndices_ && faceCounts_; }

protected:
  friend class IMeshSchemaBase;
  P3fArraySamplePtr positions_;
  V3fArraySamplePtr velocities_;
  Int32ArraySamplePtr faceIndices_;
  Int32ArraySamplePtr faceCounts_;
  Box3d selfBounds_ = emptyBox3d();
};

class IMeshSchemaBase : public IGeomBaseSchema {
public:
  /// P's time sampling, the archive's default when P is invalid.
  TimeSamplingPtr getTimeSampling() const { return timeSamplingOf(positions_); }
  MeshTopologyVariance getTopologyVariance() const;
  bool isConstant() const { return getTopologyVariance() == kConstantTopology; }

  const IP3fArrayProperty &getPositionsProperty() const { return positions_; }
  const IInt32ArrayProperty &getFaceIndicesProperty() const { return faceIndices_; }
  const IInt32ArrayProperty &getFaceCountsProperty() const { return faceCounts_; }
  /// Invalid when absent.
  const IV3fArrayProperty &getVelocitiesProperty() const { return velocities_; }
  const IV2fGeomParam &getUVsParam() const { return uvs_; }

  /// Names of the child objects that are face sets, in child order.
  void getFaceSetNames(std::vector<std::string> &out) const;
  bool hasFaceSet(const std::string &name) const;
  IFaceSet getFaceSet(const std::string &name) const;

protected:
  /// Opens P and the faces (an error naming `kind` when one is missing), the
  /// geometry base, then velocities and uv when present.
  void openMesh(ErrorHandler::Policy policy, const char *kind);
  /// Reads P and the faces, then velocities and the self bounds when they
  /// have samples, each at the selector with its own sampling.
  void readMeshSample(MeshSampleBase &out, const ISampleSelector &ss) const;

  IP3fArrayProperty positions_;
  IInt32ArrayProperty faceIndices_;
  IInt32ArrayProperty faceCounts_;
  IV3fArrayProperty velocities_;
  IV2fGeomParam uvs_;
};

namespace detail {
/// "" when every count is >= 0 and they add up to the index count (or, with
/// `unusedIndicesAllowed`, to no more than it); otherwise what is wrong.
std::string faceCountError(const int32_t *counts, size_t numFaces, size_t numIndices,
                           bool unusedIndicesAllowed = false);
/// "" when counts >= 0 add up to the index count and every index is in [0, points).
std::string meshTopologyError(const Int32ArraySamplePtr &counts, const Int32ArraySamplePtr &indices,
                              size_t numPoints);
/// "" when every index (null: none) is in [0, limit).
std::string indexRangeError(const char *what, const Int32ArraySamplePtr &indices, size_t limit);
}  // namespace detail

}  // namespace ZnAbc
