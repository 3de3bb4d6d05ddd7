#pragma once
// AssetFile: a file that travels between the two ends of a message pump as
// fixed-size blocks. The receiving end writes blocks in any order under the
// in-progress name "<final>.in-progress.tmp"; the block that completes the
// file renames it to its final name (keeping the sender's modification time
// to the second), replacing an earlier file of that name in one step, and
// reopens it read-only. Nothing incomplete ever carries the final name: a
// receive that is closed or released before its last block deletes only the
// in-progress file, and an earlier complete file stays as it was.
//
// Block layout: the block size is normalised to a multiple of 8 of at least
// 8 (rounded up; written back to the caller), blockCount = ceil(size /
// blockSize) and the last block holds the rest (a full block when the size
// is a multiple). An empty file has no blocks.
//
// Names: specificPath, the part both ends share, comes from the wire on the
// receiving side. It must stay inside basePath: no "..", no absolute path
// or drive, no NUL, and no link inside the folder that leads out of it.
//
// Sharing: objects are reference counted through AssetFile::Ref; the last
// release closes the file and destroys the object. Block and state
// operations are serialised by the file lock once enableThreadSafety has
// been called (a thread-safe pool does it for every file it makes); paths
// are set by the maker before the file is shared.

#include <atomic>
#include <cstdint>

#include "pellam_err.h"
#include "pellam_file_handle.h"
#include "znutils/core/CharString.h"

namespace Pellam::Networking {

class AssetFilePool;

/// State flags of AssetFile::state.
enum AssetFileFlags : uint8_t {
  AF_Reading = 0x01,        ///< open for reading (and, without AF_ReadOnly, writing in place)
  AF_Receiving = 0x02,      ///< blocks are being received
  AF_ReadOnly = 0x04,       ///< no block may be written
  AF_PositionKnown = 0x08,  ///< the implementation's position is the descriptor's offset
  AF_Failed = 0x10,         ///< a block write or spill failed
  AF_InProgressName = 0x20, ///< the data is under the in-progress name
  AF_Complete = 0x40,       ///< all data present and unchanging
  AF_Ephemeral = 0x80,      ///< contents in memory or a spill file
};

/// Results of writeBlock and readBlock (readBlock returns the length on success).
enum AssetBlockResult : int32_t {
  kBlockCompletedFile = 2,
  kBlockStored = 1,
  kBlockNotArrived = -1,
  kBlockWrongState = -2,
  kBlockBadArgument = -3,
  kBlockIoFailed = -4,
  kBlockFinalizeFailed = -5,
};

struct PELLAM_API AssetFile {
  /// Counted handle: copying adds a reference, destruction or reset drops it.
  class PELLAM_API Ref {
  public:
    Ref() noexcept = default;
    /// Takes over the reference the caller holds (no count change).
    static Ref adopt(AssetFile *file) noexcept {
      Ref r;
      r.file_ = file;
      return r;
    }
    Ref(const Ref &other) noexcept;
    Ref(Ref &&other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    Ref &operator=(const Ref &other) noexcept;
    Ref &operator=(Ref &&other) noexcept;
    ~Ref() { reset(); }
    void reset() noexcept;
    AssetFile *get() const noexcept { return file_; }
    AssetFile *operator->() const noexcept { return file_; }
    AssetFile &operator*() const noexcept { return *file_; }
    explicit operator bool() const noexcept { return file_ != nullptr; }

  private:
    AssetFile *file_ = nullptr;
  };

  enum WriteNewOption : uint32_t {
    Option_Truncate = 0,
    Option_CreateNew = 4,
    Option_OpenOrTruncateOnFileinfoMismatch = 8,
  };
  static constexpr const char *kInProgressSuffix = ".in-progress.tmp";

  uint8_t state = 0;
  uint8_t memoryFlags = 0; ///< bit 0: an ephemeral file's contents are in memory
  uint32_t blockCount = 0;
  std::atomic<int64_t> refCount{1};
  FileHandleRAII handle;
  FileStatInfo stat;
  AssetFilePool *pool = nullptr;

  virtual ~AssetFile();
  AssetFile(const AssetFile &) = delete;
  AssetFile &operator=(const AssetFile &) = delete;

  /// A new file without pool or tag.
  static Ref New();

  /// Both non-empty, specificPath shorter than 256 bytes and inside basePath
  /// (see above); false with nothing changed otherwise.
  pmbool setPath(const ZnUtils::CharString &basePath, const ZnUtils::CharString &specificPath);
  /// A local file that is only opened and read (never attached).
  pmbool setSimplePath(const ZnUtils::CharString &path);
  /// A local file set with setSimplePath, attached under name: the
  /// specific path it travels with (1 to 255 bytes without NUL; the
  /// receiver checks it). The local path is not changed.
  pmbool setSendingName(const ZnUtils::CharString &name);
  const char *getBasePath() const;
  const char *getSpecificPath() const;
  /// The in-progress path while receiving under it, else the final path.
  const char *getCurrentAbsolutePath() const;
  /// state read under the file lock (blocks may be written meanwhile).
  uint8_t currentState() const;
  /// 0xFFFFFFFF while the file is not open.
  uint32_t getBlockSize() const;
  uint32_t getLastBlockSize() const;

  /// Prepares to receive the file info describes (options above).
  pmbool writeNew(Err &err, uint32_t &blockSize, const FileStatInfo &info, uint32_t options);
  /// Stores one block; data holds the block's length. AssetBlockResult.
  int32_t writeBlock(uint32_t index, const void *data);
  /// Opens absolutePath for reading (mode % 4 == 1: read and write; bit 1:
  /// accept a file already open with the other access).
  pmbool openExisting(Err &err, uint32_t &blockSize, uint32_t mode);
  /// Copies one block to out: its length, or an AssetBlockResult.
  int32_t readBlock(uint32_t index, void *out);
  void close();

  /// Blocks present (or, with delivered, delivered) from block 0 on.
  uint32_t getNumPresentBlocksFromStart(pmbool delivered);
  pmbool allDataBlocksDelivered() const;
  void enableThreadSafety();
  /// For a file on disk that only passes through (received and read once
  /// soon after, as a relay forwards it): its blocks go to disk as they
  /// arrive from the start of the file and leave the page cache once they
  /// have been read, so that the file does not fill memory on its way. The
  /// file's contents do not change. Until the file is closed.
  void enablePassThroughCaching();
  int64_t debugGetCurrentRefCount() const { return refCount.load(std::memory_order_acquire); }

  // Called by the message layer: the delivery record of the blocks that
  // reached the application through completely received messages.
  void startDeliveryTracking();
  void markBlocksDelivered(uint32_t first, uint32_t count);

protected:
  AssetFile() = default;

private:
  friend class AssetFilePool;
  friend struct AssetFileAccess;
  void addRefCount(int32_t delta);
};

} // namespace Pellam::Networking
