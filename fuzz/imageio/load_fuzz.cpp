// Fuzz target of one image loader (ZN_FUZZ_FORMAT: index in the format
// table). The bytes are read from memory through the stream entries: the
// whole loader (or the header reader) into a sink. Any crash, hang or
// sanitizer report is a fault.

#include <cstddef>
#include <cstdint>

#include "znutils/core/PMemoryStream.h"
#include "znutils/imageio/ImageFormatDesc.h"
#include "znutils/imageio/MemoryImageSink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ZnUtils::ImageFormatDesc &desc = ZnUtils::kImageFormats[ZN_FUZZ_FORMAT];
  ZnUtils::ImageInfo info;
  {
    ZnUtils::PMemoryStream header(data, size);
    desc.loadStreamHeader(header, &info);
  }
  if (desc.loadStream) {
    // Small enough that hostile sizes are refused by the sink, not memory.
    ZnUtils::MemoryImageSink sink(int64_t(1) << 22);
    ZnUtils::PMemoryStream whole(data, size);
    desc.loadStream(whole, &sink, &info);
  }
  return 0;
}
