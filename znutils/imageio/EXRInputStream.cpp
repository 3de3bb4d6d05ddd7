#include "znutils/imageio/EXRInputStream.h"

#include <cstring>
#include <string>
#include <utility>

#include <OpenEXR/Iex.h>

namespace ZnUtils {

namespace {

std::string errorText(const ErrorCode &error) {
  const CharString text = error.getText();
  return text.c_str();
}

int32_t loadLe32(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

/// Size in bytes of a fixed-size OpenEXR attribute type, 0 for the others.
int32_t fixedValueSize(const std::string &type) {
  static const std::pair<const char *, int32_t> kSizes[] = {
      {"box2i", 16},     {"box2f", 16},     {"chromaticities", 32}, {"compression", 1}, {"double", 8},
      {"envmap", 1},     {"float", 4},      {"int", 4},             {"keycode", 28},    {"lineOrder", 1},
      {"m33f", 36},      {"m33d", 72},      {"m44f", 64},           {"m44d", 128},      {"rational", 8},
      {"timecode", 8},   {"v2i", 8},        {"v2f", 8},             {"v2d", 16},        {"v3i", 12},
      {"v3f", 12},       {"v3d", 24},       {"tiledesc", 9},        {"deepImageState", 1}};
  for (const auto &entry : kSizes)
    if (type == entry.first)
      return entry.second;
  return 0;
}

/// Reads past one attribute value of `bytes` bytes; a text when its size
/// disagrees with its type or, for previews and string lists, with the
/// sizes inside it that OpenEXR allocates from.
const char *exrValueProblem(const std::string &type, PStream *stream, int32_t bytes) {
  const int32_t fixed = fixedValueSize(type);
  if (fixed > 0 && bytes != fixed)
    return "size does not match the type";
  if (type == "preview" || type == "stringvector" || type == "chlist") {
    std::string value(size_t(bytes), '\0');
    if (bytes > 0 && stream->ReadBuffer(value.data(), bytes))
      return "value cannot be read";
    const auto *p = reinterpret_cast<const uint8_t *>(value.data());
    if (type == "preview") {
      if (bytes < 8 || int64_t(uint32_t(loadLe32(p))) * uint32_t(loadLe32(p + 4)) * 4 != bytes - 8)
        return "preview size does not match its pixels";
      return nullptr;
    }
    if (type == "chlist") {
      // OpenEXR reads channels until an empty name, whatever the size says:
      // the list must end with that empty name exactly at its size.
      for (int64_t at = 0;;) {
        const void *end = at < bytes ? std::memchr(p + at, 0, size_t(bytes - at)) : nullptr;
        if (!end)
          return "channel list runs past its size";
        const int64_t nameLength = static_cast<const uint8_t *>(end) - (p + at);
        at += nameLength + 1;
        if (nameLength == 0)
          return at == bytes ? nullptr : "channel list ends before its size";
        at += 16; // pixel type, linear flag, reserved bytes, sampling
      }
    }
    for (int64_t at = 0; at < bytes;) {
      if (bytes - at < 4)
        return "string list is cut short";
      const int32_t length = loadLe32(p + at);
      at += 4;
      if (length < 0 || length > bytes - at)
        return "string longer than the list";
      at += length;
    }
    return nullptr;
  }
  return stream->SeekOff(bytes) ? "value cannot be skipped" : nullptr;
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
        if (bytes < 0)
          throw Iex::InputExc("Attribute \"" + name + "\" has a negative size (" + std::to_string(bytes) +
                              " bytes)");
        throw Iex::InputExc("Attribute \"" + name + "\" claims " + std::to_string(bytes) +
                            " bytes, more than the file holds");
      }
      // OpenEXR reads a value by its type: a size that disagrees would
      // make it read the following attributes from the wrong place.
      if (const char *problem = exrValueProblem(type, active_, bytes)) {
        (void)active_->Seek(start);
        throw Iex::InputExc("Attribute \"" + name + "\" of type " + type + ": " + problem);
      }
    }
  }
  seekg(uint64_t(start));
}

void EXRInputStream::seekg(uint64_t position) {
  if (ErrorCode error = active_->Seek(static_cast<int64_t>(position)))
    throw Iex::IoExc("Seek input  EXR file failed (" + errorText(error) + ")");
}

} // namespace ZnUtils
