#pragma once
// Test-only writer of Ogawa archives: builds small archives from a
// description (time samplings, objects, properties with their samples) for
// the cases the fixture archives lack, and lets tests damage them. Not a
// general writer: sample keys are the stored digests, object hashes a
// simple hash, metadata goes to the indexed
// table when short unless asked otherwise, groups are written after their
// children like the real writer does.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ZnAbcTest {

using Bytes = std::vector<uint8_t>;

template <class T> Bytes bytesOf(const std::vector<T> &values) {
  Bytes b(values.size() * sizeof(T));
  if (!b.empty()) std::memcpy(b.data(), values.data(), b.size());
  return b;
}
/// NUL-terminated strings back to back, as string samples store them.
Bytes stringBytes(const std::vector<std::string> &strings);

/// The Ogawa container alone.
class OgawaWriter {
public:
  static constexpr uint64_t kDataBit = 0x8000000000000000ull;

  OgawaWriter();
  /// Appends a data block; the empty block is the reference kDataBit.
  uint64_t data(const Bytes &payload);
  /// Appends a group; the empty group is the reference 0.
  uint64_t group(const std::vector<uint64_t> &children);
  /// Appends a group even when it has no children (writers never do).
  uint64_t rawGroup(const std::vector<uint64_t> &children);
  /// Header with the root offset; frozen byte 0xFF unless told otherwise.
  Bytes finish(uint64_t rootRef, bool frozen = true);
  size_t size() const { return bytes_.size(); }
  Bytes &bytes() { return bytes_; }

private:
  Bytes bytes_;
};

enum Kind : uint8_t { kCompound = 0, kScalar = 1, kArray = 2 };

struct PropSpec {
  std::string name;
  Kind kind = kScalar;
  uint8_t pod = 0;
  uint8_t extent = 1;
  std::string metadata;  // serialized
  uint32_t timeSampling = 0;
  std::vector<Bytes> samples;                      // value bytes, one entry per sample
  std::vector<std::vector<uint64_t>> dims;         // per sample; empty = none stored (strings: count)
  std::vector<PropSpec> children;                  // compounds
  // Damage and encoding knobs for tests.
  int forcePod = -1, forceExtent = -1, forceSizeHint = -1, forceMetadataIndex = -1;
  int64_t forceNumSamples = -1;
  bool inlineMetadata = false;
};

struct ObjectSpec {
  std::string name;
  std::string metadata;
  std::vector<PropSpec> props;
  std::vector<ObjectSpec> children;
  int forceMetadataIndex = -1;
};

struct TimeSamplingSpec {
  uint32_t maxSamples = 1;
  double timePerCycle = 1.0;
  std::vector<double> times{0.0};
};

struct ArchivePlan {
  std::vector<TimeSamplingSpec> timeSamplings{TimeSamplingSpec()};
  std::string metadata = "_ai_Application=test";
  ObjectSpec top;
  int32_t formatVersion = 0;
  int32_t libraryVersion = 10709;
};

Bytes writeArchive(const ArchivePlan &plan);

// Builders.
PropSpec scalarProp(const std::string &name, uint8_t pod, uint8_t extent, std::vector<Bytes> samples,
                    const std::string &md = "", uint32_t ts = 0);
PropSpec arrayProp(const std::string &name, uint8_t pod, uint8_t extent, std::vector<Bytes> samples,
                   const std::string &md = "", uint32_t ts = 0);
PropSpec stringArrayProp(const std::string &name, std::vector<std::vector<std::string>> samples,
                         const std::string &md = "", uint32_t ts = 0);
PropSpec compoundProp(const std::string &name, std::vector<PropSpec> children, const std::string &md = "");
/// Box3d scalar ".selfBnds" with one sample.
PropSpec selfBounds(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);

/// A polygon mesh object: P, .faceCounts, .faceIndices (one sample each
/// unless several P samples are given), .selfBnds, plus extra .geom props.
ObjectSpec polyMeshObject(const std::string &name, std::vector<std::vector<float>> positions,
                          std::vector<int32_t> counts, std::vector<int32_t> indices,
                          std::vector<PropSpec> extra = {}, uint32_t ts = 0);
/// A transform object with the given op bytes and channel values per sample.
ObjectSpec xformObject(const std::string &name, std::vector<uint8_t> ops, std::vector<std::vector<double>> vals,
                       uint32_t ts = 0, std::vector<ObjectSpec> children = {});

/// Little-endian 64-bit patch at an offset.
void patchU64(Bytes &b, size_t offset, uint64_t value);
uint64_t readU64(const Bytes &b, size_t offset);

}  // namespace ZnAbcTest
