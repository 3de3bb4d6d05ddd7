/*
 * Opens scene files as text sources and passes working directory and environment queries on to the
 * core platform layer. openFile checks what the path names, opens it and hands the handle, with
 * the status taken from that handle, to a FileTextSource. The source keeps path and status after a
 * close, so that a later open can compare the file it finds with the first one.
 */
#include "znutils/znscene/parser/platform/SceneFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "znutils/core/platform/FileSystem.h"
#include "znutils/core/platform/System.h"

namespace ZnUtils::SceneFileSystem {

namespace {

// Used for the first open and for every reopening, so both ask for the same access.
Platform::OpenRequest readRequest() {
  Platform::OpenRequest request;
  request.access = 0x80000000u;
  request.share = 1 | 2 | 4;
  return request;
}

// A read-only file of the core file layer as a text source. Closed, it opens
// again by its name, but only onto the file it was first opened on, with
// the same size and modification time: a literal read back later must come
// from the text that was parsed.
class FileTextSource final : public TextSource {
public:
  // Takes over the already open handle, which the destructor closes; the status is what later
  // openings are measured against.
  FileTextSource(const CharString &path, intptr_t file, const Platform::FileStatus &status)
      : path_(path), file_(file), status_(status) {}
  ~FileTextSource() override { close(); }

  bool open(CharString &errorText) override {
    if (file_ != Platform::kInvalidFile)
      return true;
    intptr_t file = Platform::kInvalidFile;
    if (const int error = Platform::openFile(path_.c_str(), readRequest(), &file)) {
      errorText = std::strerror(error);
      return false;
    }
    Platform::FileStatus now;
    // Checked on the new handle rather than on the path, so the file compared is the one that will
    // be read. The handle is not yet in file_, so a mismatch must close it here.
    if (Platform::statFile(file, &now) != 0 || now.device != status_.device || now.inode != status_.inode ||
        now.size != status_.size || now.modificationTime != status_.modificationTime) {
      Platform::closeFile(file);
      errorText = "the file changed since it was read";
      return false;
    }
    file_ = file;
    return true;
  }
  bool isOpen() const override { return file_ != Platform::kInvalidFile; }
  // Returns fewer than n bytes only at the end of the file. An error gives -1 even when earlier
  // chunks already reached the buffer.
  int64_t read(char *buffer, int64_t n, CharString &errorText) override {
    if (file_ == Platform::kInvalidFile) {
      errorText = "file is closed";
      return -1;
    }
    int64_t total = 0;
    while (total < n) {
      // The platform call counts in 32 bits, so larger requests are split: 3 GiB takes three
      // chunks of 1 GiB.
      const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(n - total, 1 << 30));
      int32_t got = 0;
      if (const int error = Platform::readFile(file_, buffer + total, chunk, &got)) {
        errorText = std::strerror(error);
        return -1;
      }
      if (got == 0)
        break;
      total += got;
    }
    return total;
  }
  bool seek(int64_t position) override {
    int64_t now = -1;
    return file_ != Platform::kInvalidFile &&
           Platform::seekFile(file_, position, Platform::SeekFrom::Start, &now) == 0 && now == position;
  }
  // A seek by zero from the current place reports the position without moving it.
  int64_t position() const override {
    int64_t now = -1;
    return file_ != Platform::kInvalidFile && Platform::seekFile(file_, 0, Platform::SeekFrom::Current, &now) == 0
               ? now
               : -1;
  }
  int64_t size() const override {
    int64_t bytes = -1;
    return file_ != Platform::kInvalidFile && Platform::fileSize(file_, &bytes) == 0 ? bytes : -1;
  }
  void close() override {
    if (file_ != Platform::kInvalidFile)
      Platform::closeFile(file_);
    // Marks the source closed, so a second close or the destructor does not close the handle
    // again.
    file_ = Platform::kInvalidFile;
  }
  // Answers from the stored status, so it also works while the source is closed.
  bool identity(uint64_t &device, uint64_t &inode) const override {
    device = status_.device;
    inode = status_.inode;
    return true;
  }

private:
  CharString path_;
  intptr_t file_;
  Platform::FileStatus status_;
};

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR || error == EISDIR; }

} // namespace

std::unique_ptr<TextSource> openFile(const CharString &path, OpenFailure &failure, CharString &errorText) {
  // The early returns for an empty path, a missing file or a folder keep this value and leave
  // errorText untouched.
  failure = OpenFailure::Missing;
  if (path.empty())
    return nullptr;
  Platform::FileStatus status;
  // The kind of file is checked before opening, because opening a FIFO for reading can itself
  // block until a writer appears.
  if (const int error = Platform::statPath(path.c_str(), &status)) {
    if (!isMissing(error)) {
      failure = OpenFailure::Other;
      errorText = std::strerror(error);
    }
    return nullptr;
  }
  if (status.isDirectory)
    return nullptr;
  if (!status.isRegular) {
    failure = OpenFailure::NotRegular;
    errorText = "not a regular file";
    return nullptr;
  }
  intptr_t file = Platform::kInvalidFile;
  if (const int error = Platform::openFile(path.c_str(), readRequest(), &file)) {
    if (!isMissing(error)) {
      failure = OpenFailure::Other;
      errorText = std::strerror(error);
    }
    return nullptr;
  }
  // The status of what was opened, not of what the name meant a moment ago.
  if (const int error = Platform::statFile(file, &status)) {
    // No FileTextSource owns the handle yet, so it has to be closed by hand.
    Platform::closeFile(file);
    failure = OpenFailure::Other;
    errorText = std::strerror(error);
    return nullptr;
  }
  failure = OpenFailure::None;
  return std::make_unique<FileTextSource>(path, file, status);
}

CharString currentDirectory() { return CharString(Platform::currentFolder().c_str()); }

bool environmentFlag(const char *name) { return Platform::environmentFlag(name); }

const char *environmentText(const char *name) { return Platform::environmentValue(name); }

} // namespace ZnUtils::SceneFileSystem
