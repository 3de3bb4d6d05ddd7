#pragma once
// AssetFilePoolImpl and SpillBufferImpl: the state behind AssetFilePool and
// SpillBuffer, and the process-wide list of spill files still on disk,
// which an exit handler deletes.

#include <cstdint>

#include "pellam_asset_pool.h"
#include "pellam_networking_private/OpenHashIndex.h"
#include "platform/Platform.h"

namespace Pellam::Networking {

struct AssetFileImpl;

struct SpillBufferImpl {
  Buffer memory;
  ZnUtils::CharString folder, name;
  int32_t spillThresholdKiB = -1;
  FileHandleRAII spillFile;
  ZnUtils::CharString spillPath; ///< composed path of an open spill file

  ~SpillBufferImpl();
  /// Creates the spill file (0600, not shared) and moves the bytes in memory there.
  bool spill();
  bool isSpilled() const { return spillFile.isOpen(); }
};

struct AssetFilePoolImpl {
  AssetFilePoolImpl();
  ~AssetFilePoolImpl();

  AssetFilePool *owner = nullptr; ///< the public object files point back to
  bool threadSafe = false;
  Platform::CriticalSection poolLock;
  OpenHashIndex regularIndex{10, 0.8f, 0.25f};
  OpenHashIndex ephemeralIndex{10, 0.8f, 0.25f};
  uint64_t ephemeralCounter = 1;
  ZnUtils::CharString ephemeralDirectory;
  bool directoryCreated = false;
  /// The pool's own folder for ephemeral data when no directory was set.
  ZnUtils::CharString privateDirectory;
  ServiceProcessUniqueID serviceId;
  bool ephemeralEnabled = false;

  static AssetFilePoolImpl *of(AssetFilePool &pool) { return pool.internalImpl(); }

  void lockPool() {
    if (threadSafe) poolLock.enter();
  }
  void unlockPool() {
    if (threadSafe) poolLock.leave();
  }
  /// Under the pool lock: the next ephemeral name.
  ZnUtils::CharString newEphemeralName();
  /// Under the pool lock: the folder of ephemeral data (the private one is
  /// made on first use). Empty when it cannot be made.
  ZnUtils::CharString storageFolder();
  /// A new file of this pool, its lock enabled when the pool is thread-safe.
  AssetFileImpl *makeFile(void *tag);
  /// Removes a dying file from its index (pool lock held).
  void forget(AssetFile &file);

  /// Spill files on disk, deleted at exit if still there.
  static void rememberSpillFile(const char *path);
  static void forgetSpillFile(const char *path);
  static void rememberFolder(const char *path);
  static void forgetFolder(const char *path);
};

} // namespace Pellam::Networking
