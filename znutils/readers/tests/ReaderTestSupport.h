#pragma once
// Helpers of the reader tests: error texts, channel values, shared fixture
// paths; folders and byte builders come from the test-support library.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshChannel.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/testing/ByteWriter.h"
#include "znutils/testing/MessageLog.h"
#include "znutils/testing/TempDir.h"

namespace ReaderTest {

using TempDir = ZnTest::TempDir;
using Bytes = ZnTest::ByteWriter;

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
  return std::string(ZN_TEST_FIXTURES) + "/meshes/" + name;
}

} // namespace ReaderTest
