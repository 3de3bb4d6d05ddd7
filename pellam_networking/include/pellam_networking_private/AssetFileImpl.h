#pragma once
// AssetFileImpl: the object every maker of asset files creates, with the
// state that only the library reads. See pellam_asset_file.h for the
// contract.

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "pellam_asset_file.h"
#include "pellam_buffer.h"
#include "pellam_networking_private/BlockBits.h"
#include "pellam_networking_private/PassThroughCache.h"
#include "platform/FolderWalk.h"
#include "platform/Platform.h"

namespace Pellam::Networking {

/// Normalises a block size (below 8 → 8, else rounded up to a multiple of
/// 8, never past 0xFFFFFFF8) in place.
uint32_t normaliseBlockSize(uint32_t &blockSize);

/// Largest ephemeral file received into memory; a larger announced size is
/// refused before anything is reserved.
constexpr uint64_t kMaxInMemoryEphemeralBytes = 512ull << 20;

struct AssetFileImpl : AssetFile {
  AssetFileImpl(AssetFilePool *owner, void *tag);
  ~AssetFileImpl() override;

  void *poolTag = nullptr;
  /// The file lock (re-entrant); null until enableThreadSafety.
  std::unique_ptr<Platform::CriticalSection> lock;
  /// Block reads and writes of a file on disk run outside the file lock
  /// (positional, so they overlap), holding this gate shared; they take it
  /// under the file lock and leave the lock before the I/O.
  std::shared_mutex ioGate;
  /// Counts the times the descriptor was closed or replaced, so a block
  /// write that ran outside the lock knows whether the file is still the
  /// one it wrote to.
  uint32_t descriptorGeneration = 0;
  /// The system's error number of the last block write to disk that failed
  /// (0 when none failed), for the receiver's report (a full disk).
  std::atomic<int> lastWriteErrno{0};
  uint64_t position = 0;
  ZnUtils::CharString basePath, specificPath, absolutePath, inProgressPath;
  BlockBits present;
  std::unique_ptr<BlockBits> delivered;
  int32_t missingBlocks = -1;
  uint32_t blockSize = 0;
  uint32_t lastBlockSize = 0;
  Buffer contents;
  int32_t spillThresholdKiB = -2;
  /// The record pages of this receive, charged to the sessions whose
  /// blocks took them, until the receive ends.
  std::vector<std::pair<std::shared_ptr<BlockRecordAccount>, uint64_t>> recordCharges;
  /// Set by enablePassThroughCaching until the file closes.
  std::unique_ptr<PassThroughCache> passThrough;
  /// A file named from the wire is made, renamed, stamped and removed
  /// relative to the folder its name leads to, opened one component at a
  /// time from basePath without following links and held from writeNew
  /// until the receive ends: a folder swapped for a link meanwhile cannot
  /// move the file out of basePath. leafName is the name's last component.
  Platform::FolderFd folder;
  std::string leafName;

  /// A name below basePath from the wire (not a simple path, whose sending
  /// name is only a name, and not ephemeral).
  bool namedBelowFolder() const {
    return !specificPath.empty() && !(state & AF_Ephemeral) && absolutePath != basePath;
  }
  /// Opens folder and leafName for absolutePath; the error names the file
  /// (creating: as its create would).
  bool openNamedFolder(Err &err, bool creating);
  std::string inProgressLeaf() const { return leafName + kInProgressSuffix; }
  /// The in-progress file takes the final name.
  bool moveInProgressToFinal();
  /// Removes the file under its in-progress or its final name.
  void removeByName(bool inProgress);
  /// stat.modTime onto the file under its final name.
  bool stampModTime();
  /// Opens the file under its final name (flocked as FileHandleRAII does).
  bool openFinal(Err &err, bool readOnly);

  bool isOpen() const { return (state & (AF_Reading | AF_Receiving)) != 0; }
  bool inMemory() const { return (memoryFlags & 1u) != 0; }
  uint64_t blockOffset(uint32_t index) const { return static_cast<uint64_t>(index) * blockSize; }
  uint32_t blockLength(uint32_t index) const { return index + 1 == blockCount ? lastBlockSize : blockSize; }

  /// Normalises blockSize and lays out stat.size. False when the size is
  /// unknown or its block count does not fit 32 bits.
  bool setLayout(uint32_t &requestedBlockSize);
  /// openExisting and option 8: the layout of a complete file for reading.
  bool setLayoutForReading(uint32_t &requestedBlockSize, bool readOnly);
  /// Present record sized to blockCount, all clear; missingBlocks = blockCount.
  bool prepareReceiving();
  /// Composes absolutePath again when a close forgot it.
  bool ensureAbsolutePath();
  bool seekToBlock(uint32_t index);
  /// writeBlock of a file received on disk: the bytes go to disk outside
  /// the lock, so other blocks of the file can be written and read
  /// meanwhile. Called and returns with the file lock held.
  int32_t writeReceivedBlock(uint32_t index, const void *data, uint32_t length);
  /// The present record and completion after block index was stored.
  int32_t noteBlockStored(uint32_t index, bool inPlace);
  /// Pass-through caching after block index was written or read (under
  /// the file lock): the run it completed goes to disk or leaves the cache,
  /// outside the lock.
  void passBlockThrough(uint32_t index, bool written);
  /// The last block arrived: rename into place, keep the time, reopen.
  int32_t finalise();
  /// An empty file being received arrived whole (it has no block whose
  /// write would finalise it): what the last block does for other files.
  /// kBlockWrongState when the file is not an empty one being received.
  int32_t completeEmptyReceive();
  /// Before block index of a receive is written: charges account with the
  /// record memory its bit would take (present, and delivered when it is
  /// tracked), unless that passes limit or the limit of the account it
  /// lies within (nothing charged then; which one is returned).
  BlockRecordAccount::ChargeResult chargeRecordPages(uint32_t index, const std::shared_ptr<BlockRecordAccount> &account,
                                                     uint64_t limit);
  /// The receive ended: every account gets its share back.
  void releaseRecordCharges();
  /// A receive the message layer refused: the close deletes what arrived,
  /// even when no block is missing (an empty file), instead of giving it
  /// its final name.
  void abandonReceive();
  /// Writing contents (true) or preparing to receive (false) into a spill
  /// file when the spill rule says so. Err set on failure.
  pmbool spillIfLarge(Err &err, bool writeContents);

  /// Under the file lock, before the descriptor is closed or replaced:
  /// waits for the block I/O in flight (no new one starts while the lock
  /// is held).
  void waitForBlockIo() {
    ioGate.lock();
    ioGate.unlock();
    ++descriptorGeneration;
  }

  void lockFile() {
    if (lock) lock->enter();
  }
  void unlockFile() {
    if (lock) lock->leave();
  }
};

/// Holds the file lock of an implementation for a scope.
class AssetFileLock {
public:
  explicit AssetFileLock(AssetFileImpl &file) : file_(file) { file_.lockFile(); }
  ~AssetFileLock() { file_.unlockFile(); }
  AssetFileLock(const AssetFileLock &) = delete;
  AssetFileLock &operator=(const AssetFileLock &) = delete;

private:
  AssetFileImpl &file_;
};

inline AssetFileImpl &impl(AssetFile &f) { return static_cast<AssetFileImpl &>(f); }
inline const AssetFileImpl &impl(const AssetFile &f) { return static_cast<const AssetFileImpl &>(f); }

/// The library's own access to private members of AssetFile.
struct AssetFileAccess {
  static void addRef(AssetFile &f, int32_t delta) { f.addRefCount(delta); }
};

} // namespace Pellam::Networking
