#pragma once
// AssetFilePool: one shared AssetFile per path, ephemeral files (contents
// in memory or in a spill file, alive while referenced) and the spill
// buffers that become their contents; ServiceProcessUniqueID, the prefix of
// ephemeral names.
//
// Ephemeral names: ":%u-%u-%u-%u-" of the pool's service id followed by a
// 16-digit upper-case hexadecimal counter. The data file of such a name is
// "<name without its first two characters>.tmp" in the storage folder: the
// folder set with setEphemeralStorageDirectory or, when none is set, a
// private folder (mode 0700) the pool makes under the temporary folder and
// removes again. Spill files have mode 0600, are deleted when closed and,
// should a process end with some still open, at exit.
//
// Lifetime: the pool does not hold references to its files; a file leaves
// the pool's indexes when its last reference goes. The pool must outlive
// every file it made. Locks: the pool lock is taken before a file's lock.

#include <cstdint>

#include "pellam_asset_file.h"
#include "pellam_buffer.h"
#include "pellam_err.h"
#include "znutils/core/Table.h"

namespace Pellam::Networking {

struct AssetFilePoolImpl;
struct SpillBufferImpl;

struct PELLAM_API ServiceProcessUniqueID {
  uint32_t machinePart = 0;
  uint32_t servicePart = 0;
  uint32_t poolPart = 0;
  uint32_t processPart = 0;
  /// Machine address, a per-process random part with serviceValue, the
  /// pool's address bits and the process id.
  void generate(uint64_t address, int32_t serviceValue);
};

/// Bytes gathered in memory that move to a spill file once they reach the
/// threshold (spillThresholdKiB: 0 never, T > 0 at T KiB, negative at once).
/// One thread fills a SpillBuffer.
class PELLAM_API SpillBuffer {
public:
  SpillBuffer() = default;
  SpillBuffer(const SpillBuffer &) = delete;
  SpillBuffer &operator=(const SpillBuffer &) = delete;
  ~SpillBuffer() { freeBuffer(); }

  pmbool append(const void *data, uint64_t n);
  /// Moves the buffer's bytes in (it is left empty, also after a failure).
  pmbool appendBuf(Buffer &buffer);
  /// 0xFFFFFFFFFFFFFFFF when a spill file's size cannot be read.
  uint64_t getLength() const;
  /// True while the bytes are in a spill file.
  bool isSpilled() const;
  /// Closes (and deletes) the spill file and frees everything.
  void freeBuffer();

private:
  friend class AssetFilePool;
  friend struct AssetFilePoolImpl;
  SpillBufferImpl *impl_ = nullptr;
};

class PELLAM_API AssetFilePool {
public:
  using RefTable = ZnUtils::Table<AssetFile::Ref, 100>;

  AssetFilePool();
  ~AssetFilePool();
  AssetFilePool(const AssetFilePool &) = delete;
  AssetFilePool &operator=(const AssetFilePool &) = delete;

  /// Makes every operation take the pool lock and every new file's lock
  /// enabled. Call before the pool is shared.
  void enableThreadSafety();
  /// -815 empty, -814 already set, -813 cannot be created (with the cause).
  pmbool setEphemeralStorageDirectory(Err &err, const char *directory);
  void enableEphemeralAndSpillBufferSupport(int32_t serviceValue);

  /// The one file of basePath + specificPath (empty Ref when the paths are
  /// unusable or leave the folder); the tag of a file found stays its own.
  AssetFile::Ref newAssetFile(const ZnUtils::CharString &basePath, const ZnUtils::CharString &specificPath,
                              void *tag);
  /// A complete ephemeral file holding the buffer's bytes (the buffer is
  /// left empty); spilled at once when the threshold says so.
  AssetFile::Ref newEphemeralAssetFile(Err &err, uint32_t &blockSize, Buffer &buffer, int32_t spillThresholdKiB,
                                       void *tag) {
    return newEphemeralAssetFileEx(err, blockSize, &buffer, nullptr, spillThresholdKiB, tag);
  }
  /// A complete ephemeral file taking over the spill buffer (left empty).
  AssetFile::Ref newEphemeralAssetFile(Err &err, uint32_t &blockSize, SpillBuffer &spill, void *tag) {
    return newEphemeralAssetFileEx(err, blockSize, nullptr, &spill, 0, tag);
  }
  /// The receiving side of an ephemeral file: the file of that name, or a
  /// new one of that size waiting for its blocks. existed (when given) says
  /// which.
  AssetFile::Ref openEphemeralAssetFile(Err &err, uint32_t &blockSize, uint64_t size, const char *name,
                                        int32_t spillThresholdKiB, pmbool *existed, void *tag);
  /// Names the spill buffer and places its spill file (-805 without
  /// ephemeral support).
  pmbool initializeSpillBuffer(Err &err, SpillBuffer &spill, int32_t spillThresholdKiB);
  /// New references to the live files with that tag (every file for null),
  /// regular ones first.
  void listOwnedObjects(void *tag, RefTable &out);
  static void *getPoolTag(const AssetFile::Ref &file);

  /// The implementation, for the library's own code.
  AssetFilePoolImpl *internalImpl() const { return impl_; }

private:
  AssetFile::Ref newEphemeralAssetFileEx(Err &err, uint32_t &blockSize, Buffer *buffer, SpillBuffer *spill,
                                         int32_t spillThresholdKiB, void *tag);
  AssetFilePoolImpl *impl_;
};

} // namespace Pellam::Networking
