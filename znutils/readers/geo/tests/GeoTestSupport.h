#pragma once
// Helpers of the geometry reader tests: temporary fixture files, a probe
// that exposes the in-memory model, and the default init arguments.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/testing/TempDir.h"

namespace ZnUtils::GeoTest {

/// A file in a private temporary folder, removed when the fixture ends.
class TempFile {
public:
  explicit TempFile(const std::string &bytes, const char *suffix = ".geo")
      : path(dir_.write(std::string("input") + suffix, bytes)) {}

private:
  ZnTest::TempDir dir_{"zn_geo_test"};

public:
  const std::string path;
};

/// Exposes the model of a reader type R.
template <class R>
struct Probe : R {
  using R::R;
  using R::colorSets;
  using R::colorFaces;
  using R::faces;
  using R::hasMaterialIds;
  using R::mapChannels;
  using R::mapFaces;
  using R::materialIds;
  using R::normalFaces;
  using R::normals;
  using R::particles;
  using R::shaderNames;
  using R::velocities;
  using R::vertices;

  ErrorCode load(const std::string &path, int materialIdsMode = 0, int flipFlags = 0, float fps = 24.0f) {
    return this->init(path.c_str(), 1.0f, 0, -1.0f, flipFlags, 1, fps, 9973, 0, materialIdsMode, 0.0f, 0, 1.0f,
                      20000, 0);
  }
  /// The same over bytes in memory.
  ErrorCode loadBytes(const std::string &bytes, int materialIdsMode = 0, int flipFlags = 0) {
    PMemoryStream source(bytes.data(), bytes.size());
    return this->init(source, 1.0f, 0, -1.0f, flipFlags, 1, 24.0f, 9973, 0, materialIdsMode, 0.0f, 0, 1.0f,
                      20000, 0);
  }
};

inline std::string text(const ErrorCode &e) {
  const CharString t = e.getText();
  return t.ptr() ? t.ptr() : "";
}

template <class T>
std::vector<std::vector<float>> vecs(const std::vector<T> &v) {
  std::vector<std::vector<float>> out;
  for (const T &x : v)
    out.push_back({x.x, x.y, x.z});
  return out;
}

template <class T>
std::vector<std::vector<int>> tris(const std::vector<T> &v) {
  std::vector<std::vector<int>> out;
  for (const T &x : v)
    out.push_back({x[0], x[1], x[2]});
  return out;
}

template <class S>
std::vector<std::string> shaderList(const std::vector<S> &v) {
  std::vector<std::string> out;
  for (const S &s : v)
    out.push_back(std::to_string(s.id) + ":" + s.name);
  return out;
}

} // namespace ZnUtils::GeoTest
