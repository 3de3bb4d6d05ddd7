#pragma once
// The voxel kind of one polygon mesh or subdivision surface: object-space
// triangles with face information and material ids, UV sets, stored or
// smoothed normals, velocities, map channels of arbitrary parameters,
// object id and user attributes, and creases and corners of subdivision
// surfaces, which are subdivided before they are handed out.

#include <string>
#include <vector>

#include "znutils/alembic/AlembicVoxel.h"
#include "znutils/alembic/archive/IPolyMesh.h"
#include "znutils/alembic/archive/ISubD.h"

namespace ZnUtils {

template <class SchemaObject> class AlembicMesh final : public AlembicVoxel {
public:
  using Schema = typename SchemaObject::schema_type;
  static constexpr bool kSubD = std::is_same_v<SchemaObject, ZnAbc::ISubD>;

  AlembicMesh(AlembicMeshFile *file, const SchemaObject &object);

  uint32_t getFlags() const override { return extraFlags | kVoxelMesh; }
  AlembicBox getBBox(double time, float step) override;
  MeshVoxel *createVoxel(int voxelIndex, double time, float step) override;
  int getNumMaterialIds() const override { return faceSetNames.empty() ? 1 : int(faceSetNames.size()); }
  int64_t getNumPrimitives(double time) override;
  std::string getName() const override { return schemaObject.getName(); }
  std::string getFullName() const override { return schemaObject.getFullName(); }
  int getNumFaceSets() const override { return int(faceSetNames.size()); }
  std::string getFaceSetName(int i) const override { return faceSetNames[size_t(i)]; }
  const ZnAbc::IObject *getAlembicObject() const override { return &schemaObject; }

  int32_t numTriangles = 0;
  int64_t numFaceVertices = 0;
  int32_t homogeneousTopology = 0;
  SchemaObject schemaObject;
  std::vector<std::string> faceSetNames;

private:
  struct Build;
  const Schema &schema() const { return schemaObject.getSchema(); }
  SampleSelection select(double time) const;
  /// The box of the points, moved by their velocities (the box asked for
  /// by bounds flag 1, or when the object stores no bounds).
  AlembicBox exactBox(double time, float step);
  bool subdivides() const;
};

extern template class AlembicMesh<ZnAbc::IPolyMesh>;
extern template class AlembicMesh<ZnAbc::ISubD>;

} // namespace ZnUtils
