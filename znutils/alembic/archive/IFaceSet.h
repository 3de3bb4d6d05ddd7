#pragma once
// Face sets: child objects of a mesh or subdivision surface listing face
// indices (".faces") and whether the set is exclusive.

#include "znutils/alembic/archive/ISchema.h"

namespace ZnAbc {

enum FaceSetExclusivity { kFaceSetNonExclusive = 0, kFaceSetExclusive = 1 };

class IFaceSetSchema : public IGeomBaseSchema {
public:
  class Sample {
  public:
    const Int32ArraySamplePtr &getFaces() const { return faces_; }
    const Box3d &getSelfBounds() const { return selfBounds_; }
    bool valid() const { return faces_ != nullptr; }
    void reset() { *this = Sample(); }

  private:
    friend class IFaceSetSchema;
    Int32ArraySamplePtr faces_;
    Box3d selfBounds_ = emptyBox3d();
  };

  static const char *title() { return "AbcGeom_FaceSet_v1"; }
  static const char *defaultName() { return ".faceset"; }

  IFaceSetSchema() = default;
  IFaceSetSchema(const ICompoundProperty &parent, const std::string &name = defaultName(),
                 const Argument &a0 = Argument(), const Argument &a1 = Argument());

  /// Largest sample count of the properties in the schema.
  size_t getNumSamples() const;
  bool isConstant() const { return facesProperty_.isConstant(); }
  TimeSamplingPtr getTimeSampling() const { return timeSamplingOf(facesProperty_); }
  void get(Sample &out, const ISampleSelector &ss = ISampleSelector()) const;
  Sample getValue(const ISampleSelector &ss = ISampleSelector()) const { return sampleOf(*this, ss); }
  /// Last sample of ".facesExclusive"; non-exclusive when absent.
  FaceSetExclusivity getFaceExclusivity() const;
  const IInt32ArrayProperty &getFacesProperty() const { return facesProperty_; }

private:
  IInt32ArrayProperty facesProperty_;
  IUInt32Property exclusiveProperty_;
};

using IFaceSet = ISchemaObject<IFaceSetSchema>;

}  // namespace ZnAbc
