#pragma once
// Abstract mapping (UVW) channel of a mesh view: one vertex array and one
// triangle array whose faces correspond one to one with the mesh triangles.

#include <cstdint>

#include "znutils/core/PtrArray.h"
#include "znutils/core/VectorTypes.h"

namespace ZnUtils {

class MapChannelBase {
public:
  virtual ~MapChannelBase() = default;

  /// Replaces the vertex array (takes a new reference).
  virtual void setVerts(const PtrArray<Vector> &verts) = 0;
  virtual int32_t getNumVerts() = 0;
  virtual Vector *getVerts() = 0;
  /// Replaces the face array: three vertex indices per face.
  virtual void setFaces(const PtrArray<int32_t> &faces) = 0;
  virtual int32_t getNumFaces() = 0;
  virtual int32_t *getFaces() = 0;
  /// The map channel number n of channels 1000 + n / 2000 + n.
  virtual int32_t getChannelIndex() = 0;
};

} // namespace ZnUtils
