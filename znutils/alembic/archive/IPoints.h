/*
 * Gives typed access to a point cloud: the schema holds the opened properties, and get() or
 * getValue() reads them at a selector into a Sample. A Sample keeps shared pointers to its arrays
 * and no reference to the schema. Widths stay outside the sample and are read through their own
 * parameter.
 */
#pragma once
// Points ("AbcGeom_Points_v1", compound ".geom"): positions, 64-bit ids,
// optional velocities and widths (".widths").

#include "znutils/alembic/archive/IGeomParam.h"
#include "znutils/alembic/archive/ISchema.h"

namespace ZnAbc {

class IPointsSchema : public IGeomBaseSchema {
public:
  class Sample {
  public:
    const P3fArraySamplePtr &getPositions() const { return positions_; }
    const UInt64ArraySamplePtr &getIds() const { return ids_; }
    const V3fArraySamplePtr &getVelocities() const { return velocities_; }
    const Box3d &getSelfBounds() const { return selfBounds_; }
    // Velocities and bounds are optional, so they do not count here.
    bool valid() const { return positions_ && ids_; }
    void reset() { *this = Sample(); }

  private:
    friend class IPointsSchema;
    P3fArraySamplePtr positions_;
    UInt64ArraySamplePtr ids_;
    V3fArraySamplePtr velocities_;
    // Starts as the empty box, which remains when no self bounds are sampled.
    Box3d selfBounds_ = emptyBox3d();
  };

  static const char *title() { return "AbcGeom_Points_v1"; }
  static const char *defaultName() { return ".geom"; }

  IPointsSchema() = default;
  IPointsSchema(const ICompoundProperty &parent, const std::string &name = defaultName(),
                const Argument &a0 = Argument(), const Argument &a1 = Argument());

  /// The larger of the sample counts of P and ".pointIds".
  size_t getNumSamples() const;
  /// P's time sampling, the archive's default when P is invalid.
  TimeSamplingPtr getTimeSampling() const { return timeSamplingOf(positions_); }
  // Looks at positions and ids only, so velocities or widths may still vary when this is true.
  bool isConstant() const { return positions_.isConstant() && ids_.isConstant(); }
  void get(Sample &out, const ISampleSelector &ss = ISampleSelector()) const;
  Sample getValue(const ISampleSelector &ss = ISampleSelector()) const { return sampleOf(*this, ss); }

  const IP3fArrayProperty &getPositionsProperty() const { return positions_; }
  const IUInt64ArrayProperty &getIdsProperty() const { return ids_; }
  const IV3fArrayProperty &getVelocitiesProperty() const { return velocities_; }
  // Default-constructed, hence not valid, when ".widths" is absent.
  const IFloatGeomParam &getWidthsParam() const { return widths_; }

private:
  IP3fArrayProperty positions_;
  IUInt64ArrayProperty ids_;
  IV3fArrayProperty velocities_;
  IFloatGeomParam widths_;
};

using IPoints = ISchemaObject<IPointsSchema>;

}  // namespace ZnAbc
