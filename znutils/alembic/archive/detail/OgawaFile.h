#pragma once
// The Ogawa container: a 16-byte header ("Ogawa", frozen byte, version 1,
// root group offset), groups (a count and that many 64-bit child
// references) and data blocks (a 64-bit size and the payload). A reference
// with the top bit set is a data block, otherwise a group; 0 is the empty
// group and 0x8000000000000000 the empty data block. Every offset, count and
// size is checked against the file before it is used.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "znutils/alembic/archive/detail/ByteSource.h"

namespace ZnAbc::detail {

constexpr uint64_t kDataBit = 0x8000000000000000ull;

/// A data block: payload of `size` bytes starting at `payload` (0 = empty).
struct OgawaData {
  uint64_t payload = 0;
  uint64_t size = 0;
};

/// A group with its child references read.
struct OgawaGroup {
  uint64_t offset = 0;  ///< 0 for the empty group
  std::vector<uint64_t> refs;

  size_t size() const { return refs.size(); }
  bool isData(size_t i) const { return i < refs.size() && (refs[i] & kDataBit) != 0; }
  bool isGroup(size_t i) const { return i < refs.size() && (refs[i] & kDataBit) == 0; }
};

class OgawaFile {
public:
  /// Checks magic, version and the frozen byte; throws Exception.
  explicit OgawaFile(std::shared_ptr<ByteSource> source);

  uint64_t size() const { return source_->size(); }
  const std::string &name() const { return source_->name(); }
  const ByteSource &source() const { return *source_; }
  /// The source, for samples that keep its bytes in place.
  const std::shared_ptr<ByteSource> &sharedSource() const { return source_; }

  OgawaGroup root() const { return readGroup(rootOffset_); }
  /// Child i of g as a group; throws when it is missing or data, or refers
  /// to g itself.
  OgawaGroup childGroup(const OgawaGroup &g, size_t i, const char *what) const;
  /// Child i of g as a data block; throws when it is missing or a group.
  OgawaData childData(const OgawaGroup &g, size_t i, const char *what) const;
  /// Reads the whole payload (bounded by the checked size).
  std::vector<uint8_t> readAll(const OgawaData &d) const;
  void read(const OgawaData &d, uint64_t pos, void *dst, size_t n) const;
  /// Throws Exception when bytes lent in place were lost (the file was
  /// truncated while mapped).
  void checkIntact() const;

  /// True when the first bytes are an HDF5 signature (offset 0, 512, 1024, ...).
  static bool looksLikeHdf5(const ByteSource &source);
  /// True when the bytes start with the Ogawa magic.
  static bool hasOgawaMagic(const ByteSource &source);

private:
  OgawaGroup readGroup(uint64_t offset) const;
  OgawaData readData(uint64_t ref) const;

  std::shared_ptr<ByteSource> source_;
  uint64_t rootOffset_ = 0;
};

}  // namespace ZnAbc::detail
