#include "znutils/core/platform/MappedFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace ZnUtils::Platform {
namespace {

// One guarded mapping. The signal handler reads the slots without locks, so
// they hold atomics only; `end` is published before `begin`, and a slot is
// cleared (begin first) before its pages are unmapped.
struct GuardSlot {
  std::atomic<bool> used{false};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> lost{false};
};

constexpr size_t kGuardSlots = 256;
GuardSlot guardSlots[kGuardSlots];
struct sigaction previousBusAction;
uintptr_t pageSize = 4096;

void callPreviousHandler(int signal, siginfo_t *info, void *context) {
  if (previousBusAction.sa_flags & SA_SIGINFO) {
    if (previousBusAction.sa_sigaction) {
      previousBusAction.sa_sigaction(signal, info, context);
      return;
    }
  } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
    previousBusAction.sa_handler(signal);
    return;
  }
  // The default action: put it back. A faulting access runs again on return
  // and ends the process as it would have without us; a signal that was
  // sent is sent again (it stays blocked until the handler returns).
  sigaction(SIGBUS, &previousBusAction, nullptr);
  if (info->si_code <= 0)
    raise(signal);
}

void onBusError(int signal, siginfo_t *info, void *context) {
  const int savedErrno = errno;
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardSlot &slot : guardSlots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_acquire))
      continue;
    void *page = reinterpret_cast<void *>(address & ~(pageSize - 1));
    if (mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
      break;
    slot.lost.store(true, std::memory_order_release);
    errno = savedErrno;
    return;
  }
  errno = savedErrno;
  callPreviousHandler(signal, info, context);
}

bool installGuard() noexcept {
  static const bool installed = [] {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0)
      pageSize = uintptr_t(page);
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &previousBusAction) == 0;
  }();
  return installed;
}

} // namespace

std::unique_ptr<MappedFile> MappedFile::map(int fd, uint64_t size) noexcept {
  if (size == 0 || size > uint64_t(SIZE_MAX) || !installGuard())
    return nullptr;
  size_t slot = 0;
  for (bool expected = false; slot < kGuardSlots; ++slot, expected = false)
    if (guardSlots[slot].used.compare_exchange_strong(expected, true))
      break;
  if (slot == kGuardSlots)
    return nullptr;
  void *data = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
  std::unique_ptr<MappedFile> file;
  if (data != MAP_FAILED)
    file.reset(new (std::nothrow) MappedFile(static_cast<const uint8_t *>(data), size, slot));
  if (!file) {
    if (data != MAP_FAILED)
      munmap(data, size_t(size));
    guardSlots[slot].used.store(false, std::memory_order_release);
    return nullptr;
  }
  GuardSlot &guard = guardSlots[slot];
  guard.lost.store(false);
  guard.end.store(reinterpret_cast<uintptr_t>(data) + size_t(size), std::memory_order_release);
  guard.begin.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
  return file;
}

MappedFile::~MappedFile() {
  GuardSlot &guard = guardSlots[slot_];
  guard.begin.store(0, std::memory_order_release);
  guard.end.store(0, std::memory_order_release);
  munmap(const_cast<uint8_t *>(data_), size_t(size_));
  guard.used.store(false, std::memory_order_release);
}

bool MappedFile::lostBytes() const noexcept { return guardSlots[slot_].lost.load(std::memory_order_acquire); }

} // namespace ZnUtils::Platform
