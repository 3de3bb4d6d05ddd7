// AssetFile: block layout, receiving under the in-progress name, completion,
// reading, closing, delivery records and reference counting.
#include "pellam_networking_private/AssetFileImpl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>

#include "pellam_networking_private/AssetPaths.h"
#include "pellam_networking_private/AssetPoolImpl.h"
#include "pellam_utils.h"
#include "znutils/core/Paths.h"

namespace {
constexpr const char *kPnSourceFile = "asset_file";
}

namespace Pellam::Networking {

// Rounds up to a multiple of 8, with 8 as the smallest, and writes the result back to the caller:
// 1001 becomes 1008. Above 0xFFFFFFF8 adding 7 would overflow 32 bits, so the value is cut to that
// largest multiple instead.
uint32_t normaliseBlockSize(uint32_t &blockSize) {
  if (blockSize < 8) {
    blockSize = 8;
  } else if (blockSize % 8 != 0) {
    blockSize = blockSize > 0xFFFFFFF8u ? 0xFFFFFFF8u : (blockSize + 7u) & ~7u;
  }
  return blockSize;
}

// --- AssetFile::Ref -------------------------------------------------------

AssetFile::Ref::Ref(const Ref &other) noexcept : file_(other.file_) {
  if (file_) file_->addRefCount(1);
}

AssetFile::Ref &AssetFile::Ref::operator=(const Ref &other) noexcept {
  if (other.file_) other.file_->addRefCount(1);
  reset();
  file_ = other.file_;
  return *this;
}

AssetFile::Ref &AssetFile::Ref::operator=(Ref &&other) noexcept {
  if (this != &other) {
    // The reference moves over without touching the count of the new file; only the file held
    // before loses one.
    reset();
    file_ = other.file_;
    other.file_ = nullptr;
  }
  return *this;
}

void AssetFile::Ref::reset() noexcept {
  AssetFile *f = file_;
  // The pointer is cleared before the count drops, because dropping the last reference deletes the
  // file.
  file_ = nullptr;
  if (f) f->addRefCount(-1);
}

// --- construction and reference counting ----------------------------------

AssetFile::~AssetFile() = default;

AssetFileImpl::AssetFileImpl(AssetFilePool *owner, void *tag) : poolTag(tag) { pool = owner; }

AssetFileImpl::~AssetFileImpl() {
  delivered.reset();
  present.clear();
  releaseRecordCharges();
  contents.freeBuffer();
  handle.close();
}

// A file made here belongs to no pool, so addRefCount() takes no pool lock for it and has nothing
// to forget.
AssetFile::Ref AssetFile::New() {
  auto *file = new (std::nothrow) AssetFileImpl(nullptr, nullptr);
  return Ref::adopt(file);
}

void AssetFile::addRefCount(int32_t delta) {
  if (delta == 0) return;
  AssetFilePoolImpl *owner = pool ? AssetFilePoolImpl::of(*pool) : nullptr;
  // The pool lock is taken before the count drops and is held until the pool has forgotten the
  // file. Otherwise another thread holding the pool lock could still find a file whose count has
  // already reached zero. Adding a reference needs no lock, as the caller already holds one.
  const bool lockPool = delta < 0 && owner;
  if (lockPool) owner->lockPool();
  const int64_t old = refCount.fetch_add(delta, std::memory_order_acq_rel);
  if (delta > 0) return;
  // With a count of 2 and a delta of -1 one reference is left and the file stays. From 1 the sum
  // is 0, and this thread alone goes on to close and delete it.
  if (old + delta > 0) {
    if (lockPool) owner->unlockPool();
    return;
  }
  close();
  if (owner) {
    owner->forget(*this);
    owner->unlockPool();
  }
  delete static_cast<AssetFileImpl *>(this);
}

void AssetFile::enableThreadSafety() {
  AssetFileImpl &self = impl(*this);
  // The test and the creation are not guarded themselves, so this must be called before other
  // threads use the file.
  if (!self.lock) self.lock = std::make_unique<Platform::CriticalSection>();
}

void AssetFile::enablePassThroughCaching() {
  AssetFileImpl &self = impl(*this);
  AssetFileLock hold(self);
  // The cache is sized from the layout, so the file must be open, on disk and have at least one
  // block. close() drops the cache, and a file opened again has to ask for it anew.
  if (self.passThrough || !self.isOpen() || self.inMemory() || blockCount == 0) return;
  auto cache = std::make_unique<PassThroughCache>();
  if (!cache->reset(self.blockSize, blockCount)) return;
  self.passThrough = std::move(cache);
}

// --- paths ------------------------------------------------------------------

pmbool AssetFile::setPath(const ZnUtils::CharString &basePath, const ZnUtils::CharString &specificPath) {
  if (basePath.empty() || specificPath.empty()) return false;
  if (static_cast<uint64_t>(specificPath.length()) > kMaxSpecificPathLength) return false;
  ZnUtils::CharString composed;
  // Composed into a local string first: a refused path leaves the earlier three paths as they
  // were.
  if (!composeAssetPath(basePath, specificPath, composed)) return false;
  AssetFileImpl &self = impl(*this);
  self.absolutePath = composed;
  self.basePath = basePath;
  self.specificPath = specificPath;
  return true;
}

pmbool AssetFile::setSimplePath(const ZnUtils::CharString &path) {
  if (path.empty()) return false;
  AssetFileImpl &self = impl(*this);
  // A simple path is recognised later by its base and absolute path being equal and its specific
  // path being empty.
  self.basePath = path;
  self.absolutePath = path;
  self.specificPath.release();
  return true;
}

pmbool AssetFile::setSendingName(const ZnUtils::CharString &name) {
  AssetFileImpl &self = impl(*this);
  if (name.empty() || static_cast<uint64_t>(name.length()) > kMaxSpecificPathLength) return false;
  // A zero byte inside the name would cut it short wherever it is read as a C string.
  if (std::memchr(name.ptr(), 0, static_cast<size_t>(name.length()))) return false;
  if (self.absolutePath.empty() || self.absolutePath != self.basePath) return false; // setSimplePath only
  self.specificPath = name;
  return true;
}

const char *AssetFile::getBasePath() const { return impl(*this).basePath.ptr(); }
const char *AssetFile::getSpecificPath() const { return impl(*this).specificPath.ptr(); }

const char *AssetFile::getCurrentAbsolutePath() const {
  const AssetFileImpl &self = impl(*this);
  return (state & AF_InProgressName) ? self.inProgressPath.ptr() : self.absolutePath.ptr();
}

uint8_t AssetFile::currentState() const {
  // Taking the lock needs a mutable object, hence the cast; the file's state is not changed.
  auto &self = const_cast<AssetFileImpl &>(impl(*this));
  AssetFileLock hold(self);
  return state;
}

uint32_t AssetFile::getBlockSize() const {
  auto &self = const_cast<AssetFileImpl &>(impl(*this));
  AssetFileLock hold(self);
  return self.isOpen() ? self.blockSize : 0xFFFFFFFFu;
}

uint32_t AssetFile::getLastBlockSize() const {
  auto &self = const_cast<AssetFileImpl &>(impl(*this));
  AssetFileLock hold(self);
  return self.isOpen() ? self.lastBlockSize : 0xFFFFFFFFu;
}

bool AssetFileImpl::ensureAbsolutePath() {
  if (!absolutePath.empty()) return true;
  // close() releases the absolute path after a receive, so it is built again here from the parts
  // that were kept.
  if (specificPath.empty()) {
    if (basePath.empty()) return false;
    absolutePath = basePath; // a simple path
    return true;
  }
  return composeAssetPath(basePath, specificPath, absolutePath);
}

namespace {
// A final name that is another file's in-progress name would let two
// receives write one file.
bool endsInProgressSuffix(const ZnUtils::CharString &path) {
  const size_t suffix = std::strlen(AssetFile::kInProgressSuffix);
  const auto length = static_cast<size_t>(path.length());
  return length >= suffix && std::memcmp(path.ptr() + length - suffix, AssetFile::kInProgressSuffix, suffix) == 0;
}

} // namespace

// --- files named below their folder ---------------------------------------------

bool AssetFileImpl::openNamedFolder(Err &err, bool creating) {
  // absolutePath was composed below the normalised basePath.
  const std::string base = ZnUtils::getNormalizedPath(basePath.ptr()).c_str();
  // The slash at the end makes the comparison stop at a whole folder name: with the base /a/b, the
  // path /a/bc/x does not count as below it.
  const std::string prefix = (!base.empty() && base.back() == '/') ? base : base + "/";
  const std::string path = absolutePath.c_str();
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
    return PN_SET_ERROR(err, kErrInvalidArgument, "%s leads outside its folder", specificPath.c_str());
  if (folder.openParentOf(basePath.ptr(), path.c_str() + prefix.size(), false, leafName)) return true;
  // Saved at once, because later calls may overwrite errno.
  const int e = errno;
  // These errors mean that the path could not be followed as plain folders below the base, so they
  // are reported as a bad argument and not as an I/O failure.
  if (e == ELOOP || e == ENOTDIR || e == EINVAL)
    return PN_SET_ERROR(err, kErrInvalidArgument, "%s leads outside its folder", specificPath.c_str());
  return creating ? PN_SET_ERROR(err, kErrFileIO, "Failed to create %s%s (error %d)", absolutePath.c_str(),
                                 kInProgressSuffix, e)
                  : PN_SET_ERROR(err, kErrFileIO, "Failed to open %s (error %d)", absolutePath.c_str(), e);
}

bool AssetFileImpl::moveInProgressToFinal() {
  // While the folder is held open, the rename names both files by their leaf within it and does
  // not use the absolute paths. removeByName() and stampModTime() choose in the same way.
  if (folder.valid()) return folder.rename(inProgressLeaf().c_str(), leafName.c_str());
  return !ZnUtils::moveFile(inProgressPath.ptr(), absolutePath.ptr()).isError();
}

void AssetFileImpl::removeByName(bool inProgress) {
  if (folder.valid()) {
    folder.remove(inProgress ? inProgressLeaf().c_str() : leafName.c_str());
  } else {
    ZnUtils::deleteFile((inProgress ? inProgressPath : absolutePath).ptr());
  }
}

bool AssetFileImpl::stampModTime() {
  if (folder.valid()) return folder.setModTime(leafName.c_str(), stat.modTime);
  return stat.updateFileModTime(absolutePath.ptr(), true);
}

bool AssetFileImpl::openFinal(Err &err, bool readOnly) {
  if (!folder.valid()) return handle.openExisting(err, absolutePath.ptr(), readOnly);
  // The descriptor is assigned directly below, so one still held would be lost if it were not
  // closed first.
  handle.close();
  const int fd = folder.openLocked(leafName.c_str(), readOnly ? O_RDONLY : O_RDWR, !readOnly);
  // openLocked() reports failure as a negative error number, so its sign is turned for the
  // message.
  if (fd < 0) return PN_SET_ERROR(err, kErrFileIO, "Failed to open %s (error %d)", absolutePath.c_str(), -fd);
  handle.handle = fd;
  return true;
}

// --- layout -------------------------------------------------------------------

bool AssetFileImpl::setLayout(uint32_t &requestedBlockSize) {
  // The caller's block size is normalised in place, so it learns the size really used. A file of
  // 1000 bytes in blocks of 256 gets 4 blocks, the last of 232 bytes; 1024 bytes also give 4, the
  // last one full. An empty file has 0 blocks.
  normaliseBlockSize(requestedBlockSize);
  const uint64_t size = stat.size;
  // UINT64_MAX stands for an unknown size. The second bound leaves room for a whole block above
  // the size within a signed 64-bit offset.
  if (size == UINT64_MAX || size > static_cast<uint64_t>(INT64_MAX) - requestedBlockSize) return false;
  const uint64_t count = size / requestedBlockSize + (size % requestedBlockSize ? 1 : 0);
  if (count > UINT32_MAX) return false;
  blockSize = requestedBlockSize;
  blockCount = static_cast<uint32_t>(count);
  const uint32_t rest = static_cast<uint32_t>(size % requestedBlockSize);
  lastBlockSize = rest ? rest : requestedBlockSize;
  return true;
}

bool AssetFileImpl::setLayoutForReading(uint32_t &requestedBlockSize, bool readOnly) {
  // stat must be filled before this call, since the layout is worked out from its size.
  if (!setLayout(requestedBlockSize)) return false;
  missingBlocks = 0;
  inProgressPath.release();
  state |= AF_Reading;
  // A file opened for reading and writing is not marked complete, which keeps writeBlock()
  // possible in place.
  if (readOnly) state |= AF_ReadOnly | AF_Complete;
  position = 0;
  state |= AF_PositionKnown;
  return true;
}

bool AssetFileImpl::prepareReceiving() {
  // Runs after setLayout(), whose block count sizes the present record. Charges for an earlier
  // record are given back before a new one starts.
  present.clear();
  releaseRecordCharges();
  if (!present.resize(blockCount)) return false;
  missingBlocks = static_cast<int32_t>(blockCount);
  return true;
}

// --- receiving ----------------------------------------------------------------

pmbool AssetFile::writeNew(Err &err, uint32_t &blockSize, const FileStatInfo &info, uint32_t options) {
  if (err.isError()) return false;
  AssetFileImpl &self = impl(*this);
  if (self.basePath.empty() || blockSize == 0 || info.size == UINT64_MAX ||
      (options != Option_Truncate && options != Option_CreateNew &&
       options != Option_OpenOrTruncateOnFileinfoMismatch))
    return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  // A modification time of -1 means that none is known, and this option has nothing to compare
  // without one.
  if (options == Option_OpenOrTruncateOnFileinfoMismatch && info.modTime == -1)
    return PN_SET_ERROR(err, kErrInvalidArgument,
                        "Option_OpenOrTruncateOnFileinfoMismatch requires a valid modification stamp");
  // The announced size must lay out in 32-bit block counts before anything is made.
  {
    // Works on a copy, so a refused size leaves the caller's block size unchanged. The division
    // rounds up: 1000 bytes in blocks of 256 give 1255 / 256 = 4.
    uint32_t probe = blockSize;
    normaliseBlockSize(probe);
    if (info.size > static_cast<uint64_t>(INT64_MAX) - probe || (info.size + probe - 1) / probe > UINT32_MAX)
      return PN_SET_ERROR(err, kErrInvalidArgument, "Announced size %llu cannot be laid out in blocks of %u",
                          static_cast<unsigned long long>(info.size), probe);
  }
  AssetFileLock hold(self);
  // Block reads and writes run outside the file lock, so holding the lock is not enough before the
  // descriptor changes.
  self.waitForBlockIo();
  if (state & AF_Reading) {
    if (options == Option_OpenOrTruncateOnFileinfoMismatch) {
      if (stat.sameSizeAndTime(info)) return true;
      return PN_SET_ERROR(err, kErrState, "%s already open for reading and does not match requested stamp/size",
                          self.specificPath.c_str());
    }
    return PN_SET_ERROR(err, kErrState, "%s already open for reading, cannot truncate", self.specificPath.c_str());
  }
  if (state & AF_Receiving) return PN_SET_ERROR(err, kErrState, "writeNew() already called");
  if (!self.ensureAbsolutePath()) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  self.folder.reset();
  if (self.namedBelowFolder() && !self.openNamedFolder(err, true)) return false;

  if (options == Option_OpenOrTruncateOnFileinfoMismatch) {
    // An existing file that cannot be opened or does not match is no error for this option; it
    // just means that a new receive starts, so the failure goes into a separate Err.
    Err quiet;
    FileStatInfo existing;
    if (self.openFinal(quiet, true) && existing.getFromOpenFile(handle.handle) && existing.sameSizeAndTime(info)) {
      stat = existing;
      if (self.setLayoutForReading(blockSize, true)) {
        self.folder.reset();
        return true;
      }
    }
    // Undoes the probe, so that the receive below starts without the old file's descriptor or
    // details.
    handle.close();
    stat = FileStatInfo();
  }

  if (endsInProgressSuffix(self.absolutePath)) {
    self.folder.reset();
    return PN_SET_ERROR(err, kErrInvalidArgument, "%s ends in the name of a file being received",
                        self.specificPath.c_str());
  }
  // A complete file under the final name stays until the new one is whole:
  // the last block renames the in-progress file over it.
  self.inProgressPath = self.absolutePath;
  self.inProgressPath += kInProgressSuffix;
  bool created;
  if (self.folder.valid()) {
    handle.close();
    // O_EXCL makes Option_CreateNew fail if an in-progress file is already there. The other
    // options open it with its old contents, which are cut off only at the end, once the layout
    // has been accepted.
    const int fd = self.folder.openLocked(self.inProgressLeaf().c_str(),
                                          O_RDWR | O_CREAT | (options == Option_CreateNew ? O_EXCL : 0), true);
    created = fd >= 0 || PN_SET_ERROR(err, kErrFileIO, "Failed to create %s (error %d)", self.inProgressPath.ptr(), -fd);
    if (created) handle.handle = fd;
  } else {
    created = handle.create(err, options == Option_CreateNew, self.inProgressPath.ptr());
  }
  if (!created) {
    self.inProgressPath.release();
    self.folder.reset();
    return false;
  }
  stat = info;
  // The clean-up order matters: the file is removed by name while its in-progress path and its
  // folder are still known, and only then are those released.
  if (!self.setLayout(blockSize) || !self.prepareReceiving()) {
    handle.close();
    self.removeByName(true);
    self.inProgressPath.release();
    self.folder.reset();
    return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  }
  // An empty file has no block whose arrival could complete it; completeEmptyReceive() does that
  // instead.
  state |= AF_Receiving | AF_PositionKnown | AF_InProgressName;
  self.position = 0;
  if (options != Option_CreateNew) handle.truncateAt(0);
  return true;
}

bool AssetFileImpl::seekToBlock(uint32_t index) {
  const uint64_t offset = blockOffset(index);
  // Blocks written in order need no seek, because writeBlock() moves the remembered position along
  // with the file's own.
  if ((state & AF_PositionKnown) && position == offset) return true;
  if (!handle.seek(offset)) {
    state &= static_cast<uint8_t>(~AF_PositionKnown);
    return false;
  }
  position = offset;
  state |= AF_PositionKnown;
  return true;
}

// Stores one block, either of a file being received or in place in a file opened for writing. data
// must hold the length of that block, which for the last one may be less than the block size.
// Storing the last missing block of a receive also completes the file, within this call.
int32_t AssetFile::writeBlock(uint32_t index, const void *data) {
  if (!data) return kBlockBadArgument;
  AssetFileImpl &self = impl(*this);
  AssetFileLock hold(self);
  const bool receiving = (state & AF_Receiving) != 0;
  const bool inPlace = !receiving && (state & AF_Reading) && !(state & AF_ReadOnly);
  if (!receiving && !inPlace) return kBlockWrongState;
  if (index >= blockCount) return kBlockBadArgument;
  const uint32_t length = self.blockLength(index);
  if (self.inMemory()) {
    // The buffer grows to the full file size at the first block, so that blocks may arrive in any
    // order and be copied straight to their offsets.
    if (self.contents.getLength() < stat.size && stat.size != 0) {
      if (stat.size > kMaxInMemoryEphemeralBytes || !self.contents.expandToContiguousBlock(stat.size))
        return kBlockIoFailed;
    }
    auto *bytes = static_cast<unsigned char *>(self.contents.pullup(SIZE_MAX));
    if (!bytes) return kBlockIoFailed;
    std::memcpy(bytes + self.blockOffset(index), data, length);
  } else if (receiving) {
    return self.writeReceivedBlock(index, data, length);
  } else {
    if (!self.seekToBlock(index)) return kBlockIoFailed;
    if (!handle.write(data, length)) {
      // After a failed write the file offset may be anywhere, so the next block has to seek again.
      state = static_cast<uint8_t>((state & ~AF_PositionKnown) | AF_Failed);
      return kBlockIoFailed;
    }
    self.position += length;
  }
  return self.noteBlockStored(index, inPlace);
}

int32_t AssetFileImpl::writeReceivedBlock(uint32_t index, const void *data, uint32_t length) {
  // Remembered under the lock, so that after the write it can be seen whether the descriptor was
  // changed while the lock was open.
  const uint32_t generation = descriptorGeneration;
  bool written;
  int writeErrno = 0;
  {
    // The gate is taken before the file lock is let go, so there is no moment at which close()
    // could pass waitForBlockIo() and take the descriptor away from this write.
    std::shared_lock<std::shared_mutex> io(ioGate);
    unlockFile();
    // Cleared so that an older error is not reported for this write; a failure that sets no errno
    // is recorded as EIO.
    errno = 0;
    written = handle.writeAt(data, length, blockOffset(index));
    if (!written) writeErrno = errno ? errno : EIO;
  }
  // The gate has been released by now. close() waits for block I/O while it holds the file lock,
  // so taking the lock with the gate still held could leave both threads waiting for each other.
  lockFile();
  if (generation != descriptorGeneration) return kBlockStored; // closed meanwhile: the write came first
  if (!written) {
    lastWriteErrno.store(writeErrno);
    state |= AF_Failed;
    return kBlockIoFailed;
  }
  const int32_t result = noteBlockStored(index, false);
  if (result >= kBlockStored) passBlockThrough(index, true);
  return result;
}

void AssetFileImpl::passBlockThrough(uint32_t index, bool written) {
  if (!passThrough) return;
  PassThroughCache::ByteRange range;
  // The present record is passed on only while the file is still being received, because
  // completion clears it.
  const bool due = written ? passThrough->noteWritten((state & AF_Receiving) ? &present : nullptr, range)
                           : passThrough->noteRead(index, range);
  if (!due) return;
  // As the block I/O: the descriptor stays while the gate is held.
  std::shared_lock<std::shared_mutex> io(ioGate);
  unlockFile();
  if (written) {
    handle.startWriteBack(range.offset, range.length);
  } else {
    handle.dropCachedRange(range.offset, range.length);
  }
  // The gate goes before the lock comes back, in the same order as in writeReceivedBlock().
  io.unlock();
  lockFile();
}

int32_t AssetFileImpl::noteBlockStored(uint32_t index, bool inPlace) {
  if (inPlace) {
    // In-place writes complete nothing, but they may change the size: an unknown one is asked from
    // the file, and a known one grows to the end of the last write.
    if (stat.size == UINT64_MAX) {
      uint64_t size = 0;
      if (handle.getFileLength(&size)) stat.size = size;
    } else if (!inMemory() && position > stat.size) {
      stat.size = position;
    }
    return kBlockStored;
  }
  // A block that arrives twice lowers the missing count once. With 3 blocks, the order 0, 0, 2
  // leaves one missing.
  if (!present.test(index)) {
    // A block the record cannot hold counts as not stored: it must not
    // count toward completion twice when it comes again.
    if (!present.setRange(index, 1, true)) return kBlockIoFailed;
    --missingBlocks;
  }
  if (missingBlocks > 0) return kBlockStored;
  // An ephemeral file has no final name to take, so it completes by a change of state alone.
  if (state & AF_Ephemeral) {
    state = static_cast<uint8_t>((state & ~(AF_Receiving | AF_PositionKnown | AF_InProgressName)) | AF_Reading |
                                 AF_ReadOnly | AF_Complete);
  } else if (const int32_t result = finalise(); result != kBlockCompletedFile) {
    return result;
  }
  // Complete: reads no longer ask the present record, so its pages and
  // their charges go (the delivered record stays until all is delivered).
  present.clear();
  releaseRecordCharges();
  return kBlockCompletedFile;
}

int32_t AssetFileImpl::finalise() {
  // Callers must have released the gate themselves, or this would wait for their own block I/O.
  waitForBlockIo();
  handle.setAutoDeleteOnClose(nullptr);
  handle.close();
  // The rename replaces an earlier file of the final name in one step.
  if (!moveInProgressToFinal()) return kBlockFinalizeFailed;
  // Cleared as soon as the rename is done. If a later step fails, close() then works on the final
  // name and does not try the rename again.
  state &= static_cast<uint8_t>(~AF_InProgressName);
  if (stat.modTime != -1 && !stampModTime()) return kBlockFinalizeFailed;
  Err quiet;
  // Opened again without write access, since a completed file is only read from here on.
  if (!openFinal(quiet, true)) return kBlockFinalizeFailed;
  folder.reset();
  inProgressPath.release();
  state = static_cast<uint8_t>((state & ~(AF_Receiving | AF_PositionKnown | AF_InProgressName)) | AF_Reading |
                               AF_ReadOnly | AF_Complete);
  return kBlockCompletedFile;
}

int32_t AssetFileImpl::completeEmptyReceive() {
  AssetFileLock hold(*this);
  // The counterpart of the last block for files of size 0. A receive marked as failed is not
  // completed, so close() removes its file.
  if (!(state & AF_Receiving) || blockCount != 0 || (state & AF_Failed)) return kBlockWrongState;
  if (state & AF_Ephemeral) {
    state = static_cast<uint8_t>((state & ~(AF_Receiving | AF_PositionKnown | AF_InProgressName)) | AF_Reading |
                                 AF_ReadOnly | AF_Complete);
    return kBlockCompletedFile;
  }
  return finalise();
}

// Counts the record memory that storing this block will need against an account, before the block
// is stored. If the present record needs 4096 more bytes and deliveries are tracked, 8192 are
// charged. A block that needs no new memory costs nothing, and a refused charge leaves the file's
// own list unchanged.
BlockRecordAccount::ChargeResult AssetFileImpl::chargeRecordPages(uint32_t index,
                                                                 const std::shared_ptr<BlockRecordAccount> &account,
                                                                 uint64_t limit) {
  AssetFileLock hold(*this);
  // The delivered record takes its page (and table room) when the block is
  // delivered; it is counted now, with the present record's.
  const uint64_t cost = present.bytesToSet(index) * (delivered ? 2 : 1);
  if (cost == 0 || !account) return BlockRecordAccount::kCharged;
  if (const auto refused = account->charge(cost, limit); refused != BlockRecordAccount::kCharged) return refused;
  // Each account has one entry holding its sum, so that releaseRecordCharges() gives back exactly
  // what was charged to it.
  for (auto &[charged, bytes] : recordCharges)
    if (charged == account) {
      bytes += cost;
      return BlockRecordAccount::kCharged;
    }
  recordCharges.emplace_back(account, cost);
  return BlockRecordAccount::kCharged;
}

void AssetFileImpl::releaseRecordCharges() {
  for (auto &[account, bytes] : recordCharges) account->release(bytes);
  // Emptied so that a second call, for instance from the destructor after close(), releases
  // nothing twice.
  recordCharges.clear();
}

void AssetFileImpl::abandonReceive() {
  AssetFileLock hold(*this);
  // The mark makes close() delete the in-progress file, even if no block is missing.
  if (state & AF_Receiving) state |= AF_Failed;
}

// --- reading --------------------------------------------------------------------

pmbool AssetFile::openExisting(Err &err, uint32_t &blockSize, uint32_t mode) {
  if (err.isError()) return false;
  AssetFileImpl &self = impl(*this);
  AssetFileLock hold(self);
  if (self.basePath.empty() || blockSize == 0) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  self.waitForBlockIo();
  // Of the two low bits, only the value 1 asks for write access; 0, 2 and 3 are read-only. Bit 2
  // also accepts a file already open for reading, whichever access it was opened with.
  const bool readOnly = mode % 4 != 1;
  if (state & AF_Reading) {
    if ((mode & 2u) || ((state & AF_ReadOnly) != 0) == readOnly) {
      blockSize = self.blockSize;
      return true;
    }
    return PN_SET_ERROR(err, kErrState, nullptr);
  }
  if (state & AF_Receiving) {
    // A file may be read while it is still arriving; readBlock() then answers kBlockNotArrived for
    // the blocks not yet there. Write access is refused.
    if (readOnly) {
      blockSize = self.blockSize;
      return true;
    }
    return PN_SET_ERROR(err, kErrState, nullptr);
  }
  if (!self.ensureAbsolutePath()) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  self.folder.reset();
  if (self.namedBelowFolder() && !self.openNamedFolder(err, false)) return false;
  // The order is fixed: the details are read from the open descriptor, so they belong to the very
  // file that was opened, and the layout then uses their size.
  const bool opened = self.openFinal(err, readOnly) && stat.getFromOpenFile(handle.handle) &&
                      self.setLayoutForReading(blockSize, readOnly);
  if (!opened) handle.close();
  self.folder.reset();
  return opened;
}

// Copies one block into out, which needs room for a whole block, and returns the number of bytes
// copied. The last block may give fewer than the block size.
int32_t AssetFile::readBlock(uint32_t index, void *out) {
  if (!out) return kBlockBadArgument;
  AssetFileImpl &self = impl(*this);
  AssetFileLock hold(self);
  if (!self.isOpen()) return kBlockWrongState;
  if (index >= blockCount) return kBlockBadArgument;
  if ((state & AF_Receiving) && !self.present.test(index)) return kBlockNotArrived;
  const uint32_t length = self.blockLength(index);
  if (self.inMemory()) {
    const uint64_t offset = self.blockOffset(index);
    const auto *bytes = static_cast<const unsigned char *>(self.contents.pullup(SIZE_MAX));
    if (!bytes) return kBlockIoFailed;
    std::memcpy(out, bytes + offset, length);
    return static_cast<int32_t>(length);
  }
  uint64_t got = 0;
  {
    // Read outside the lock (see writeReceivedBlock).
    std::shared_lock<std::shared_mutex> io(self.ioGate);
    self.unlockFile();
    const bool read = handle.readAt(out, length, self.blockOffset(index), &got);
    io.unlock();
    self.lockFile();
    // A short read counts as a failure, because out then holds only part of the block.
    if (!read || got != length) return kBlockIoFailed;
  }
  self.passBlockThrough(index, false);
  return static_cast<int32_t>(length);
}

// --- closing --------------------------------------------------------------------

void AssetFile::close() {
  AssetFileImpl &self = impl(*this);
  AssetFileLock hold(self);
  // No block I/O may still be using the descriptor when it is closed below.
  self.waitForBlockIo();
  self.passThrough.reset();
  const bool ephemeral = (state & AF_Ephemeral) != 0;
  // A file open for reading keeps its absolute path unless it is an ephemeral one on disk, so it
  // can be opened again. The receive branch further down decides between keeping the file and
  // deleting it.
  if (state & AF_Reading) {
    if (!ephemeral) {
      handle.close();
      self.folder.reset();
    } else if (self.inMemory()) {
      self.contents.freeBuffer();
    } else {
      handle.close();
      AssetFilePoolImpl::forgetSpillFile(self.absolutePath.ptr());
      self.absolutePath.release();
    }
    self.spillThresholdKiB = -2;
    memoryFlags &= static_cast<uint8_t>(~1u);
    state &= AF_Ephemeral;
    return;
  }
  if (!(state & AF_Receiving)) return;
  state &= static_cast<uint8_t>(~AF_Receiving);
  const bool inProgressName = (state & AF_InProgressName) != 0;
  const ZnUtils::CharString current = inProgressName ? self.inProgressPath : self.absolutePath;
  // A failed or incomplete receive leaves no file behind: its in-progress file is removed, and an
  // earlier file under the final name stays as it was.
  if ((state & AF_Failed) || self.missingBlocks != 0) {
    if (handle.isOpen()) {
      // The name goes now; the blocks go with the last close, which for a
      // large sparse file takes seconds and runs off this thread (often a
      // network worker's).
      self.removeByName(inProgressName);
      handle.setAutoDeleteOnClose(nullptr);
      Platform::closeInBackground(handle.handle);
      // The background close now owns the descriptor. Left in place here, it would be closed a
      // second time, perhaps after its number had been given to another file.
      handle.handle = FileHandleRAII::kInvalid;
    } else {
      handle.close();
      self.removeByName(inProgressName);
    }
    if (ephemeral) AssetFilePoolImpl::forgetSpillFile(current.ptr());
    self.contents.freeBuffer();
  } else if (ephemeral) {
    handle.close();
    AssetFilePoolImpl::forgetSpillFile(self.absolutePath.ptr());
  } else {
    // All blocks are there, but the file did not finish through finalise(). The rename is tried
    // here if it has not happened yet.
    if (state & AF_InProgressName) {
      handle.close();
      // A file that cannot take its final name is not left behind under
      // the in-progress one either.
      if (!self.moveInProgressToFinal()) self.removeByName(true);
    } else {
      handle.close();
    }
    if (stat.modTime != -1) self.stampModTime();
  }
  if (ephemeral && self.inMemory()) self.contents.freeBuffer();
  // A receive that ended short has no more blocks to deliver: its records
  // go with it.
  if (!(state & AF_Complete)) self.delivered.reset();
  // Only the ephemeral mark outlives a close; the object can then be used for another receive.
  state &= AF_Ephemeral;
  self.present.clear();
  self.releaseRecordCharges();
  self.missingBlocks = 0;
  self.folder.reset();
  self.leafName.clear();
  self.absolutePath.release();
  self.inProgressPath.release();
}

// --- delivery records -------------------------------------------------------------

uint32_t AssetFile::getNumPresentBlocksFromStart(pmbool delivered) {
  // Counts only the unbroken run from block 0: with blocks 0, 1 and 3 present the answer is 2.
  // While deliveries are tracked, the delivered count comes from its own record; otherwise it
  // falls back to what is present.
  AssetFileImpl &self = impl(*this);
  AssetFileLock hold(self);
  if ((state & AF_Reading) && !delivered) return blockCount;
  if (!self.isOpen()) return 0;
  if (delivered && self.delivered) return self.delivered->countLeadingSet();
  if (self.missingBlocks == 0) return blockCount;
  return self.present.countLeadingSet();
}

pmbool AssetFile::allDataBlocksDelivered() const {
  auto &self = const_cast<AssetFileImpl &>(impl(*this));
  // markBlocksDelivered() drops the record once every block is delivered, so for a complete file
  // no record means that nothing is outstanding.
  if (!self.delivered) return (state & AF_Complete) != 0;
  AssetFileLock hold(self);
  return !self.delivered || self.delivered->allSet();
}

void AssetFile::startDeliveryTracking() {
  AssetFileImpl &self = impl(*this);
  AssetFileLock hold(self);
  if (self.delivered) return;
  auto record = std::make_unique<BlockBits>();
  // The size comes from the present record, which completion clears, so tracking has to start
  // while the receive is under way. If the record cannot be sized, the file simply goes on without
  // tracking.
  if (!record->resize(self.present.size())) return;
  self.delivered = std::move(record);
}

void AssetFile::markBlocksDelivered(uint32_t first, uint32_t count) {
  AssetFileImpl &self = impl(*this);
  if (!self.delivered) return;
  AssetFileLock hold(self);
  if (!self.delivered) return;
  self.delivered->setRange(first, count, true);
  // A full record has nothing more to tell, so its memory is freed; from then on the complete mark
  // answers for it.
  if (self.delivered->allSet()) self.delivered.reset();
}

} // namespace Pellam::Networking
