#include "znutils/core/PBufferedStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ZnUtils {
namespace {

// Flush and Close report the later failure's records in front of the earlier.
ErrorCode combine(ErrorCode first, const ErrorCode &second) {
  if (second) first.pushChain(second);
  return first;
}

} // namespace

PBufferedStream::PBufferedStream(int32_t mode, PStream *inner, uint32_t bufferSize) {
  init(mode, inner, bufferSize);
}

PBufferedStream::~PBufferedStream() {
  // A failure stays recorded on the inner stream, whose Close reports it.
  if (mode_ == kModeWrite && inner_) writePending();
  std::free(buffer_);
}

void PBufferedStream::init(int32_t mode, PStream *inner, uint32_t bufferSize) {
  // Bytes still buffered for the old inner stream are written first, as the
  // destructor does: clearing the state would drop them without a word.
  if (mode_ == kModeWrite && inner_) writePending();
  if (bufferSize != bufferSize_ || !buffer_) {
    std::free(buffer_);
    buffer_ = bufferSize > 0 ? static_cast<uint8_t *>(std::malloc(bufferSize)) : nullptr;
    bufferSize_ = buffer_ ? bufferSize : 0;
  }
  mode_ = mode;
  // Without a buffer nothing can be transferred, and a reading block start
  // would divide by the zero size: treat it as not initialised.
  inner_ = buffer_ ? inner : nullptr;
  bufferStart_ = 0;
  pos_ = 0;
  valid_ = 0;
  loaded_ = atEnd_ = dirty_ = false;
}

ErrorCode PBufferedStream::notInitialized(const char *context) const {
  return ErrorCode(context, -1, "Not initialized");
}

ErrorCode PBufferedStream::writePending() {
  if (!dirty_ || !loaded_) return ErrorCode();
  ErrorCode error;
  // Reading leaves the inner stream behind the block; put it back first.
  if (mode_ == kModeRead) error = inner_->Seek(bufferStart_);
  if (!error) error = inner_->WriteBuffer(buffer_, valid_);
  dirty_ = false;
  loaded_ = false;
  return error;
}

ErrorCode PBufferedStream::prepareBuffer() {
  if (mode_ == kModeRead) {
    if (loaded_ && pos_ < valid_) return ErrorCode();
    if (dirty_) {
      if (ErrorCode error = writePending()) return error;
    }
    const int64_t position = bufferStart_ + pos_;
    const int64_t blockStart = position - position % bufferSize_;
    if (ErrorCode error = inner_->Seek(blockStart)) return error;
    int32_t got = 0;
    ErrorCode error = inner_->Read(buffer_, static_cast<int32_t>(bufferSize_), &got);
    if (error) return error;
    valid_ = got;
    bufferStart_ = blockStart;
    pos_ = static_cast<int32_t>(std::min<int64_t>(position - blockStart, valid_));
    atEnd_ = inner_->isEof() != 0;
    loaded_ = true;
    return ErrorCode();
  }
  if (loaded_ && pos_ < valid_) return ErrorCode();
  const bool wasLoaded = loaded_;
  if (!loaded_) {
    bufferStart_ += pos_;
    if (pos_ != valid_) {
      if (ErrorCode error = inner_->Seek(bufferStart_)) return error;
    }
    pos_ = valid_ = 0;
  } else if (valid_ >= static_cast<int64_t>(bufferSize_)) {
    if (ErrorCode error = writePending()) return error;
    bufferStart_ += valid_;
    pos_ = valid_ = 0;
  }
  if (!wasLoaded) atEnd_ = bufferStart_ + bufferSize_ >= inner_->getSize();
  loaded_ = true;
  return ErrorCode();
}

ErrorCode PBufferedStream::Open() {
  if (!inner_) return notInitialized("PBufferedStream::Open");
  return inner_->Open();
}

ErrorCode PBufferedStream::Close() {
  if (!inner_) return notInitialized("PBufferedStream::Close");
  ErrorCode pending = writePending();
  if (pending && !inner_->writeError()) recordWriteError(pending);
  ErrorCode closed = inner_->Close();
  // An inner stream opened again starts at its beginning: keeping the old
  // position would record offsets that are not where the bytes land.
  bufferStart_ = 0;
  pos_ = valid_ = 0;
  loaded_ = atEnd_ = dirty_ = false;
  return combine(takeWriteError(), closed);
}

ErrorCode PBufferedStream::Flush() {
  if (!inner_) return notInitialized("PBufferedStream::Flush");
  ErrorCode pending = writePending();
  loaded_ = false;
  return combine(std::move(pending), inner_->Flush());
}

ErrorCode PBufferedStream::Write(const void *data, int32_t size, int32_t *written) {
  if (written) *written = 0;
  if (!inner_) return notInitialized("PBufferedStream::Write");
  const auto *bytes = static_cast<const uint8_t *>(data);
  int32_t total = 0;
  ErrorCode error;
  while (total < size) {
    error = prepareBuffer();
    if (error) break;
    const int32_t room = static_cast<int32_t>(bufferSize_) - pos_;
    const int32_t count = std::min(size - total, room);
    if (count <= 0) break;
    std::memcpy(buffer_ + pos_, bytes + total, static_cast<size_t>(count));
    pos_ += count;
    valid_ = std::max(valid_, pos_);
    dirty_ = true;
    total += count;
  }
  if (written) *written = total;
  // Failures of the inner writes are already kept by the inner stream.
  if (error && !inner_->writeError()) recordWriteError(error);
  return error;
}

ErrorCode PBufferedStream::WriteString(const char *text) {
  return writeCharacters("PBufferedStream::WriteString", text);
}

ErrorCode PBufferedStream::Read(void *data, int32_t size, int32_t *read) {
  if (read) *read = 0;
  if (!inner_) return notInitialized("PBufferedStream::Read");
  auto *bytes = static_cast<uint8_t *>(data);
  int32_t total = 0;
  ErrorCode error;
  while (total < size) {
    error = prepareBuffer();
    if (error) break;
    const int32_t count = std::min(size - total, valid_ - pos_);
    if (count <= 0) break;
    std::memcpy(bytes + total, buffer_ + pos_, static_cast<size_t>(count));
    pos_ += count;
    total += count;
  }
  if (read) *read = total;
  return error;
}

ErrorCode PBufferedStream::Seek(int64_t position) {
  if (!inner_) return notInitialized("PBufferedStream::Seek");
  // A negative block start would make the next read copy from before the
  // buffer.
  if (position < 0)
    return ErrorCode("PBufferedStream::Seek", -1, "Invalid position %lli",
                     static_cast<long long>(position));
  if (loaded_ && position >= bufferStart_ && position < bufferStart_ + valid_) {
    pos_ = static_cast<int32_t>(position - bufferStart_);
    return ErrorCode();
  }
  if (mode_ == kModeWrite) {
    ErrorCode pending = writePending();
    ErrorCode sought = inner_->Seek(position);
    loaded_ = false;
    bufferStart_ = position;
    pos_ = valid_ = 0;
    return combine(std::move(pending), sought);
  }
  ErrorCode pending = writePending(); // only after writes in read mode
  loaded_ = false;
  bufferStart_ = position;
  pos_ = 0;
  return combine(std::move(pending), inner_->Seek(position));
}

ErrorCode PBufferedStream::SeekOff(int64_t offset) { return Seek(getPosition() + offset); }

ErrorCode PBufferedStream::SeekEnd(int64_t offset) {
  if (!inner_) return notInitialized("PBufferedStream::SeekEnd");
  ErrorCode pending = writePending();
  ErrorCode sought = inner_->SeekEnd(offset);
  loaded_ = false;
  // An inner stream that cannot tell its position (-1) must not leave a
  // negative block start behind.
  int64_t position = inner_->getPosition();
  bufferStart_ = position < 0 ? 0 : position;
  pos_ = 0;
  if (mode_ == kModeWrite) valid_ = 0;
  return combine(std::move(pending), sought);
}

int64_t PBufferedStream::getSize() {
  if (!inner_) return 0;
  if (ErrorCode pending = writePending()) {
    if (!inner_->writeError()) recordWriteError(pending);
  }
  return inner_->getSize();
}

int64_t PBufferedStream::getPosition() { return bufferStart_ + pos_; }

int PBufferedStream::isEof() {
  if (!inner_) return 1; // nothing to read, and no inner stream to ask
  if (!loaded_) {
    // The inner position may lag behind (after Flush, or a fresh init over
    // a used stream): judge the logical position instead.
    const int64_t size = inner_->getSize();
    if (size < 0) return inner_->isEof();
    return bufferStart_ + pos_ >= size ? 1 : 0;
  }
  if (!atEnd_) return 0;
  if (mode_ == kModeRead) return pos_ >= valid_ ? 1 : 0;
  if (inner_->isEof()) return pos_ >= valid_ ? 1 : 0;
  return bufferStart_ + pos_ >= inner_->getSize() ? 1 : 0;
}

int PBufferedStream::isOpen() { return inner_ ? inner_->isOpen() : 0; }

} // namespace ZnUtils
