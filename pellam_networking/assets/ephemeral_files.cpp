// Ephemeral asset files: made from a buffer or a spill buffer, or received
// by name; spilling them to a private file by their threshold.
#include <cstring>

#include "pellam_networking_private/AssetFileImpl.h"
#include "pellam_networking_private/AssetPaths.h"
#include "pellam_networking_private/AssetPoolImpl.h"
#include "pellam_utils.h"

namespace {
// Builds asset files that have no lasting copy on disk. One way takes over the bytes of a finished
// buffer or spill buffer; the other opens a file by name and lets its blocks arrive later. Both
// lay the file out in blocks and enter it in the pool's ephemeral index while holding the pool
// lock, so a later open by name finds the same object. Contents start in memory, and spillIfLarge
// moves them to a private disk file once the threshold asks for it.
constexpr const char *kPnSourceFile = "asset_file";

// A threshold of 0 keeps any size in memory and a negative one keeps none. With 64, a size of
// 65535 stays and 65536 spills, since the limit itself already counts as too large.
bool staysInMemory(int32_t thresholdKiB, uint64_t size) {
  return thresholdKiB == 0 || (thresholdKiB > 0 && size < static_cast<uint64_t>(thresholdKiB) * 1024u);
}
} // namespace

namespace Pellam::Networking {

// Returns true without doing anything for a file that is not ephemeral, is already on disk or is
// small enough. Otherwise it creates the private file and either writes the present contents to it
// (writeContents) or prepares it to receive blocks.
pmbool AssetFileImpl::spillIfLarge(Err &err, bool writeContents) {
  if (!(state & AF_Ephemeral) || !inMemory() || staysInMemory(spillThresholdKiB, stat.size)) return true;
  memoryFlags &= static_cast<uint8_t>(~1u);
  if (!composeAssetPath(basePath, specificPath, absolutePath)) return PN_SET_ERROR(err, kErrFileIO, nullptr);
  // Clears away whatever a former file left under the same path before the new one is created
  // there.
  ZnUtils::deleteFile(absolutePath.ptr());
  inProgressPath.release();
  if (!handle.create(err, false, absolutePath.ptr())) return false;
  handle.setAutoDeleteOnClose(absolutePath.ptr());
  // Closing the handle deletes the file; the registry covers a process that exits with the handle
  // still open.
  AssetFilePoolImpl::rememberSpillFile(absolutePath.ptr());
  handle.truncateAt(0);
  if (writeContents) {
    if (contents.saveToNative(handle.handle) != 0) {
      // A partly written file cannot stand in for the contents, so the asset is marked failed
      // before the error is returned.
      state = static_cast<uint8_t>((state & ~AF_PositionKnown) | AF_Failed);
      return PN_SET_ERROR(err, kErrFileIO, nullptr);
    }
    // The memory copy is released only after the whole write succeeded.
    contents.freeBuffer();
  } else if (!prepareReceiving()) {
    return PN_SET_ERROR(err, kErrFileIO, nullptr);
  }
  // Bytes were written through the raw descriptor, so a remembered file position would no longer
  // match the real one.
  state &= static_cast<uint8_t>(~AF_PositionKnown);
  return true;
}

namespace {
// Layout and flags shared by every new ephemeral file (pool lock held).
bool layOutEphemeral(Err &err, AssetFileImpl &file, uint32_t &blockSize, uint64_t size, int32_t thresholdKiB) {
  if (blockSize == 0) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  // The size has to be in place before setLayout, which is passed only the block size.
  file.stat.size = size;
  file.stat.modTime = -1;
  if (!file.setLayout(blockSize))
    return PN_SET_ERROR(err, kErrInvalidArgument, "Size %llu cannot be laid out in blocks of %u",
                        static_cast<unsigned long long>(size), blockSize);
  file.memoryFlags |= 1u;
  // A new file starts as complete and read-only; openEphemeralAssetFile turns these flags back for
  // a file still to be received.
  file.state = static_cast<uint8_t>((file.state | AF_Reading | AF_ReadOnly | AF_Complete | AF_Ephemeral) &
                                    ~AF_PositionKnown);
  file.spillThresholdKiB = thresholdKiB;
  return true;
}
} // namespace

// Takes exactly one source: with both or neither, the result is an empty reference and err is left
// as it was. On success the source is emptied, because its bytes or its open spill file now belong
// to the asset. The spillThresholdKiB argument counts only for a plain buffer; a spill buffer
// brings its own.
AssetFile::Ref AssetFilePool::newEphemeralAssetFileEx(Err &err, uint32_t &blockSize, Buffer *buffer,
                                                      SpillBuffer *spill, int32_t spillThresholdKiB, void *tag) {
  if (err.isError() || (!buffer == !spill)) return {};
  impl_->lockPool();
  if (!impl_->ephemeralEnabled) {
    impl_->unlockPool();
    PN_SET_ERROR(err, kErrNotInitialized, nullptr);
    return {};
  }
  AssetFileImpl *file = impl_->makeFile(tag);
  // The reference owns the file from here on, so each early return below releases it.
  AssetFile::Ref ref = AssetFile::Ref::adopt(file);
  bool ok = file != nullptr;
  if (ok && buffer) {
    file->basePath = impl_->storageFolder();
    file->specificPath = impl_->newEphemeralName();
    ok = !file->basePath.empty() || PN_SET_ERROR(err, kErrFileIO, "No folder for ephemeral data");
    ok = ok && layOutEphemeral(err, *file, blockSize, buffer->getLength(), spillThresholdKiB);
  } else if (ok) {
    // A spill buffer that was never appended to has no impl_ yet and is treated as one of length
    // 0.
    if (!spill->impl_) spill->impl_ = new (std::nothrow) SpillBufferImpl;
    ok = spill->impl_ != nullptr;
    if (ok) {
      SpillBufferImpl &s = *spill->impl_;
      file->basePath = s.folder;
      // A spill buffer the pool never named holds its bytes in memory; it
      // takes a name so that the file can be found by it.
      file->specificPath = s.name.empty() ? impl_->newEphemeralName() : s.name;
      ok = layOutEphemeral(err, *file, blockSize, spill->getLength(), s.spillThresholdKiB);
    }
  }
  ok = ok && impl_->ephemeralIndex.set(file->specificPath.ptr(), file);
  impl_->unlockPool();
  if (!ok) return {};

  if (buffer) {
    file->contents.moveAssign(buffer);
    if (!file->spillIfLarge(err, true)) return {};
  } else if (!spill->impl_->isSpilled()) {
    // The bytes move without a copy, and freeBuffer then deletes only the emptied shell.
    file->contents.moveAssign(&spill->impl_->memory);
    spill->freeBuffer();
  } else {
    SpillBufferImpl &s = *spill->impl_;
    file->memoryFlags &= static_cast<uint8_t>(~1u);
    file->absolutePath = s.spillPath;
    // The handle has to move out before freeBuffer, because the destructor run there closes
    // whatever spillFile still holds, and closing deletes the file.
    file->handle.moveAssign(&s.spillFile);
    spill->freeBuffer();
    file->state &= static_cast<uint8_t>(~AF_PositionKnown);
  }
  return ref;
}

// Joins a file already known under the name or starts a new one that waits for its blocks. When
// one is found, the size and threshold passed in are ignored and blockSize is overwritten with the
// file's own. Names must begin with ':' and pass the path check, since the name becomes part of a
// disk path if the file spills.
AssetFile::Ref AssetFilePool::openEphemeralAssetFile(Err &err, uint32_t &blockSize, uint64_t size,
                                                     const char *name, int32_t spillThresholdKiB, pmbool *existed,
                                                     void *tag) {
  if (err.isError()) return {};
  const size_t length = name ? std::strlen(name) : 0;
  if (!name || name[0] != ':' || length > kMaxSpecificPathLength || !isSafeSpecificPath(name, length)) {
    PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
    return {};
  }
  impl_->lockPool();
  if (AssetFile *found = impl_->ephemeralIndex.lookupCached(name)) {
    // The reference is counted before the lock is released, so the file cannot lose its last owner
    // in between; adopt then takes over that count.
    AssetFileAccess::addRef(*found, 1);
    impl_->unlockPool();
    blockSize = found->getBlockSize();
    if (existed) *existed = true;
    return AssetFile::Ref::adopt(found);
  }
  AssetFileImpl *file = impl_->makeFile(tag);
  AssetFile::Ref ref = AssetFile::Ref::adopt(file);
  bool ok = file != nullptr;
  if (ok) {
    file->basePath = impl_->storageFolder();
    file->specificPath = name;
    ok = !file->basePath.empty() || PN_SET_ERROR(err, kErrFileIO, "No folder for ephemeral data");
  }
  ok = ok && layOutEphemeral(err, *file, blockSize, size, spillThresholdKiB);
  if (ok) {
    // Undoes the finished state set by layOutEphemeral, as no block has arrived yet.
    file->state = static_cast<uint8_t>((file->state & ~(AF_Reading | AF_ReadOnly | AF_Complete)) | AF_Receiving);
    ok = file->prepareReceiving() || PN_SET_ERROR(err, kErrFileIO, nullptr);
  }
  // The announced size is checked before anything is reserved for it.
  if (ok && staysInMemory(spillThresholdKiB, size) && size > kMaxInMemoryEphemeralBytes)
    ok = PN_SET_ERROR(err, kErrInvalidArgument, "Announced size %llu is too large to hold in memory",
                      static_cast<unsigned long long>(size));
  // An empty file has nothing to put on disk, so it stays in memory even under a negative
  // threshold.
  if (ok && size != 0) ok = file->spillIfLarge(err, false);
  ok = ok && impl_->ephemeralIndex.set(name, file);
  if (!ok) {
    ref.reset(); // the pool lock is re-entrant
    impl_->unlockPool();
    return {};
  }
  impl_->unlockPool();
  if (existed) *existed = false;
  return ref;
}

// Discards what the spill buffer held, then gives it the name, folder and threshold it needs to
// spill later. On failure it ends up without an impl_, the same as after freeBuffer.
pmbool AssetFilePool::initializeSpillBuffer(Err &err, SpillBuffer &spill, int32_t spillThresholdKiB) {
  if (err.isError()) return false;
  spill.freeBuffer();
  spill.impl_ = new (std::nothrow) SpillBufferImpl;
  if (!spill.impl_) return PN_SET_ERROR(err, kErrInternal, nullptr);
  impl_->lockPool();
  pmbool ok = true;
  if (!impl_->ephemeralEnabled) {
    ok = PN_SET_ERROR(err, kErrNotInitialized, nullptr);
  } else {
    spill.impl_->name = impl_->newEphemeralName();
    spill.impl_->folder = impl_->storageFolder();
    spill.impl_->spillThresholdKiB = spillThresholdKiB;
    if (spill.impl_->folder.empty()) ok = PN_SET_ERROR(err, kErrFileIO, "No folder for ephemeral data");
  }
  impl_->unlockPool();
  if (!ok) spill.freeBuffer();
  return ok;
}

void AssetFilePool::enableEphemeralAndSpillBufferSupport(int32_t serviceValue) {
  impl_->lockPool();
  // Only the first call generates the service id; later calls leave it unchanged, whatever
  // serviceValue they pass.
  if (!impl_->ephemeralEnabled) {
    impl_->serviceId.generate(reinterpret_cast<uintptr_t>(this), serviceValue);
    impl_->ephemeralEnabled = true;
  }
  impl_->unlockPool();
}

} // namespace Pellam::Networking
