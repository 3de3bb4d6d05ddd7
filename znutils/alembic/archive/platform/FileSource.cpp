/*
 * Opens a regular file and serves its bytes in two ways: view lends a pointer into a mapping, or
 * null when there is none, and read copies through pread. The size is taken once at opening and is
 * what view checks against. The source owns the descriptor and closes it on destruction.
 */
#include "znutils/alembic/archive/detail/ByteSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/core/platform/MappedFile.h"

// The archive's file access: positioned reads of a regular file, and its
// bytes in place through a read-only mapping when the system grants one.
namespace ZnAbc::detail {
namespace {

class FileSource final : public ByteSource {
public:
  FileSource(int fd, uint64_t size, std::string name)
      : fd_(fd), size_(size), name_(std::move(name)), mapping_(ZnUtils::Platform::MappedFile::map(fd, size)) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  const std::string &name() const override { return name_; }
  const uint8_t *view(uint64_t offset, size_t n) const override {
    // Compares n with the space left, since offset + n could wrap around; the offset test must
    // come first to keep the subtraction from underflowing.
    if (!mapping_ || offset > size_ || n > size_ - offset) return nullptr;
    return mapping_->data() + offset;
  }
  bool lostBytes() const override { return mapping_ && mapping_->lostBytes(); }
  void read(uint64_t offset, void *dst, size_t n) const override {
    checkRange(*this, offset, n);
    auto *out = static_cast<uint8_t *>(dst);
    while (n > 0) {
      // Leaves the file position alone, so concurrent reads do not disturb each other; it may
      // return fewer bytes than asked, hence the loop.
      ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      // Zero means the file ends before the requested bytes.
      if (got <= 0)
        throw Exception("cannot read \"" + name_ + "\" at offset " + std::to_string(offset) + ": " +
                        (got < 0 ? std::strerror(errno) : "unexpected end of file"));
      out += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
  }

private:
  int fd_;
  uint64_t size_;
  std::string name_;
  std::unique_ptr<ZnUtils::Platform::MappedFile> mapping_;
};

}  // namespace

std::shared_ptr<ByteSource> openFileSource(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Exception("cannot open \"" + path + "\": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Exception("\"" + path + "\" is not a regular file");
  }
  return std::make_shared<FileSource>(fd, static_cast<uint64_t>(st.st_size), path);
}

}  // namespace ZnAbc::detail
