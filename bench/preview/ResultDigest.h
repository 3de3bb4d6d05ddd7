#pragma once
// Digest of a preview mesh, reported by the preview benchmarks as a counter.

#include <cstddef>
#include <cstdint>

#include "znutils/previewmesh/PreviewMesh.h"

namespace ZnUtils::Bench {

/// FNV-1a over the result's positions and corners, cut to 48 bits so that
/// a counter holds it exactly: equal digests of two builds mean the same
/// preview.
inline double resultDigest(const PreviewMesh &m) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto bytes = [&h](const void *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      h = (h ^ static_cast<const unsigned char *>(p)[i]) * 0x100000001b3ull;
  };
  for (const Vector &v : m.vertices)
    bytes(&v, sizeof v);
  for (const FaceRecord &f : m.faces)
    bytes(f.v, sizeof f.v);
  return double(h >> 16);
}

} // namespace ZnUtils::Bench
