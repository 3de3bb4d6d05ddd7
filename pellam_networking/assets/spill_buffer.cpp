// SpillBuffer: bytes in memory until the threshold, then in a private spill file.
#include <cstring>
#include <new>

#include "pellam_networking_private/AssetPaths.h"
#include "pellam_networking_private/AssetPoolImpl.h"
#include "pellam_utils.h"

namespace Pellam::Networking {

// Collects bytes in memory and moves them to a private file when an append would reach the
// threshold; from then on every append goes to that file. The destructor takes the path out of the
// exit registry and closes the file, which also deletes it. SpillBuffer creates its impl_ on the
// first append if initializeSpillBuffer has not done so.
SpillBufferImpl::~SpillBufferImpl() {
  if (spillFile.isOpen()) AssetFilePoolImpl::forgetSpillFile(spillPath.ptr());
  spillFile.close();
}

// Needs folder and name to make a path. The memory copy is freed only after it was written in
// full.
bool SpillBufferImpl::spill() {
  ZnUtils::CharString path;
  if (!composeAssetPath(folder, name, path)) return false;
  ZnUtils::deleteFile(path.ptr());
  Err quiet;
  if (!spillFile.create(quiet, false, path.ptr())) return false;
  spillFile.setAutoDeleteOnClose(path.ptr());
  spillPath = path;
  AssetFilePoolImpl::rememberSpillFile(path.ptr());
  if (!spillFile.truncateAt(0) || memory.saveToNative(spillFile.handle) != 0) return false;
  memory.freeBuffer(); // not read again once on disk
  return true;
}

namespace {
// Whether n more bytes go to the spill file (making it first when needed).
bool goesToFile(SpillBufferImpl &s, uint64_t n, bool &failed) {
  failed = false;
  if (s.isSpilled()) return true;
  const int64_t t = s.spillThresholdKiB;
  if (t == 0) return false;
  // With a threshold of 1, holding 1000 bytes, 23 more stay in memory and 24 more cause the spill.
  if (t > 0 && static_cast<uint64_t>(s.memory.getLength()) + n < static_cast<uint64_t>(t) * 1024u) return false;
  failed = !s.spill();
  return true;
}
} // namespace

pmbool SpillBuffer::append(const void *data, uint64_t n) {
  if (!impl_) impl_ = new (std::nothrow) SpillBufferImpl;
  if (!impl_) return false;
  if (n == 0) return true;
  if (!data) return false;
  bool failed = false;
  if (!goesToFile(*impl_, n, failed)) {
    impl_->memory.append(data, static_cast<size_t>(n));
    return true;
  }
  return !failed && impl_->spillFile.write(data, n);
}

// The source's bytes are moved or written out, and it is emptied even when the write fails.
pmbool SpillBuffer::appendBuf(Buffer &buffer) {
  if (!impl_) impl_ = new (std::nothrow) SpillBufferImpl;
  if (!impl_) {
    buffer.freeBuffer();
    return false;
  }
  const uint64_t n = buffer.getLength();
  if (n == 0) return true;
  bool failed = false;
  if (!goesToFile(*impl_, n, failed)) {
    impl_->memory.appendBuf(buffer);
    return true;
  }
  const bool ok = !failed && buffer.saveToNative(impl_->spillFile.handle) == 0;
  buffer.freeBuffer();
  return ok;
}

uint64_t SpillBuffer::getLength() const {
  if (!impl_) return 0;
  if (!impl_->isSpilled()) return impl_->memory.getLength();
  uint64_t size = 0;
  // UINT64_MAX reports that the file length could not be read, as distinct from an empty buffer.
  return impl_->spillFile.getFileLength(&size) ? size : UINT64_MAX;
}

bool SpillBuffer::isSpilled() const { return impl_ && impl_->isSpilled(); }

void SpillBuffer::freeBuffer() {
  delete impl_;
  impl_ = nullptr;
}

} // namespace Pellam::Networking
