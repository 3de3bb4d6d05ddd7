#pragma once
// The subdivider: repairs the geometry, refines it and every map channel
// as separate topologies in one parallel job, and writes the result back
// into the view as triangles (each refined quad two triangles sharing an
// invisible diagonal).

#include "znutils/subdivision/MeshInfoSubdivider.h"

namespace ZnUtils {

class GeometryDescriptor;
struct RefinementResult;

class MeshInfoSubdividerImpl : public MeshInfoSubdivider {
public:
  ErrorCode subdivide(ThreadManager *manager) override;
  void setOptions(const SubdividerOptions &o) override {
    options = o;
    boundaryInterpolation = 1;
    optionsSet = true;
  }

  /// Hands the refined geometry to the view.
  ErrorCode writeBackGeometry(GeometryDescriptor &geometry, RefinementResult &result);

  SubdividerOptions options;
  int32_t boundaryInterpolation = 1; ///< boundary edges sharp, corners not pinned
  bool optionsSet = false;
};

} // namespace ZnUtils
