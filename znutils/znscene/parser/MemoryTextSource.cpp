/*
 * Serves bytes in memory through the TextSource interface. The read position stays between 0 and
 * the size, since reads are cut to what is left and seeks are clamped. Opening and closing change
 * nothing, so reading works before the one and after the other.
 */
#include <algorithm>
#include <cstring>

#include "znutils/znscene/parser/TextSource.h"

namespace ZnUtils {

namespace {

class MemoryTextSource final : public TextSource {
public:
  MemoryTextSource(const CharString &text, const char *data, int64_t size)
      : text_(text), data_(data), size_(size < 0 ? 0 : size) {}

  bool open(CharString &) override { return true; }
  bool isOpen() const override { return true; }
  int64_t read(char *buffer, int64_t n, CharString &) override {
    // With 10 bytes and position 8, a read of 4 returns 2 and the next returns 0. A negative n
    // also reads nothing.
    int64_t count = std::max<int64_t>(0, std::min(n, size_ - position_));
    if (count > 0)
      std::memcpy(buffer, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
  }
  bool seek(int64_t position) override {
    if (position < 0)
      return false;
    // Seeking past the end succeeds and stops at the end.
    position_ = std::min(position, size_);
    return true;
  }
  int64_t position() const override { return position_; }
  int64_t size() const override { return size_; }
  void close() override {}

private:
  CharString text_; // keeps shared text alive; empty for borrowed bytes
  const char *data_;
  int64_t size_;
  int64_t position_ = 0;
};

} // namespace

std::unique_ptr<TextSource> makeMemorySource(const CharString &text) {
  return std::make_unique<MemoryTextSource>(text, text.ptr(), text.length());
}

// The bytes are not copied, so the caller must keep them alive as long as the source. Null data
// gets size 0, which keeps read from touching the pointer.
std::unique_ptr<TextSource> makeBorrowedMemorySource(const char *data, int64_t size) {
  return std::make_unique<MemoryTextSource>(CharString(), data, data ? size : 0);
}

} // namespace ZnUtils
