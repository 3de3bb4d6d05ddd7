// Fuzz target of the image module's decoding: the first byte picks the
// image format (modulo 10, in the order of Norix::ImageFormat), the rest is
// the file, decoded from memory under a limit of 2^22 pixels. A decoded
// image must have a valid descriptor and exactly its buffer size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "NorixLib/io/MemoryStream.h"
#include "NorixLibImage/Image.h"
#include "decode/Decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const auto format = static_cast<Norix::ImageFormat>(data[0] % 10);
  Norix::Io::MemoryInputStream stream(data + 1, int64_t(size - 1));
  Norix::Expected<Norix::Image, Norix::String> image =
      Norix::ImageDecoding::decodeImage(stream, format, int64_t(1) << 22);
  if (image.hasValue()) {
    const Norix::Image::Descriptor descriptor = image->descriptor();
    const Norix::ImageBuffer buffer = std::move(image.value()).data();
    if (!descriptor.isValid() || buffer.size() != descriptor.requiredBufferSize())
      std::abort();
  } else if (image.error().size() == 0) {
    std::abort();
  }
  return 0;
}
