#pragma once
// Small image files made in the test, as bytes: PNG, JPEG and TIFF through
// their libraries, OpenEXR through a scratch file, HDR, TGA and BMP by hand.

#include <cstdint>
#include <string>
#include <vector>

namespace ImageFiles {

using Bytes = std::vector<uint8_t>;

/// samples: width * height * channels values (8 or 16 bits), rows top first.
Bytes png(int width, int height, int channels, int bitDepth, const std::vector<uint16_t>& samples);
/// 8-bit samples, 1 (grey) or 3 components, quality 100.
Bytes jpeg(int width, int height, int components, const Bytes& samples);
/// Unsigned 8- or 16-bit samples, or 32-bit floats (bitDepth 32).
Bytes tiff(int width, int height, int channels, int bitDepth, const std::vector<double>& samples);
/// Float channels R, G, B (and A when channels is 4).
Bytes exr(int width, int height, int channels, const std::vector<float>& samples);
/// Flat (not run-length) RGBE pixels, four bytes each.
Bytes hdr(int width, int height, const Bytes& rgbe);
/// Uncompressed, top-left origin: 24-bit BGR (channels 3) or 8-bit grey (1).
Bytes tga(int width, int height, int channels, const Bytes& samples);
/// 24-bit BGR, bottom-up rows padded to four bytes; samples RGB top first.
Bytes bmp(int width, int height, const Bytes& rgb);

} // namespace ImageFiles
