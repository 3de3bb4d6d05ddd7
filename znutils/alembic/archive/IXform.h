#pragma once
// Transforms ("AbcGeom_Xform_v3", compound ".xform"): an operation stack
// (scale, translate, rotate about an axis or X/Y/Z, matrix) whose channel
// values may be animated, and whether the parent's transform applies.
// Matrices use the row-vector convention (p' = p * M, translation in row 3);
// the local matrix is M_{n-1} * ... * M_0, so op 0 is applied last.

#include <vector>

#include "znutils/alembic/archive/ISchema.h"

namespace ZnAbc {

enum XformOperationType {
  kScaleOperation = 0,
  kTranslateOperation = 1,
  kRotateOperation = 2,
  kMatrixOperation = 3,
  kRotateXOperation = 4,
  kRotateYOperation = 5,
  kRotateZOperation = 6
};

class XformOp {
public:
  XformOp() = default;  ///< a translate
  XformOp(XformOperationType type, uint8_t hint = 0);
  /// From the stored byte (type in the high nibble, hint in the low one);
  /// throws Exception for types above 6.
  explicit XformOp(uint8_t encoded);

  XformOperationType getType() const { return type_; }
  /// Pivot / orientation hint; a hint out of range for the type reads as 0.
  uint8_t getHint() const { return hint_; }
  uint8_t getOpEncoding() const { return static_cast<uint8_t>((type_ << 4) | (hint_ & 0xF)); }
  size_t getNumChannels() const { return channels_.size(); }
  double getChannelValue(size_t i) const { return channels_[i]; }
  void setChannelValue(size_t i, double v) { channels_[i] = v; }

  bool isScaleOp() const { return type_ == kScaleOperation; }
  bool isTranslateOp() const { return type_ == kTranslateOperation; }
  bool isRotateOp() const { return type_ == kRotateOperation; }
  bool isMatrixOp() const { return type_ == kMatrixOperation; }
  bool isRotateXOp() const { return type_ == kRotateXOperation; }
  bool isRotateYOp() const { return type_ == kRotateYOperation; }
  bool isRotateZOp() const { return type_ == kRotateZOperation; }

  V3d getTranslate() const;  ///< translate ops
  V3d getScale() const;      ///< scale ops
  V3d getAxis() const;       ///< rotate: the axis; rotateX/Y/Z: the unit axis
  double getAngle() const;   ///< rotate ops, degrees
  double getXRotation() const;
  double getYRotation() const;
  double getZRotation() const;
  /// The op's own matrix (a matrix op: its 16 channels, row-major).
  M44d getMatrix() const;

private:
  XformOperationType type_ = kTranslateOperation;
  uint8_t hint_ = 0;
  std::vector<double> channels_ = std::vector<double>(3, 0.0);
};

class XformSample {
public:
  size_t getNumOps() const { return ops_.size(); }
  const XformOp &getOp(size_t i) const { return ops_[i]; }
  const XformOp &operator[](size_t i) const { return ops_[i]; }
  void addOp(const XformOp &op) { ops_.push_back(op); }
  size_t getNumOpChannels() const;
  bool getInheritsXforms() const { return inherits_; }
  void setInheritsXforms(bool inherits) { inherits_ = inherits; }
  /// The local matrix: M_{n-1} * ... * M_0 (identity without ops).
  M44d getMatrix() const;
  void reset() { *this = XformSample(); }

private:
  std::vector<XformOp> ops_;
  bool inherits_ = true;
};

class IXformSchema : public ISchemaBase {
public:
  static const char *title() { return "AbcGeom_Xform_v3"; }
  static const char *defaultName() { return ".xform"; }

  IXformSchema() = default;
  IXformSchema(const ICompoundProperty &parent, const std::string &name = defaultName(),
               const Argument &a0 = Argument(), const Argument &a1 = Argument());

  /// ".inherits"' sample count (0 when it is absent).
  size_t getNumSamples() const;
  /// ".inherits"' time sampling (the archive's default when absent).
  TimeSamplingPtr getTimeSampling() const { return timeSamplingOf(inherits_); }
  bool isConstant() const;
  /// True when there is no "isNotConstantIdentity" property.
  bool isConstantIdentity() const;
  size_t getNumOps() const { return ops_.size(); }
  /// Ops from ".ops" sample 0, channel values from ".vals" at the selector
  /// (missing values stay 0), inherits from ".inherits" at the selector.
  void get(XformSample &out, const ISampleSelector &ss = ISampleSelector()) const;
  XformSample getValue(const ISampleSelector &ss = ISampleSelector()) const { return sampleOf<IXformSchema, XformSample>(*this, ss); }
  bool getInheritsXforms(const ISampleSelector &ss = ISampleSelector()) const;

  const IBox3dProperty &getChildBoundsProperty() const { return childBounds_; }
  const ICompoundProperty &getArbGeomParams() const { return arbGeomParams_; }
  const ICompoundProperty &getUserProperties() const { return userProperties_; }

private:
  void readChannels(std::vector<double> &out, const ISampleSelector &ss) const;

  std::vector<XformOp> ops_;
  size_t numChannels_ = 0;
  IBoolProperty inherits_;
  IScalarProperty scalarVals_;
  IDoubleArrayProperty arrayVals_;
  IBox3dProperty childBounds_;
  ICompoundProperty arbGeomParams_;
  ICompoundProperty userProperties_;
};

using IXform = ISchemaObject<IXformSchema>;

}  // namespace ZnAbc
