#pragma once
// Voxel kinds of curves (hair: strand vertices, vertex counts, radii,
// velocities) and points (particles: positions, sizes, velocities, ids).

#include "znutils/alembic/AlembicVoxel.h"
#include "znutils/alembic/archive/ICurves.h"
#include "znutils/alembic/archive/IPoints.h"

namespace ZnUtils {

class AlembicHair final : public AlembicVoxel {
public:
  AlembicHair(AlembicMeshFile *file, const ZnAbc::ICurves &curves);
  uint32_t getFlags() const override { return extraFlags | kVoxelHair; }
  AlembicBox getBBox(double time, float step) override;
  MeshVoxel *createVoxel(int voxelIndex, double time, float step) override;
  int64_t getNumPrimitives(double time) override;
  std::string getName() const override { return curves.getName(); }
  std::string getFullName() const override { return curves.getFullName(); }
  const ZnAbc::IObject *getAlembicObject() const override { return &curves; }

  int32_t strandCount = 0;
  int32_t widthsAreDiameters = 1;
  int32_t homogeneousTopology = 0;
  ZnAbc::IFloatGeomParam widthsParam;
  ZnAbc::ICurves curves;

private:
  const ZnAbc::ICurvesSchema &schema() const { return curves.getSchema(); }
  /// Positions (3 floats each) at the time; false without usable points.
  bool readPositions(double time, std::vector<float> &out);
  void readRadii(double time, std::vector<float> &out);
  bool readVelocities(double time, float step, const std::vector<float> &positions, std::vector<float> &out);
  /// The box of the strand points, moved by their velocities.
  AlembicBox strandPointsBox(double time, float step);
};

class AlembicParticle final : public AlembicVoxel {
public:
  AlembicParticle(AlembicMeshFile *file, const ZnAbc::IPoints &points);
  uint32_t getFlags() const override { return extraFlags | kVoxelParticles; }
  AlembicBox getBBox(double time, float step) override;
  MeshVoxel *createVoxel(int voxelIndex, double time, float step) override;
  int64_t getNumPrimitives(double time) override;
  std::string getName() const override { return points.getName(); }
  std::string getFullName() const override { return points.getFullName(); }
  const ZnAbc::IObject *getAlembicObject() const override { return &points; }
  void setReadNormals(int on) { readNormals = on; }

  int32_t interpolateSamples = 0; ///< ids constant, positions animated: positions blend by index
  int32_t readNormals = 0;
  ZnAbc::IFloatGeomParam widthsParam;
  int32_t widthsAreDiameters = 1;
  ZnAbc::IPoints points;

private:
  const ZnAbc::IPointsSchema &schema() const { return points.getSchema(); }
  bool readPositions(double time, std::vector<float> &out);
  void readRadii(double time, std::vector<float> &out);
  bool readVelocities(double time, float step, const std::vector<float> &positions, std::vector<float> &out);
  /// The angular velocity of the orientation parameter, in the spin
  /// parameter's map channel; false when the pair does not qualify.
  /// The selection over the points schema (positions' and ids' samples).
  SampleSelection selectForPoints(double time, int interpolate) const;
  bool addAngularVelocity(ChannelList &list, const std::string &orientationName, const std::string &spinName,
                          double time);
};

} // namespace ZnUtils
