/*
 * Cuts polygons into triangle fans and maps per-face data onto the triangles. A face of c vertices
 * gives c - 2 triangles, or none below 3, and all three functions count this way in face order, so
 * their results line up as long as triangulation is not cut short.
 */
#include "znutils/alembic/FaceData.h"

namespace ZnUtils {

bool triangulateFaces(const int32_t *idx, size_t numIndices, const FaceTopology &faces, uint32_t limit,
                      std::vector<int32_t> &tris, std::vector<uint32_t> *edgeBits) {
  tris.clear();
  if (edgeBits)
    edgeBits->clear();
  if (!faces.counts || faces.numFaces < 1 || faces.numFaces > 2147483646u)
    return false;
  const size_t total = idx ? numIndices : SIZE_MAX;
  size_t s = 0;
  auto at = [&](size_t pos, uint32_t &out) {
    const int64_t v = idx ? int64_t(idx[pos]) : int64_t(pos);
    if (v < 0 || uint64_t(v) >= limit)
      return false;
    out = uint32_t(v);
    return true;
  };
  for (size_t f = 0; f < faces.numFaces; ++f) {
    const int32_t c = faces.counts[f];
    // s never exceeds total, so the subtraction cannot wrap, while s + c could overflow.
    if (c < 0 || size_t(c) > total - s)
      break;
    if (c >= 3) {
      uint32_t last;
      if (!at(s + size_t(c) - 1, last))
        return false;
      // Five vertices at positions 0 to 4 give (4,3,2), (4,2,1), (4,1,0).
      for (int32_t k = c - 2; k >= 1; --k) {
        uint32_t b, d;
        if (!at(s + size_t(k), b) || !at(s + size_t(k) - 1, d))
          return false;
        tris.push_back(int32_t(last));
        tris.push_back(int32_t(b));
        tris.push_back(int32_t(d));
        // Bits 0, 1 and 2 stand for the edges last-b, b-d and d-last, set where the edge belongs
        // to the polygon's outline. A pentagon gives 3, 2, 6.
        if (edgeBits)
          edgeBits->push_back(c == 3 ? 7u : k == c - 2 ? 3u : k == 1 ? 6u : 2u);
      }
    }
    s += size_t(c);
  }
  return true;
}

std::vector<int32_t> expandPerFaceValues(const int32_t *values, size_t numValues, const FaceTopology &faces,
                                         size_t expected) {
  std::vector<int32_t> out;
  for (size_t f = 0; f < faces.numFaces; ++f) {
    const int32_t c = faces.counts[f];
    if (c < 3)
      continue;
    if ((values && f >= numValues) || size_t(c - 2) > expected - out.size())
      return {};
    out.insert(out.end(), size_t(c - 2), values ? values[f] : int32_t(f));
  }
  if (out.size() != expected)
    out.clear();
  return out;
}

std::vector<int64_t> firstTriangleOfFace(const FaceTopology &faces) {
  std::vector<int64_t> first(faces.numFaces, -1);
  int64_t n = 0;
  for (size_t f = 0; f < faces.numFaces; ++f)
    if (faces.counts[f] >= 3) {
      // Counts 4, 2, 3 give 0, -1, 2.
      first[f] = n;
      n += faces.counts[f] - 2;
    }
  return first;
}

} // namespace ZnUtils
