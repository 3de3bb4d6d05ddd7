#include "znutils/znscene/parser/platform/SceneFileSystem.h"

#include <algorithm>
#include <cstring>

#include "znutils/core/platform/FileSystem.h"
#include "znutils/core/platform/System.h"

namespace ZnUtils::SceneFileSystem {

namespace {

// A read-only file of the core file layer as a text source.
class FileTextSource final : public TextSource {
public:
  explicit FileTextSource(intptr_t file) : file_(file) {}
  ~FileTextSource() override { close(); }

  bool open(CharString &errorText) override {
    if (file_ == Platform::kInvalidFile)
      errorText = "file is closed";
    return file_ != Platform::kInvalidFile;
  }
  bool isOpen() const override { return file_ != Platform::kInvalidFile; }
  int64_t read(char *buffer, int64_t n, CharString &errorText) override {
    if (file_ == Platform::kInvalidFile) {
      errorText = "file is closed";
      return -1;
    }
    int64_t total = 0;
    while (total < n) {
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
    file_ = Platform::kInvalidFile;
  }

private:
  intptr_t file_;
};

} // namespace

std::unique_ptr<TextSource> openFile(const CharString &path, bool &notRegular) {
  notRegular = false;
  if (path.empty())
    return nullptr;
  Platform::FileStatus status;
  if (Platform::statPath(path.c_str(), &status) != 0 || status.isDirectory)
    return nullptr;
  if (!status.isRegular) {
    notRegular = true;
    return nullptr;
  }
  Platform::OpenRequest request;
  request.access = 0x80000000u;
  request.share = 1 | 2 | 4;
  intptr_t file = Platform::kInvalidFile;
  if (Platform::openFile(path.c_str(), request, &file) != 0)
    return nullptr;
  return std::make_unique<FileTextSource>(file);
}

CharString currentDirectory() { return CharString(Platform::currentFolder().c_str()); }

bool environmentFlag(const char *name) { return Platform::environmentFlag(name); }

const char *environmentText(const char *name) { return Platform::environmentValue(name); }

} // namespace ZnUtils::SceneFileSystem
