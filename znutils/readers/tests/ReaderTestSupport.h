#pragma once
// Small fixtures made in the tests: files in a private temporary folder and
// byte builders in either byte order.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshChannel.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ReaderTest {

class TempDir {
public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("zn_readers_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string write(const std::string &name, const std::string &bytes) const {
    const auto p = path_ / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
  static int &counter() {
    static int c = 0;
    return c;
  }
  std::filesystem::path path_;
};

/// Appends fixed-width values in little- or big-endian order.
class Bytes {
public:
  explicit Bytes(bool bigEndian = false) : big_(bigEndian) {}
  template <class T> Bytes &put(T value) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    if (big_)
      for (size_t k = 0; k < sizeof(T) / 2; ++k)
        std::swap(b[k], b[sizeof(T) - 1 - k]);
    data.append(reinterpret_cast<const char *>(b), sizeof(T));
    return *this;
  }
  Bytes &raw(const std::string &s) {
    data += s;
    return *this;
  }
  std::string data;

private:
  bool big_;
};

inline std::string errorText(const ZnUtils::ErrorCode &e) { return e.getText().c_str(); }

/// The message of the newest record.
inline std::string message(const ZnUtils::ErrorCode &e) { return e.head() ? e.head()->message : ""; }

template <class T> std::vector<T> channelValues(const ZnUtils::MeshVoxel *voxel, uint16_t id) {
  const ZnUtils::MeshChannel *c = voxel ? voxel->getChannel(id) : nullptr;
  if (!c || !c->data)
    return {};
  const T *p = c->as<T>();
  return std::vector<T>(p, p + c->dataSize() / sizeof(T));
}

inline std::string fixture(const char *name) {
  return std::string(ZN_SHARED_FIXTURES) + "/meshes/" + name;
}

} // namespace ReaderTest
