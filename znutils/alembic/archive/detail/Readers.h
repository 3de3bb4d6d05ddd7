#pragma once
// The reader behind the public classes: an archive (root group, time
// samplings, indexed metadata), objects (child headers, lazily opened
// children), compound properties (property headers) and scalar/array
// properties (sample slots and their decoding). Everything throws
// Exception on malformed input; the public wrappers apply the policy.
//
// Layers: an archive may have layers (further files) over it. Objects and
// compounds are then merged by name across the layers in order: a later
// layer adds children and properties, its metadata keys override earlier
// ones, its scalar and array properties replace earlier ones, and the
// metadata "replace=1" (drop what earlier layers had) and "prune=1" (remove
// the object or property) apply. With one layer nothing is merged.
//
// Lifetime: a child keeps its parent (and the archive) alive through
// shared pointers; parents cache their children only weakly. The readers
// are immutable after construction apart from those caches, which a mutex
// guards, so one archive may be read from several threads.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "znutils/alembic/archive/ArraySample.h"
#include "znutils/alembic/archive/ObjectHeader.h"
#include "znutils/alembic/archive/PropertyHeader.h"
#include "znutils/alembic/archive/detail/BufferPool.h"
#include "znutils/alembic/archive/detail/OgawaFile.h"

namespace ZnAbc::detail {

/// Nesting limits: deeper files are rejected instead of exhausting the stack
/// of recursive callers.
constexpr int kMaxObjectDepth = 2048;
constexpr int kMaxCompoundDepth = 256;

class ObjectReader;
class CompoundReader;
class PropertyReader;
class ArchiveReader;

/// One layer's group of an object or compound.
struct LayerGroup {
  std::shared_ptr<ArchiveReader> layer;
  OgawaGroup group;
};

/// Where a merged child or property is stored: (index into the owner's
/// layer groups, index of the entry in that group's headers).
using Placement = std::vector<std::pair<size_t, size_t>>;

/// Metadata of a merged object or compound: later keys override, keys the
/// later metadata lacks stay.
MetaData mergeMetaData(const MetaData &base, const MetaData &over);

struct PropertyRecord {
  PropertyHeader header;
  uint32_t numSamples = 0;
  uint32_t firstChanged = 0;
  uint32_t lastChanged = 0;
  bool scalarLike = false;
};

class ArchiveReader : public std::enable_shared_from_this<ArchiveReader> {
public:
  /// Opens and checks the archive level (root group, versions, time
  /// samplings, indexed metadata, top object group).
  static std::shared_ptr<ArchiveReader> open(std::shared_ptr<ByteSource> source);

  const OgawaFile &file() const { return file_; }
  int32_t libraryVersion() const { return libraryVersion_; }
  const MetaData &metaData() const { return metaData_; }
  size_t numTimeSamplings() const { return timeSamplings_.size(); }
  TimeSamplingPtr timeSampling(size_t i) const;
  index_t maxNumSamples(size_t i) const;
  /// Entry of the indexed metadata table (0 = empty); throws when absent.
  const MetaData &indexedMetaData(size_t i) const;
  std::shared_ptr<ObjectReader> top();
  /// Adds a layer over this archive (layers added later take precedence).
  void addLayer(std::shared_ptr<ArchiveReader> layer) { layers_.push_back(std::move(layer)); }
  size_t numLayers() const { return 1 + layers_.size(); }
  /// True when this file or a layer lost bytes lent in place (see ByteSource).
  bool lostBytes() const;
  /// Recycles the large buffers of released samples (the process's pool).
  BufferPool &bufferPool() const { return *bufferPool_; }

private:
  explicit ArchiveReader(std::shared_ptr<ByteSource> source)
      : file_(std::move(source)), bufferPool_(BufferPool::shared()) {}

  OgawaFile file_;
  int32_t libraryVersion_ = 0;
  MetaData metaData_;
  std::vector<TimeSamplingPtr> timeSamplings_;
  std::vector<index_t> maxSamples_;
  std::vector<MetaData> indexedMetaData_;
  OgawaGroup topGroup_;
  std::vector<std::shared_ptr<ArchiveReader>> layers_;
  std::shared_ptr<BufferPool> bufferPool_;
  std::mutex mutex_;
  std::weak_ptr<ObjectReader> top_;
};

class ObjectReader : public std::enable_shared_from_this<ObjectReader> {
public:
  ObjectReader(std::shared_ptr<ArchiveReader> archive, std::shared_ptr<ObjectReader> parent,
               std::vector<LayerGroup> groups, ObjectHeader header, int depth);

  const ObjectHeader &header() const { return header_; }
  const std::shared_ptr<ArchiveReader> &archive() const { return archive_; }
  const std::shared_ptr<ObjectReader> &parent() const { return parent_; }
  size_t numChildren() const { return children_.size(); }
  const ObjectHeader &childHeader(size_t i) const;
  /// Null when there is no child of that name.
  const ObjectHeader *childHeader(const std::string &name) const;
  std::shared_ptr<ObjectReader> child(size_t i);
  std::shared_ptr<ObjectReader> child(const std::string &name);
  /// The top compound; throws when the object has none.
  std::shared_ptr<CompoundReader> properties();
  /// False when the file has none, or for an object merged from several layers.
  bool propertiesHash(Digest &out) const;
  bool childrenHash(Digest &out) const;

private:
  void readLayer(size_t k);
  bool onPath(const LayerGroup &g) const;

  std::shared_ptr<ArchiveReader> archive_;
  std::shared_ptr<ObjectReader> parent_;
  std::vector<LayerGroup> groups_;
  ObjectHeader header_;
  int depth_;
  std::vector<ObjectHeader> children_;
  std::vector<Placement> placements_;
  std::map<std::string, size_t> byName_;
  bool hasHashes_ = false;
  Digest propertiesHash_, childrenHash_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<ObjectReader>> childCache_;
  std::weak_ptr<CompoundReader> properties_;
};

class CompoundReader : public std::enable_shared_from_this<CompoundReader> {
public:
  CompoundReader(std::shared_ptr<ArchiveReader> archive, std::shared_ptr<ObjectReader> object,
                 std::shared_ptr<CompoundReader> parent, std::vector<LayerGroup> groups, PropertyHeader header,
                 int depth);

  const PropertyHeader &header() const { return header_; }
  const std::shared_ptr<ArchiveReader> &archive() const { return archive_; }
  const std::shared_ptr<ObjectReader> &object() const { return object_; }
  const std::shared_ptr<CompoundReader> &parent() const { return parent_; }
  size_t numProperties() const { return records_.size(); }
  const PropertyRecord &record(size_t i) const;
  /// Null when there is no property of that name.
  const PropertyRecord *record(const std::string &name) const;
  std::shared_ptr<CompoundReader> compound(const std::string &name);
  std::shared_ptr<PropertyReader> simple(const std::string &name);

private:
  void readLayer(size_t k);
  size_t indexOf(const std::string &name) const;
  bool onPath(const LayerGroup &g) const;

  std::shared_ptr<ArchiveReader> archive_;
  std::shared_ptr<ObjectReader> object_;
  std::shared_ptr<CompoundReader> parent_;
  std::vector<LayerGroup> groups_;
  PropertyHeader header_;
  int depth_;
  std::vector<PropertyRecord> records_;
  std::vector<Placement> placements_;
  std::map<std::string, size_t> byName_;
};

class PropertyReader {
public:
  PropertyReader(std::shared_ptr<CompoundReader> parent, std::shared_ptr<ArchiveReader> layer, OgawaGroup group,
                 const PropertyRecord &record);

  const PropertyRecord &record() const { return record_; }
  const PropertyHeader &header() const { return record_.header; }
  const std::shared_ptr<CompoundReader> &parent() const { return parent_; }
  /// Decoded sample i (0 <= i < numSamples).
  ArraySamplePtr sample(index_t i) const;
  /// Dimensions of sample i without reading its values.
  Dimensions dimensions(index_t i) const;
  Digest key(index_t i) const;

private:
  size_t slot(index_t i) const;
  ArraySamplePtr decodeScalar(const OgawaData &data) const;
  ArraySamplePtr decodeArray(const OgawaData &data, const OgawaData &dims) const;
  /// The sample over its bytes in the mapped file, or null when they are
  /// to be copied.
  ArraySamplePtr valuesInPlace(const OgawaData &data, const Dimensions &dims) const;
  Dimensions storedDimensions(const OgawaData &data, const OgawaData &dims) const;

  std::shared_ptr<CompoundReader> parent_;
  std::shared_ptr<ArchiveReader> layer_;  // the file the property is stored in
  OgawaGroup group_;
  const PropertyRecord &record_;  // owned by parent_
};

}  // namespace ZnAbc::detail
