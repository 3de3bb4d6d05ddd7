#pragma once
// Curves ("AbcGeom_Curve_v2", compound ".geom"): points of all curves
// concatenated, vertices per curve, basis and type, optional weights,
// widths, uv, N, velocities, orders and knots.

#include "znutils/alembic/archive/GeometryScope.h"
#include "znutils/alembic/archive/IGeomParam.h"
#include "znutils/alembic/archive/ISchema.h"

namespace ZnAbc {

enum CurveType { kCubic = 0, kLinear = 1, kVariableOrder = 2 };
enum CurvePeriodicity { kNonPeriodic = 0, kPeriodic = 1 };
enum BasisType { kNoBasis = 0, kBezierBasis, kBsplineBasis, kCatmullromBasis, kHermiteBasis, kPowerBasis };

class ICurvesSchema : public IGeomBaseSchema {
public:
  class Sample {
  public:
    const P3fArraySamplePtr &getPositions() const { return positions_; }
    const Int32ArraySamplePtr &getCurvesNumVertices() const { return numVertices_; }
    size_t getNumCurves() const { return numVertices_ ? numVertices_->size() : 0; }
    const V3fArraySamplePtr &getVelocities() const { return velocities_; }
    const FloatArraySamplePtr &getPositionWeights() const { return weights_; }
    const UcharArraySamplePtr &getOrders() const { return orders_; }
    const FloatArraySamplePtr &getKnots() const { return knots_; }
    CurveType getType() const { return type_; }
    CurvePeriodicity getWrap() const { return wrap_; }
    BasisType getBasis() const { return basis_; }
    const Box3d &getSelfBounds() const { return selfBounds_; }
    bool valid() const { return positions_ && numVertices_; }
    void reset() { *this = Sample(); }
    /// "" when the vertex counts are >= 0 and add up to the point count.
    std::string topologyError() const;

  private:
    friend class ICurvesSchema;
    P3fArraySamplePtr positions_;
    Int32ArraySamplePtr numVertices_;
    V3fArraySamplePtr velocities_;
    FloatArraySamplePtr weights_, knots_;
    UcharArraySamplePtr orders_;
    CurveType type_ = kCubic;
    CurvePeriodicity wrap_ = kNonPeriodic;
    BasisType basis_ = kNoBasis;
    Box3d selfBounds_ = emptyBox3d();
  };

  static const char *title() { return "AbcGeom_Curve_v2"; }
  static const char *defaultName() { return ".geom"; }

  ICurvesSchema() = default;
  ICurvesSchema(const ICompoundProperty &parent, const std::string &name = defaultName(),
                const Argument &a0 = Argument(), const Argument &a1 = Argument());

  size_t getNumSamples() const { return positions_.getNumSamples(); }
  TimeSamplingPtr getTimeSampling() const { return timeSamplingOf(positions_); }
  MeshTopologyVariance getTopologyVariance() const;
  bool isConstant() const { return getTopologyVariance() == kConstantTopology; }
  void get(Sample &out, const ISampleSelector &ss = ISampleSelector()) const;
  Sample getValue(const ISampleSelector &ss = ISampleSelector()) const { return sampleOf(*this, ss); }

  const IP3fArrayProperty &getPositionsProperty() const { return positions_; }
  const IInt32ArrayProperty &getNumVerticesProperty() const { return numVertices_; }
  const IV3fArrayProperty &getVelocitiesProperty() const { return velocities_; }
  const IFloatArrayProperty &getPositionWeightsProperty() const { return weights_; }
  const IUcharArrayProperty &getOrdersProperty() const { return orders_; }
  const IFloatArrayProperty &getKnotsProperty() const { return knots_; }
  /// "width" (float, no interpretation).
  const IFloatGeomParam &getWidthsParam() const { return widths_; }
  const IV2fGeomParam &getUVsParam() const { return uvs_; }
  const IN3fGeomParam &getNormalsParam() const { return normals_; }

private:
  IP3fArrayProperty positions_;
  IInt32ArrayProperty numVertices_;
  IScalarProperty basisAndType_;
  IV3fArrayProperty velocities_;
  IFloatArrayProperty weights_, knots_;
  IUcharArrayProperty orders_;
  IFloatGeomParam widths_;
  IV2fGeomParam uvs_;
  IN3fGeomParam normals_;
};

using ICurves = ISchemaObject<ICurvesSchema>;

}  // namespace ZnAbc
