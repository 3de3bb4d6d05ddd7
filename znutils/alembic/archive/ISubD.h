#pragma once
// Subdivision surfaces ("AbcGeom_SubD_v1", compound ".geom"): the mesh
// topology plus creases, corners, holes, scheme and boundary rules.

#include <string>

#include "znutils/alembic/archive/IMeshSchema.h"

namespace ZnAbc {

class ISubDSchema : public IMeshSchemaBase {
public:
  class Sample : public MeshSampleBase {
  public:
    /// Null when the file has no such property (or it has no samples).
    const Int32ArraySamplePtr &getCreaseIndices() const { return creaseIndices_; }
    const Int32ArraySamplePtr &getCreaseLengths() const { return creaseLengths_; }
    const FloatArraySamplePtr &getCreaseSharpnesses() const { return creaseSharpnesses_; }
    const Int32ArraySamplePtr &getCornerIndices() const { return cornerIndices_; }
    const FloatArraySamplePtr &getCornerSharpnesses() const { return cornerSharpnesses_; }
    const Int32ArraySamplePtr &getHoles() const { return holes_; }
    const std::string &getSubdivisionScheme() const { return scheme_; }
    int32_t getInterpolateBoundary() const { return interpolateBoundary_; }
    int32_t getFaceVaryingInterpolateBoundary() const { return fvInterpolateBoundary_; }
    int32_t getFaceVaryingPropagateCorners() const { return fvPropagateCorners_; }
    void reset() { *this = Sample(); }
    /// "" when the mesh topology is sound (see IPolyMeshSchema) and the
    /// crease and corner indices are points, the holes faces, the crease
    /// lengths add up to the crease indices; otherwise what is wrong.
    std::string topologyError() const;

  private:
    friend class ISubDSchema;
    Int32ArraySamplePtr creaseIndices_, creaseLengths_, cornerIndices_, holes_;
    FloatArraySamplePtr creaseSharpnesses_, cornerSharpnesses_;
    std::string scheme_ = "catmull-clark";
    int32_t interpolateBoundary_ = 0, fvInterpolateBoundary_ = 0, fvPropagateCorners_ = 0;
  };

  static const char *title() { return "AbcGeom_SubD_v1"; }
  static const char *defaultName() { return ".geom"; }

  ISubDSchema() = default;
  ISubDSchema(const ICompoundProperty &parent, const std::string &name = defaultName(),
              const Argument &a0 = Argument(), const Argument &a1 = Argument());

  /// Largest sample count over the scalar and array properties of ".geom".
  size_t getNumSamples() const;
  /// Reads every property at the selector, as stored (see Sample::topologyError).
  void get(Sample &out, const ISampleSelector &ss = ISampleSelector()) const;
  Sample getValue(const ISampleSelector &ss = ISampleSelector()) const { return sampleOf(*this, ss); }

  const IInt32ArrayProperty &getCreaseIndicesProperty() const { return creaseIndices_; }
  const IInt32ArrayProperty &getCreaseLengthsProperty() const { return creaseLengths_; }
  const IFloatArrayProperty &getCreaseSharpnessesProperty() const { return creaseSharpnesses_; }
  const IInt32ArrayProperty &getCornerIndicesProperty() const { return cornerIndices_; }
  const IFloatArrayProperty &getCornerSharpnessesProperty() const { return cornerSharpnesses_; }
  const IInt32ArrayProperty &getHolesProperty() const { return holes_; }
  const IStringProperty &getSubdivisionSchemeProperty() const { return scheme_; }
  const IInt32Property &getInterpolateBoundaryProperty() const { return interpolateBoundary_; }
  const IInt32Property &getFaceVaryingInterpolateBoundaryProperty() const { return fvInterpolateBoundary_; }
  const IInt32Property &getFaceVaryingPropagateCornersProperty() const { return fvPropagateCorners_; }

private:
  IInt32ArrayProperty creaseIndices_, creaseLengths_, cornerIndices_, holes_;
  IFloatArrayProperty creaseSharpnesses_, cornerSharpnesses_;
  IStringProperty scheme_;
  IInt32Property interpolateBoundary_, fvInterpolateBoundary_, fvPropagateCorners_;
};

using ISubD = ISchemaObject<ISubDSchema>;

}  // namespace ZnAbc
