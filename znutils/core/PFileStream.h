#pragma once
// PStream over an operating-system file. Names are UTF-8; '\' and '/' both
// separate path components.

#include <cstdint>

#include "znutils/core/PStream.h"

namespace ZnUtils {

class PFileStream : public PStream {
public:
  // Access bits.
  static constexpr uint32_t kGenericRead = 0x80000000u;
  static constexpr uint32_t kGenericWrite = 0x40000000u;
  // Share bits: what other opens of the same file may do meanwhile.
  static constexpr uint32_t kShareRead = 0x1;
  static constexpr uint32_t kShareWrite = 0x2;
  static constexpr uint32_t kShareDelete = 0x4;
  // Flag bits. Bits 0-1: 0/1 existing file, 2 open or create, 3 create or truncate.
  static constexpr int32_t kModeMask = 0x3;
  /// Create: open or create, at the end; Open with write access: existing
  /// file, at the end.
  static constexpr int32_t kModeAppend = 1;
  static constexpr int32_t kModeOpenAlways = 2;
  static constexpr int32_t kModeCreateAlways = 3;
  static constexpr int32_t kFlagSequential = 0x4;
  static constexpr int32_t kFlagWriteThrough = 0x8;
  static constexpr int32_t kFlagCreateNew = 0x10;   ///< fails when the file exists

  PFileStream();
  ~PFileStream() override;

  ErrorCode Open() override;
  ErrorCode Close() override;
  ErrorCode Flush() override;
  ErrorCode Write(const void *data, int32_t size, int32_t *written) override;
  /// After every `bytes` bytes written, starts writing them to disk in the
  /// background, so that a large file's closing flush does not wait for all
  /// of it at once; 0 (the default) leaves that to the system.
  void setWritebackStep(int64_t bytes) noexcept { writebackStep_ = bytes; }
  ErrorCode WriteString(const char *text) override;
  ErrorCode Read(void *data, int32_t size, int32_t *read) override;
  /// Reads at `position` without moving the stream; callable from several
  /// threads at once.
  ErrorCode ReadAt(int64_t position, void *data, int32_t size, int32_t *read) const;
  ErrorCode Seek(int64_t position) override;
  ErrorCode SeekOff(int64_t offset) override;
  ErrorCode SeekEnd(int64_t offset) override;
  int64_t getSize() override;
  ErrorCode Truncate() override;
  int64_t getPosition() override;
  int isEof() override;
  int isOpen() override;

  /// setFile, then Open.
  virtual ErrorCode OpenFile(const char *name, uint32_t access, uint32_t share, int32_t flags);
  /// Size of the named file, -1 when it cannot be found.
  virtual int64_t getFileSizeByName(const char *name);
  /// Stores a copy of name (null clears it) and the three values.
  virtual void setFile(const char *name, uint32_t access, uint32_t share, int32_t flags);
  /// Opens for writing with read+write access and shared reading. A non-null
  /// name replaces the stored one. Mode 1 appends; 0x10 demands a new file;
  /// otherwise the file is created or truncated.
  virtual ErrorCode Create(const char *name, int32_t flags);

  const char *getName() const noexcept { return name_; }

private:
  ErrorCode closeOpenHandle();

  int32_t openCount_ = 0;
  char *name_ = nullptr;
  uint32_t access_ = kGenericRead | kGenericWrite;
  uint32_t share_ = kShareRead;
  int32_t flags_ = 2;
  intptr_t handle_ = -1; ///< -1 when closed
  int64_t writebackStep_ = 0;
  int64_t unflushed_ = 0; ///< bytes written since the last writeback started
};

} // namespace ZnUtils
