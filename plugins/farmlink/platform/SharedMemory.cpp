/*
 * Passes messages between processes through one mapped buffer guarded by two semaphores. The
 * sender calls waitBufferFree, fills view() and calls signalDataReady; the receiver calls
 * waitDataReady, reads and calls signalBufferFree. The starting counts, ready 0 and free 1, let
 * the sender go first, and the strict alternation keeps the two sides from touching the buffer at
 * once.
 */
#include "plugins/farmlink/platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Farmlink::Platform {

namespace {

bool waitSemaphore(sem_t *s, uint32_t ms) {
  if (s == SEM_FAILED)
    return false;
  // sem_timedwait takes an absolute time, so a retry after EINTR doesn't lengthen the wait. For
  // 2700 ms from 10.5 s: 12 s and 1.2e9 ns, carried over to 13.2 s.
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  for (;;) {
    if (sem_timedwait(s, &deadline) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

sem_t *openSemaphore(const char *name, bool create, unsigned initial) {
  if (create)
    return sem_open(name, O_CREAT | O_EXCL, 0600, initial);
  return sem_open(name, 0);
}

} // namespace

SharedChannel::~SharedChannel() { close(); }

bool SharedChannel::open(const char *baseName, size_t size, bool create) {
  // Must come before the names are rewritten: an owner unlinks its former objects by the names
  // still stored here.
  close();
  const unsigned uid = static_cast<unsigned>(geteuid());
  std::snprintf(names_[0], sizeof names_[0], "/%s_u%u_buf", baseName, uid);
  std::snprintf(names_[1], sizeof names_[1], "/%s_u%u_ready", baseName, uid);
  std::snprintf(names_[2], sizeof names_[2], "/%s_u%u_free", baseName, uid);
  if (create)
    unlinkNames();
  // An opener that arrives before the creator's ftruncate finds size 0, not the size it expects,
  // and fails.
  const int fd = create ? shm_open(names_[0], O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                        : shm_open(names_[0], O_RDWR | O_CLOEXEC, 0);
  if (fd < 0)
    return false;
  struct stat st;
  // Someone else's object under our name is not used.
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
      (create && ftruncate(fd, static_cast<off_t>(size)) != 0) ||
      (!create && static_cast<size_t>(st.st_size) != size)) {
    ::close(fd);
    return false;
  }
  void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (view == MAP_FAILED)
    return false;
  view_ = view;
  size_ = size;
  ready_ = openSemaphore(names_[1], create, 0);
  free_ = openSemaphore(names_[2], create, 1);
  // Set before the semaphores are checked, so that close() also removes the names of a
  // half-created channel.
  owner_ = create;
  if (ready_ == SEM_FAILED || free_ == SEM_FAILED) {
    close();
    return false;
  }
  return true;
}

bool SharedChannel::waitBufferFree(uint32_t ms) { return waitSemaphore(free_, ms); }
void SharedChannel::signalDataReady() {
  if (ready_ != SEM_FAILED)
    sem_post(ready_);
}
bool SharedChannel::waitDataReady(uint32_t ms) { return waitSemaphore(ready_, ms); }
void SharedChannel::signalBufferFree() {
  if (free_ != SEM_FAILED)
    sem_post(free_);
}

void SharedChannel::unlinkNames() {
  // The names are empty until the first open().
  if (!names_[0][0])
    return;
  shm_unlink(names_[0]);
  sem_unlink(names_[1]);
  sem_unlink(names_[2]);
}

void SharedChannel::close() {
  if (view_)
    munmap(view_, size_);
  view_ = nullptr;
  if (ready_ != SEM_FAILED)
    sem_close(ready_);
  if (free_ != SEM_FAILED)
    sem_close(free_);
  ready_ = free_ = SEM_FAILED;
  if (owner_)
    unlinkNames();
  owner_ = false;
}

} // namespace Farmlink::Platform
