#pragma once
// Helpers of the farmlink tests: a private network namespace for the test
// process, and in-memory streams.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "znutils/core/PStream.h"

namespace Farmlink::Test {

/// Moves the calling thread (and the threads it starts later) into a new
/// network namespace with its loopback up; once per process. False where
/// namespaces cannot be made: the caller skips.
bool privateNetwork();

/// A PStream over a byte vector, for sources and sinks.
class MemoryStream final : public ZnUtils::PStream {
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  ZnUtils::ErrorCode Open() override;
  ZnUtils::ErrorCode Close() override;
  ZnUtils::ErrorCode Flush() override { return {}; }
  ZnUtils::ErrorCode Write(const void *data, int32_t size, int32_t *written) override;
  ZnUtils::ErrorCode WriteString(const char *text) override { return writeCharacters("MemoryStream", text); }
  ZnUtils::ErrorCode Read(void *data, int32_t size, int32_t *read) override;
  ZnUtils::ErrorCode Seek(int64_t position) override;
  ZnUtils::ErrorCode SeekOff(int64_t offset) override { return Seek(position_ + offset); }
  ZnUtils::ErrorCode SeekEnd(int64_t offset) override { return Seek(static_cast<int64_t>(bytes_.size()) + offset); }
  int64_t getSize() override { return static_cast<int64_t>(bytes_.size()); }
  int64_t getPosition() override { return position_.load(); }
  int isEof() override { return position_ >= static_cast<int64_t>(bytes_.size()); }
  int isOpen() override { return open_; }

  const std::vector<uint8_t> &bytes() const { return bytes_; }
  int opens = 0;
  int closes = 0;
  bool refuseOpen = false; ///< Open fails, the stream stays closed

private:
  std::vector<uint8_t> bytes_;
  std::atomic<int64_t> position_{0};
  int open_ = 0;
};

/// Polls pred every 5 ms for up to ms; its last answer.
template <class Pred> bool eventually(Pred pred, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (pred())
      return true;
    ::usleep(5000);
  }
  return pred();
}

/// A raw TCP socket connected to 127.0.0.1:port, or -1.
int loopbackConnect(int port);
/// A raw TCP socket listening on 127.0.0.1:port, or -1.
int loopbackListen(int port);

/// n bytes of a repeatable pattern.
std::vector<uint8_t> patternBytes(size_t n, uint32_t seed = 1);

} // namespace Farmlink::Test
