// Fuzz target of one image loader (ZN_FUZZ_FORMAT: index in the format
// table). The bytes go to a file in memory-backed storage, then through the
// file loader (or the header reader) into a sink. Any crash, hang or
// sanitizer report is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "znutils/imageio/ImageFormatDesc.h"
#include "znutils/imageio/MemoryImageSink.h"

namespace {

const std::string &fuzzPath() {
  static const std::string path = [] {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string extension = ZnUtils::kImageFormats[ZN_FUZZ_FORMAT].extensions;
    extension = extension.substr(0, extension.find('|'));
    return std::string(dir) + "/znimageio-fuzz-" + std::to_string(getpid()) + extension;
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = fuzzPath();
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const ZnUtils::ImageFormatDesc &desc = ZnUtils::kImageFormats[ZN_FUZZ_FORMAT];
  ZnUtils::ImageInfo info;
  desc.loadHeader(path.c_str(), &info);
  if (desc.loadFile) {
    // Small enough that hostile sizes are refused by the sink, not memory.
    ZnUtils::MemoryImageSink sink(int64_t(1) << 22);
    desc.loadFile(path.c_str(), &sink, &info);
  }
  if (desc.loadAttributes) {
    char text[64];
    desc.loadAttributes(path.c_str(), text, sizeof text);
  }
  return 0;
}
