#pragma once
// One direction of the shared-memory channel: a shared buffer and two
// semaphores (data ready, buffer free) under names private to the user.
// Objects are created mode 0600 with the user's id in the name; opening
// checks that the objects belong to this user.

#include <semaphore.h>

#include <cstddef>
#include <cstdint>

namespace Farmlink::Platform {

class SharedChannel {
public:
  SharedChannel() = default;
  ~SharedChannel();
  SharedChannel(const SharedChannel &) = delete;
  SharedChannel &operator=(const SharedChannel &) = delete;

  /// `create`: remove stale objects of that name and create fresh ones
  /// (buffer free, no data). Otherwise open the existing objects. False when
  /// any object cannot be had.
  bool open(const char *baseName, size_t size, bool create);
  bool isOpen() const noexcept { return view_ != nullptr; }

  uint8_t *view() const noexcept { return static_cast<uint8_t *>(view_); }
  size_t size() const noexcept { return size_; }

  bool waitBufferFree(uint32_t ms);
  void signalDataReady();
  bool waitDataReady(uint32_t ms);
  void signalBufferFree();

  /// Removes the names (the objects live on while mapped or open).
  void unlinkNames();

private:
  void close();

  char names_[3][96] = {};
  void *view_ = nullptr;
  size_t size_ = 0;
  sem_t *ready_ = SEM_FAILED;
  sem_t *free_ = SEM_FAILED;
  bool owner_ = false;
};

} // namespace Farmlink::Platform
