#pragma once
// Base of the preview simplifiers. Objects live on the heap and are deleted
// through this base; each is run once over a mesh it does not own.

#include <cstdint>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class PreviewMesh;

class Simplifier {
public:
  explicit Simplifier(PreviewMesh *previewMesh) : mesh(previewMesh) {}
  virtual ~Simplifier();
  Simplifier(const Simplifier &) = delete;
  Simplifier &operator=(const Simplifier &) = delete;

  /// Reduces the mesh to about targetFaces faces. The base does nothing.
  virtual void simplify(int targetFaces);

  PreviewMesh *mesh;       ///< not owned
  uint32_t threadCount = 0; ///< workers for parallel steps; 0 = pool default
  /// Null unless simplify failed (out of memory); the mesh is then empty.
  /// The simplifiers that do not set it throw std::bad_alloc instead.
  ErrorCode error;
};

} // namespace ZnUtils
