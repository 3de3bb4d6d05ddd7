#include "znutils/znscene/parser/platform/SceneFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZnUtils::SceneFileSystem {

namespace {

class FileTextSource final : public TextSource {
public:
  explicit FileTextSource(int fd) : fd_(fd) {}
  ~FileTextSource() override { close(); }

  bool open(CharString &errorText) override {
    if (fd_ < 0)
      errorText = "file is closed";
    return fd_ >= 0;
  }
  bool isOpen() const override { return fd_ >= 0; }
  int64_t read(char *buffer, int64_t n, CharString &errorText) override {
    if (fd_ < 0) {
      errorText = "file is closed";
      return -1;
    }
    int64_t total = 0;
    while (total < n) {
      ssize_t got = ::read(fd_, buffer + total, static_cast<size_t>(n - total));
      if (got < 0) {
        if (errno == EINTR)
          continue;
        errorText = std::strerror(errno);
        return -1;
      }
      if (got == 0)
        break;
      total += got;
    }
    return total;
  }
  bool seek(int64_t position) override { return fd_ >= 0 && ::lseek(fd_, position, SEEK_SET) == position; }
  int64_t position() const override { return fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1; }
  int64_t size() const override {
    struct stat st;
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }
  void close() override {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

} // namespace

std::unique_ptr<TextSource> openFile(const CharString &path) {
  if (path.empty())
    return nullptr;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileTextSource>(fd);
}

CharString currentDirectory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? CharString(buffer) : CharString();
}

bool environmentFlag(const char *name) {
  const char *value = std::getenv(name);
  return value && value[0] == '1' && value[1] == 0;
}

} // namespace ZnUtils::SceneFileSystem
