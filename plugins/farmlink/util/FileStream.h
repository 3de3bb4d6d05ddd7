#pragma once
// The plug-in's file stream: a PStream over a POSIX file. It remembers how
// it was opened, so the transport can open it again when a stream starts.
// Empty names are refused ("Empty file name").

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/PStream.h"

namespace Farmlink {

class FileStream final : public ZnUtils::PStream {
public:
  FileStream() = default;
  ~FileStream() override;

  /// Creates (truncates) a file for writing, mode 0600.
  ZnUtils::ErrorCode Create(const char *name);
  /// Opens an existing file for reading.
  ZnUtils::ErrorCode OpenFile(const char *name);
  const char *name() const { return name_.c_str(); }

  ZnUtils::ErrorCode Open() override;
  ZnUtils::ErrorCode Close() override;
  ZnUtils::ErrorCode Flush() override { return {}; }
  ZnUtils::ErrorCode Write(const void *data, int32_t size, int32_t *written) override;
  ZnUtils::ErrorCode WriteString(const char *text) override {
    return writeCharacters("FileStream::WriteString", text);
  }
  ZnUtils::ErrorCode Read(void *data, int32_t size, int32_t *read) override;
  ZnUtils::ErrorCode Seek(int64_t position) override;
  ZnUtils::ErrorCode SeekOff(int64_t offset) override;
  ZnUtils::ErrorCode SeekEnd(int64_t offset) override;
  int64_t getSize() override;
  int64_t getPosition() override;
  int isEof() override { return getPosition() >= getSize(); }
  int isOpen() override { return fd_ >= 0 ? 1 : 0; }

private:
  ZnUtils::ErrorCode openWith(const char *context, bool truncate);

  ZnUtils::CharString name_;
  bool writing_ = false;
  bool created_ = false;
  int fd_ = -1;
};

} // namespace Farmlink
