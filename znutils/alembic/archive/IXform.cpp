/*
 * Decodes a stack of transform ops and multiplies it into one matrix. The schema constructor reads
 * the op bytes once, from sample 0, so the op list is the same for every later read. get copies
 * those ops and fills their channels from .vals at the selector, handing out values by running
 * position, so .vals has to follow the op order. XformSample::getMatrix then combines the matrices
 * of the single ops.
 */
#include "znutils/alembic/archive/IXform.h"

#include <cmath>
#include <cstring>

namespace ZnAbc {
namespace {

// Sizes channels_ and so decides how many .vals values each op consumes. The default covers
// rotateX/Y/Z, which store just an angle.
size_t channelCount(XformOperationType t) {
  switch (t) {
  case kScaleOperation:
  case kTranslateOperation: return 3;
  case kRotateOperation: return 4;
  case kMatrixOperation: return 16;
  default: return 1;
  }
}

// Highest hint kept for a type; the constructor turns larger ones into 0, so a translate keeps 4
// but reads 5 as 0.
uint8_t maxHint(XformOperationType t) {
  switch (t) {
  case kTranslateOperation: return 4;
  case kScaleOperation: return 0;
  default: return 1;
  }
}

// Axis-angle rotation for row vectors: 90 degrees about Z makes row 0 (0, 1, 0) up to rounding, so
// the X axis turns to Y.
M44d rotation(V3d axis, double degrees) {
  double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  V3d u = len == 0 ? V3d{0, 0, 0} : V3d{axis.x / len, axis.y / len, axis.z / len};
  double r = degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r), t = 1 - c;
  M44d m = identityM44d();
  m.x[0][0] = u.x * u.x * t + c;
  m.x[0][1] = u.x * u.y * t + u.z * s;
  m.x[0][2] = u.x * u.z * t - u.y * s;
  m.x[1][0] = u.x * u.y * t - u.z * s;
  m.x[1][1] = u.y * u.y * t + c;
  m.x[1][2] = u.y * u.z * t + u.x * s;
  m.x[2][0] = u.x * u.z * t + u.y * s;
  m.x[2][1] = u.y * u.z * t - u.x * s;
  m.x[2][2] = u.z * u.z * t + c;
  return m;
}

}  // namespace

XformOp::XformOp(XformOperationType type, uint8_t hint)
    : type_(type), hint_(hint <= maxHint(type) ? hint : 0), channels_(channelCount(type), 0.0) {}

XformOp::XformOp(uint8_t encoded) {
  unsigned type = encoded >> 4;
  // Checked before the cast to the enum. 0x13 splits into type 1, a translate, and hint 3, while
  // 0x70 is refused because type 7 is past the last one.
  if (type > kRotateZOperation) throw Exception("transform op type " + std::to_string(type) + " does not exist");
  *this = XformOp(static_cast<XformOperationType>(type), encoded & 0xF);
}

// Reads three channels without looking at the type, so it must not be called on a rotateX/Y/Z op,
// which has one.
V3d XformOp::getTranslate() const { return {channels_[0], channels_[1], channels_[2]}; }
V3d XformOp::getScale() const { return {channels_[0], channels_[1], channels_[2]}; }

V3d XformOp::getAxis() const {
  switch (type_) {
  case kRotateXOperation: return {1, 0, 0};
  case kRotateYOperation: return {0, 1, 0};
  case kRotateZOperation: return {0, 0, 1};
  default: return {channels_[0], channels_[1], channels_[2]};
  }
}

// A general rotate keeps its axis in channels 0 to 2 and the angle in 3; the single-axis rotates
// have only the angle, in channel 0.
double XformOp::getAngle() const { return type_ == kRotateOperation ? channels_[3] : channels_[0]; }
double XformOp::getXRotation() const { return type_ == kRotateXOperation ? channels_[0] : 0.0; }
double XformOp::getYRotation() const { return type_ == kRotateYOperation ? channels_[0] : 0.0; }
double XformOp::getZRotation() const { return type_ == kRotateZOperation ? channels_[0] : 0.0; }

M44d XformOp::getMatrix() const {
  M44d m = identityM44d();
  switch (type_) {
  case kScaleOperation:
    m.x[0][0] = channels_[0];
    m.x[1][1] = channels_[1];
    m.x[2][2] = channels_[2];
    return m;
  case kTranslateOperation:
    m.x[3][0] = channels_[0];
    m.x[3][1] = channels_[1];
    m.x[3][2] = channels_[2];
    return m;
  case kMatrixOperation:
    // Row-major unpacking: channel 7 lands in row 1, column 3.
    for (int i = 0; i < 16; ++i) m.x[i / 4][i % 4] = channels_[static_cast<size_t>(i)];
    return m;
  default: return rotation(getAxis(), getAngle());
  }
}

size_t XformSample::getNumOpChannels() const {
  size_t n = 0;
  for (const XformOp &op : ops_) n += op.getNumChannels();
  return n;
}

M44d XformSample::getMatrix() const {
  M44d result = identityM44d();
  // Each later op is multiplied on the left and so acts first on a row vector: with a translate
  // followed by a scale, points are scaled, then translated.
  for (const XformOp &op : ops_) result = op.getMatrix() * result;
  return result;
}

IXformSchema::IXformSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                           const Argument &a1) {
  openSchemaWith(parent, name, title(), a0, a1, [&](ErrorHandler::Policy policy) {
    if (has(".inherits")) inherits_ = IBoolProperty(*this, ".inherits", policy);
    if (has(".ops")) {
      IScalarProperty ops(*this, ".ops", policy);
      // The sample memory is read as uint8_t below, so another element type has to be refused
      // first.
      if (ops.valid() && ops.getDataType().getPod() != kUint8POD) throw Exception(".ops is not uint8_t");
      if (ops.valid() && ops.getNumSamples() > 0) {
        ArraySamplePtr s = ops.getSample(ISampleSelector(0));
        if (!s) throw Exception(".ops cannot be read");
        const uint8_t *b = static_cast<const uint8_t *>(s->getData());
        // A scalar sample is one element of extent PODs, so the extent is the number of ops.
        for (size_t i = 0; i < ops.getDataType().getExtent(); ++i) {
          // Throws on an unknown op type; guarded catches that and makes the whole schema invalid.
          ops_.emplace_back(b[i]);
          numChannels_ += ops_.back().getNumChannels();
        }
      }
    }
    if (const PropertyHeader *h = getPropertyHeader(".vals")) {
      // readChannels copies the raw bytes into doubles, which is only correct for float64 storage.
      if (h->getDataType().getPod() != kFloat64POD) throw Exception(".vals is not float64_t");
      // The values may be stored as a scalar or an array property, so at most one of the two
      // members becomes valid.
      if (h->isScalar()) scalarVals_ = IScalarProperty(*this, ".vals", policy);
      else arrayVals_ = IDoubleArrayProperty(*this, ".vals", policy, kNoMatching);
    }
    if (has(".childBnds")) childBounds_ = IBox3dProperty(*this, ".childBnds", policy);
    if (has(".arbGeomParams")) arbGeomParams_ = ICompoundProperty(*this, ".arbGeomParams", policy);
    if (has(".userProperties")) userProperties_ = ICompoundProperty(*this, ".userProperties", policy);
  });
}

size_t IXformSchema::getNumSamples() const { return inherits_.valid() ? inherits_.getNumSamples() : 0; }

bool IXformSchema::isConstant() const {
  bool valsConstant = scalarVals_.valid() ? scalarVals_.isConstant() : !arrayVals_.valid() || arrayVals_.isConstant();
  return valsConstant && (!inherits_.valid() || inherits_.isConstant());
}

bool IXformSchema::isConstantIdentity() const { return !has("isNotConstantIdentity"); }

bool IXformSchema::getInheritsXforms(const ISampleSelector &ss) const {
  // Without stored data the parent's transform applies, which matches the default of XformSample.
  if (!inherits_.valid() || inherits_.getNumSamples() == 0) return true;
  return inherits_.getValue(ss);
}

void IXformSchema::readChannels(std::vector<double> &out, const ISampleSelector &ss) const {
  out.clear();
  ArraySamplePtr s;
  if (scalarVals_.valid() && scalarVals_.getNumSamples() > 0) s = scalarVals_.getSample(ss);
  else if (arrayVals_.valid() && arrayVals_.getNumSamples() > 0) s = arrayVals_.getSample(ss);
  if (!s) return;
  // Covers both storage forms: a scalar sample with extent 16 gives 1 * 16, an array of 16 single
  // doubles 16 * 1.
  size_t n = s->size() * s->getDataType().getExtent();
  out.resize(n);
  if (n) std::memcpy(out.data(), s->getData(), n * sizeof(double));
}

void IXformSchema::get(XformSample &out, const ISampleSelector &ss) const {
  if (!startSample(out, "transform")) return;
  std::vector<double> values;
  readChannels(values, ss);
  size_t k = 0;
  // Copied by value, so the ops held by the schema keep their zero channels and one read cannot
  // leak values into the next.
  for (XformOp op : ops_) {
    // k runs on across ops: for a translate and then a rotateY, values 0 to 2 fill the translate
    // and value 3 the angle.
    for (size_t c = 0; c < op.getNumChannels(); ++c, ++k)
      if (k < values.size()) op.setChannelValue(c, values[k]);
    out.addOp(op);
  }
  out.setInheritsXforms(getInheritsXforms(ss));
}

}  // namespace ZnAbc
