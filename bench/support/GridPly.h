#pragma once
// The benchmarks' generated mesh: a square grid of side x side vertices in
// the unit square around the origin, two triangles per quad, written as a
// binary little-endian PLY (float x y z, "list uchar int" faces) or as OBJ
// text.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ZnBench {

/// A flat grid with a gentle bump so that normals and previews have work.
inline float gridBump(float u, float v) { return 0.1f / (1.0f + 20.0f * (u * u + v * v)); }

/// The positions of row y, x y z per vertex.
inline void gridRow(int y, int side, std::vector<float> &row) {
  row.resize(size_t(side) * 3);
  for (int x = 0; x < side; ++x) {
    const float u = float(x) / side - 0.5f, v = float(y) / side - 0.5f;
    row[size_t(x) * 3 + 0] = u;
    row[size_t(x) * 3 + 1] = v;
    row[size_t(x) * 3 + 2] = gridBump(u, v);
  }
}

/// The triangles of quad row y, three vertex indices each.
inline void gridRowTriangles(int y, int side, std::vector<int32_t> &tris) {
  tris.clear();
  for (int x = 0; x + 1 < side; ++x) {
    const int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
    tris.insert(tris.end(), {a, b, d, a, d, c});
  }
}

/// Writes the grid to path; false when the file cannot be written.
inline bool writeGridPly(const std::string &path, int side) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const int64_t vertices = int64_t(side) * side;
  const int64_t faces = int64_t(side - 1) * (side - 1) * 2;
  std::fprintf(f,
               "ply\nformat binary_little_endian 1.0\nelement vertex %lld\nproperty float x\n"
               "property float y\nproperty float z\nelement face %lld\n"
               "property list uchar int vertex_indices\nend_header\n",
               static_cast<long long>(vertices), static_cast<long long>(faces));
  std::vector<float> row;
  for (int y = 0; y < side; ++y) {
    gridRow(y, side, row);
    std::fwrite(row.data(), sizeof(float), row.size(), f);
  }
  std::vector<int32_t> tris;
  std::vector<uint8_t> bytes;
  for (int y = 0; y + 1 < side; ++y) {
    gridRowTriangles(y, side, tris);
    bytes.clear();
    for (size_t t = 0; t < tris.size(); t += 3) {
      bytes.push_back(3);
      for (size_t k = t; k < t + 3; ++k)
        for (int shift = 0; shift < 32; shift += 8)
          bytes.push_back(uint8_t(uint32_t(tris[k]) >> shift));
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
  }
  return std::fclose(f) == 0;
}

/// The same grid as OBJ text (1-based indices); false when it cannot be written.
inline bool writeGridObj(const std::string &path, int side) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float u = float(x) / side - 0.5f, v = float(y) / side - 0.5f;
      std::fprintf(f, "v %.7g %.7g %.7g\n", u, v, gridBump(u, v));
    }
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const long a = long(y) * side + x + 1, b = a + 1, c = a + side, d = c + 1;
      std::fprintf(f, "f %ld %ld %ld\nf %ld %ld %ld\n", a, b, d, a, d, c);
    }
  return std::fclose(f) == 0;
}

} // namespace ZnBench
