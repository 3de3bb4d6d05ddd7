#pragma once
// Meshes for the preview tests: generated shapes, a tiny OBJ/PLY loader for
// the fixture meshes (tests/fixtures/meshes/), and checks on results.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils::Testing {

/// A UV sphere: 2 poles + (rings - 1) x segments vertices and
/// 2 x segments x (rings - 1) faces, closed and consistently wound.
inline PreviewMesh makeSphere(int rings, int segments, float radius = 1.0f) {
  PreviewMesh mesh;
  const double pi = 3.14159265358979323846;
  mesh.addVertex(Vector{0.0f, 0.0f, radius});
  for (int r = 1; r < rings; ++r) {
    const double theta = pi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double phi = 2.0 * pi * s / segments;
      mesh.addVertex(Vector{static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
                            static_cast<float>(radius * std::sin(theta) * std::sin(phi)),
                            static_cast<float>(radius * std::cos(theta))});
    }
  }
  const int south = mesh.addVertex(Vector{0.0f, 0.0f, -radius});
  auto ring = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  for (int s = 0; s < segments; ++s) {
    mesh.addFace(IndexTriple{{0, ring(1, s), ring(1, s + 1)}});
    mesh.addFace(IndexTriple{{south, ring(rings - 1, s + 1), ring(rings - 1, s)}});
  }
  for (int r = 1; r < rings - 1; ++r)
    for (int s = 0; s < segments; ++s) {
      mesh.addFace(IndexTriple{{ring(r, s), ring(r + 1, s), ring(r + 1, s + 1)}});
      mesh.addFace(IndexTriple{{ring(r, s), ring(r + 1, s + 1), ring(r, s + 1)}});
    }
  return mesh;
}

/// An n x n grid of quads (two triangles each) in the plane z = 0 over
/// [0, 1]^2.
inline PreviewMesh makeGrid(int n) {
  PreviewMesh mesh;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      mesh.addVertex(Vector{float(x) / n, float(y) / n, 0.0f});
  auto id = [n](int x, int y) { return y * (n + 1) + x; };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      mesh.addFace(IndexTriple{{id(x, y), id(x + 1, y), id(x + 1, y + 1)}});
      mesh.addFace(IndexTriple{{id(x, y), id(x + 1, y + 1), id(x, y + 1)}});
    }
  return mesh;
}

/// The path of a fixture mesh of tests/fixtures/meshes/.
inline std::string fixturePath(const char *name) { return std::string(ZN_TEST_FIXTURES) + "/meshes/" + name; }

inline void addPolygon(PreviewMesh &mesh, const std::vector<int32_t> &corners) {
  for (size_t k = 2; k < corners.size(); ++k)
    mesh.addFace(IndexTriple{{corners[0], corners[k - 1], corners[k]}});
}

/// Positions and fan-triangulated faces of an OBJ file.
inline bool loadObj(const std::string &path, PreviewMesh &mesh) {
  std::ifstream in(path);
  std::string line;
  while (in && std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "v") {
      Vector p;
      words >> p.x >> p.y >> p.z;
      mesh.addVertex(p);
    } else if (tag == "f") {
      std::vector<int32_t> corners;
      std::string corner;
      while (words >> corner) {
        int32_t i = std::atoi(corner.c_str());
        corners.push_back(i < 0 ? mesh.vertices.count + i : i - 1);
      }
      addPolygon(mesh, corners);
    }
  }
  return mesh.faces.count > 0;
}

/// Positions and fan-triangulated faces of an ASCII or little-endian
/// binary PLY file whose vertex properties are scalars and whose faces are
/// one index list.
inline bool loadPly(const std::string &path, PreviewMesh &mesh) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool binary = false;
  int64_t vertexCount = 0, faceCount = 0;
  std::vector<std::pair<std::string, std::string>> vertexProps; // type, name
  std::string countType, indexType, element;
  while (std::getline(in, line) && line != "end_header") {
    std::istringstream w(line);
    std::string word;
    w >> word;
    if (word == "format") {
      w >> word;
      binary = word == "binary_little_endian";
    } else if (word == "element") {
      int64_t n = 0;
      w >> element >> n;
      (element == "vertex" ? vertexCount : faceCount) = n;
    } else if (word == "property" && element == "vertex") {
      std::string type, name;
      w >> type >> name;
      vertexProps.emplace_back(type, name);
    } else if (word == "property" && element == "face") {
      w >> word >> countType >> indexType;
    }
  }
  auto sizeOf = [](const std::string &t) -> int {
    if (t == "char" || t == "uchar" || t == "int8" || t == "uint8")
      return 1;
    if (t == "short" || t == "ushort" || t == "int16" || t == "uint16")
      return 2;
    if (t == "double" || t == "float64")
      return 8;
    return 4;
  };
  auto readBinary = [&](const std::string &t) -> double {
    unsigned char b[8] = {};
    in.read(reinterpret_cast<char *>(b), sizeOf(t));
    uint64_t u = 0;
    for (int i = sizeOf(t) - 1; i >= 0; --i)
      u = (u << 8) | b[i];
    if (t == "float" || t == "float32") {
      float f;
      const uint32_t u32 = static_cast<uint32_t>(u);
      std::memcpy(&f, &u32, 4);
      return f;
    }
    if (t == "double" || t == "float64") {
      double d;
      std::memcpy(&d, &u, 8);
      return d;
    }
    return static_cast<double>(u);
  };
  auto read = [&](const std::string &t) -> double {
    if (binary)
      return readBinary(t);
    double v = 0;
    in >> v;
    return v;
  };
  for (int64_t i = 0; i < vertexCount && in; ++i) {
    float c[3] = {0, 0, 0};
    for (const auto &[type, name] : vertexProps) {
      const double v = read(type);
      if (name == "x" || name == "y" || name == "z")
        c[name[0] - 'x'] = static_cast<float>(v);
    }
    mesh.addVertex(Vector{c[0], c[1], c[2]});
  }
  for (int64_t i = 0; i < faceCount && in; ++i) {
    const int n = static_cast<int>(read(countType));
    std::vector<int32_t> corners;
    for (int k = 0; k < n; ++k)
      corners.push_back(static_cast<int32_t>(read(indexType)));
    addPolygon(mesh, corners);
  }
  return static_cast<bool>(in) && mesh.faces.count > 0;
}

/// Every face and channel index of the mesh names an existing entry and
/// every coordinate is a number.
inline void expectValid(const PreviewMesh &mesh) {
  EXPECT_TRUE(mesh.isValid());
  for (const Vector &p : mesh.vertices)
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

inline float extentOf(const Bounds &b) {
  return std::fmax(b.v[3] - b.v[0], std::fmax(b.v[4] - b.v[1], b.v[5] - b.v[2]));
}

/// The result's bounds lie inside the input's (up to the rounding of the
/// unit-box round trip) and no side moved inward by more than `inward`.
inline void expectBoundsKept(const Bounds &before, const Bounds &after, float inward) {
  const float slack = 1e-5f * extentOf(before);
  for (int a = 0; a < 3; ++a) {
    EXPECT_GE(after.v[a], before.v[a] - slack) << "axis " << a;
    EXPECT_LE(after.v[a + 3], before.v[a + 3] + slack) << "axis " << a;
    EXPECT_LE(after.v[a] - before.v[a], inward + slack) << "axis " << a;
    EXPECT_LE(before.v[a + 3] - after.v[a + 3], inward + slack) << "axis " << a;
  }
}

} // namespace ZnUtils::Testing
