#include "znutils/imageio/EXRInputStream.h"

#include <string>

#include <OpenEXR/Iex.h>

namespace ZnUtils {

namespace {

std::string errorText(const ErrorCode &error) {
  const CharString text = error.getText();
  return text.c_str();
}

} // namespace

EXRInputStream::EXRInputStream(const char *path, uint32_t bufferSize)
    : Imf::IStream(path ? path : ""), active_(&file_) {
  ErrorCode error = file_.OpenFile(path, PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  if (error)
    throw Iex::IoExc("Failed to open EXR file (" + errorText(error) + ")");
  if (bufferSize > 0) {
    buffered_.init(PBufferedStream::kModeRead, &file_, bufferSize);
    active_ = &buffered_;
  }
}

EXRInputStream::EXRInputStream(PStream &source, const char *name)
    : Imf::IStream(name ? name : ""), active_(&source) {}

EXRInputStream::~EXRInputStream() = default;

bool EXRInputStream::read(char c[], int n) {
  if (ErrorCode error = active_->ReadBuffer(c, n))
    throw Iex::IoExc("EXR file read failed (" + errorText(error) + ")");
  return active_->isEof() == 0;
}

uint64_t EXRInputStream::tellg() { return static_cast<uint64_t>(active_->getPosition()); }

void EXRInputStream::checkHeaderFitsTheFile() {
  constexpr uint32_t kMultiPart = 0x1000;
  constexpr int kLongestName = 256;
  constexpr int kMostAttributes = 100000;
  const int64_t start = active_->getPosition(), end = active_->getSize();
  if (start < 0 || end < 0)
    return;
  auto left = [&] { return end - active_->getPosition(); };
  // The structure is OpenEXR's to judge: the walk stops quietly where it
  // cannot follow it, and only a size past the end is refused here.
  auto readName = [&](std::string &name) {
    name.clear();
    for (int i = 0; i <= kLongestName; ++i) {
      char c;
      if (left() < 1 || active_->ReadBuffer(&c, 1))
        return false;
      if (c == 0)
        return true;
      name.push_back(c);
    }
    return false;
  };
  uint8_t head[8];
  if (left() >= 8 && !active_->ReadBuffer(head, 8)) {
    const uint32_t version = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
                             uint32_t(head[7]) << 24;
    const bool multiPart = (version & kMultiPart) != 0;
    std::string name, type;
    bool partStart = true;
    for (int count = 0; count < kMostAttributes && readName(name); ++count) {
      if (name.empty()) {
        // End of a header; in a multi-part file an empty header ends the list.
        if (!multiPart || partStart)
          break;
        partStart = true;
        continue;
      }
      partStart = false;
      uint8_t size[4];
      if (!readName(type) || left() < 4 || active_->ReadBuffer(size, 4))
        break;
      const int32_t bytes = int32_t(uint32_t(size[0]) | uint32_t(size[1]) << 8 | uint32_t(size[2]) << 16 |
                                    uint32_t(size[3]) << 24);
      if (bytes < 0 || bytes > left()) {
        (void)active_->Seek(start);
        throw Iex::InputExc("Attribute \"" + name + "\" claims " + std::to_string(bytes) +
                            " bytes, more than the file holds");
      }
      if (active_->SeekOff(bytes))
        break;
    }
  }
  seekg(uint64_t(start));
}

void EXRInputStream::seekg(uint64_t position) {
  if (ErrorCode error = active_->Seek(static_cast<int64_t>(position)))
    throw Iex::IoExc("Seek input  EXR file failed (" + errorText(error) + ")");
}

} // namespace ZnUtils
