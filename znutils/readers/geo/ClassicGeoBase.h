#pragma once
// What the classic ASCII and binary readers share: the routing of declared
// point and vertex attributes, the storing of one point, the splitting of a
// polygon (with its per-corner attribute values) into a triangle fan, and
// primitive groups turned into material ids.

#include <string>
#include <vector>

#include "znutils/readers/FileFormatInterface.h"

namespace ZnUtils {

class ClassicGeoBase : public FileFormatInterface {
public:
  ClassicGeoBase(ProgressCallback *progress, int colorPacking, const char *velocityName);

protected:
  enum class Role { Ignore, Normal, Velocity, Routed };

  /// One declared attribute and the value of the element being read
  /// (`size` values per corner).
  struct ClassicAttribute {
    std::string name;
    int size = 0;
    bool isFloat = false;
    int code = 0; ///< binary type code: 0/5 float, 1 int, 4 index
    Role role = Role::Ignore;
    std::vector<float> values;
  };

  /// Routes point attribute `index`. `floatOnly`: normals, velocities and
  /// uv channels come from float attributes only; `maxColorSize`: the
  /// largest float attribute made a colour attribute.
  void declarePointAttribute(ClassicAttribute &attr, int index, bool floatOnly, int maxColorSize);
  void declareVertexAttribute(ClassicAttribute &attr, int index, bool floatOnly, int maxColorSize);

  /// Stores the current values of the point attributes for one point.
  void storePoint(float x, float y, float z, const std::vector<ClassicAttribute> &attrs);
  /// Prints the memory line after point i when due.
  void reportPointProgress(int64_t i);

  /// Splits a polygon of n corners (point indices already range-checked)
  /// into a fan; vertex attribute values are taken per corner.
  void addPolygon(const int32_t *points, int n, const std::vector<ClassicAttribute> &vertexAttrs);

  /// Material ids from primitive groups (membership per primitive, in file
  /// order; a later group wins), with "unassigned_shader" for the rest.
  void beginPrimitiveGroups();
  void addPrimitiveGroup(int index, const char *name, const std::vector<uint8_t> &members);
  void endPrimitiveGroups();

  std::string velocityAttrName;
  /// A vertex (per-corner) float attribute named like the velocity becomes
  /// a colour set (binary files) instead of being ignored (ASCII files).
  bool cornerVelocityNameIsColor = false;
  AttributeRoutes pointRoutes, vertexRoutes;
  std::vector<uint8_t> quadFlags;
  std::vector<int64_t> firstTriangle; ///< per primitive, built by beginPrimitiveGroups
  int cornerNormalAttr = -1;
};

} // namespace ZnUtils
