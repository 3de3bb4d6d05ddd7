/*
 * Turns the pixel bytes of a DDS stream into float RGBA and stores them in an image sink. Each
 * image decoder gives a unit size and a lambda to forEachBlock (4 x 4 compressed blocks) or
 * forEachPixel, which sizes the sink, pulls bytes through the buffered reader, decodes and stores.
 * The reader must stand at the first pixel byte. The first non-zero status ends the loop; pixels
 * already passed to the sink are not withdrawn.
 */
#include "znutils/imageio/detail/DdsDecoders.h"

#include <cstring>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/HalfFloat.h"

namespace ZnUtils::detail {

int32_t DdsReader::read(uint8_t *out, uint32_t count) {
  while (count > 0) {
    if (available_ == 0) {
      int32_t got = 0;
      if (stream_.Read(buffer_, static_cast<int32_t>(kBufferSize), &got))
        return kDdsReadError;
      if (got <= 0)
        return kDdsFormatError;
      position_ = 0;
      available_ = static_cast<uint32_t>(got);
    }
    // A request may straddle a refill: the rest of the buffer is copied first, and the loop then
    // reads more for what is still owed.
    const uint32_t take = count < available_ ? count : available_;
    std::memcpy(out, buffer_ + position_, take);
    out += take;
    count -= take;
    position_ += take;
    available_ -= take;
  }
  return kDdsOk;
}

void dxtColor565(uint16_t c, float *rgba) {
  // Each field is scaled in place: 63488 is 0xF800, so dividing by the mask needs no shift. Red
  // bits 0x8000 give 32768 / 63488 = 16 / 31, about 0.516.
  rgba[0] = float(c & 0xF800u) * (1.0f / 63488.0f);
  rgba[1] = float(c & 0x07E0u) * (1.0f / 2016.0f);
  rgba[2] = float(c & 0x001Fu) * (1.0f / 31.0f);
  rgba[3] = 1.0f;
}

void decodeDxtColorBlock(const uint8_t *block, bool fourColors, float (*pixels)[4]) {
  const uint16_t c0 = loadU16(block), c1 = loadU16(block + 2);
  const uint32_t indices = loadU32(block + 4);
  float palette[4][4];
  dxtColor565(c0, palette[0]);
  dxtColor565(c1, palette[1]);
  // The raw 16-bit end points choose the palette; equal ones give the three-colour form, where
  // index 3 is transparent black.
  if (fourColors || c0 > c1) {
    for (int c = 0; c < 4; ++c) {
      palette[2][c] = (2.0f * palette[0][c] + palette[1][c]) * 0.33333334f;
      palette[3][c] = (palette[0][c] + 2.0f * palette[1][c]) * 0.33333334f;
    }
  } else {
    for (int c = 0; c < 4; ++c) {
      palette[2][c] = (palette[0][c] + palette[1][c]) * 0.5f;
      palette[3][c] = 0.0f;
    }
  }
  // Two bits per pixel, lowest first: pixel 5 takes bits 10 and 11.
  for (int i = 0; i < 16; ++i)
    std::memcpy(pixels[i], palette[(indices >> (2 * i)) & 3], sizeof pixels[i]);
}

void decodeDxtAlphaBlock(const uint8_t *block, bool explicitAlpha, float *alphas) {
  if (explicitAlpha) {
    for (int row = 0; row < 4; ++row) {
      // One little-endian word per row, leftmost pixel in the low four bits; 15 maps to 1.
      const uint32_t word = loadU16(block + 2 * row);
      for (int x = 0; x < 4; ++x)
        alphas[row * 4 + x] = float((word >> (4 * x)) & 0xF) * 0.06666667f;
    }
    return;
  }
  const float a0 = block[0] / 255.0f, a1 = block[1] / 255.0f;
  float values[8] = {a0, a1};
  // With a0 = 1 and a1 = 0 the six steps run from 6/7 down to 1/7. Otherwise, equal end points
  // included, four steps are made and the last two codes mean exactly 0 and 1.
  if (block[1] < block[0]) {
    for (int i = 1; i <= 6; ++i)
      values[i + 1] = (float(7 - i) * a0 + float(i) * a1) / 7.0f;
  } else {
    for (int i = 1; i <= 4; ++i)
      values[i + 1] = (float(5 - i) * a0 + float(i) * a1) / 5.0f;
    values[6] = 0.0f;
    values[7] = 1.0f;
  }
  // The three-bit codes cross byte borders (pixel 5 uses bits 15 to 17), so all 48 bits are
  // gathered first.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i)
    bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i)
    alphas[i] = values[(bits >> (3 * i)) & 7];
}

namespace {

bool sizeSink(const DdsImage &image) {
  image.sink->setSize(image.width, image.height);
  return image.sink->isValid() != 0;
}

void writeBlock(const DdsImage &image, int32_t bx, int32_t by, float (*pixels)[4]) {
  for (int i = 0; i < 16; ++i) {
    const int32_t x = bx + i % 4, y = by + i / 4;
    // Blocks at the right and bottom edges may reach outside the image: at width 5 the second
    // block keeps only its first column.
    if (x < image.width && y < image.height)
      image.sink->setPixelFloat(x, y, pixels[i]);
  }
}

template <class Block>
int32_t forEachBlock(DdsReader &reader, const DdsImage &image, uint32_t blockBytes, Block &&decode) {
  if (!sizeSink(image))
    return kDdsInternal;
  uint8_t block[16];
  float pixels[16][4];
  for (int32_t by = 0; by < image.height; by += 4) {
    for (int32_t bx = 0; bx < image.width; bx += 4) {
      if (const int32_t status = reader.read(block, blockBytes))
        return status;
      decode(block, pixels);
      writeBlock(image, bx, by, pixels);
    }
  }
  return kDdsOk;
}

template <class Pixel>
int32_t forEachPixel(DdsReader &reader, const DdsImage &image, uint32_t pixelBytes, Pixel &&decode) {
  if (!sizeSink(image))
    return kDdsInternal;
  uint8_t bytes[16];
  // Lives outside the loops, so a channel the decoder leaves alone keeps its start value: colour
  // 0, alpha 1.
  float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (const int32_t status = reader.read(bytes, pixelBytes))
        return status;
      decode(bytes, rgba);
      image.sink->setPixelFloat(x, y, rgba);
    }
  }
  return kDdsOk;
}

/// value & mask scaled to 0..1 (unshifted); a zero mask gives 0.
float masked(uint32_t value, uint32_t mask) {
  return mask ? float(value & mask) * (1.0f / float(mask)) : 0.0f;
}


} // namespace

int32_t decodeDxt1(DdsReader &reader, const DdsImage &image) {
  return forEachBlock(reader, image, 8, [](const uint8_t *block, float (*pixels)[4]) {
    decodeDxtColorBlock(block, false, pixels);
  });
}

int32_t decodeDxtAlpha(DdsReader &reader, const DdsImage &image, DxtAlphaMode mode) {
  return forEachBlock(reader, image, 16, [mode](const uint8_t *block, float (*pixels)[4]) {
    float alphas[16];
    decodeDxtAlphaBlock(block, mode.explicitAlpha, alphas);
    // Must run before the loop below: it writes all four channels and would overwrite the alphas.
    decodeDxtColorBlock(block + 8, true, pixels);
    for (int i = 0; i < 16; ++i) {
      const float a = alphas[i];
      pixels[i][3] = a;
      // Undoes premultiplication: colour 0.25 at alpha 0.5 becomes 0.5. Alphas near zero keep the
      // stored colour, which avoids dividing by zero.
      if (mode.premultiplied && double(a) > 0.000001) {
        const float inverse = 1.0f / a;
        for (int c = 0; c < 3; ++c)
          pixels[i][c] *= inverse;
      }
    }
  });
}

int32_t decodeDdsMasked(DdsReader &reader, const DdsImage &image, const DdsPixelFormat &format,
                        int bytesPerPixel) {
  return forEachPixel(reader, image, uint32_t(bytesPerPixel), [&](const uint8_t *b, float *rgba) {
    // Little-endian assembly into 32 bits, so bytesPerPixel must not exceed 4.
    uint32_t v = 0;
    for (int i = 0; i < bytesPerPixel; ++i)
      v |= uint32_t(b[i]) << (8 * i);
    if (format.flags & (kDdsRgb | kDdsLuminance)) {
      rgba[0] = masked(v, format.redMask);
      if (format.flags & kDdsLuminance) {
        rgba[1] = rgba[2] = rgba[0];
      } else {
        rgba[1] = masked(v, format.greenMask);
        rgba[2] = masked(v, format.blueMask);
      }
    }
    if (format.flags & (kDdsAlpha | kDdsAlphaPixels))
      rgba[3] = masked(v, format.alphaMask);
  });
}

int32_t decodeDdsRgba16(DdsReader &reader, const DdsImage &image) {
  return forEachPixel(reader, image, 8, [](const uint8_t *b, float *rgba) {
    for (int c = 0; c < 4; ++c)
      rgba[c] = float(loadU16(b + 2 * c)) * (1.0f / 65535.0f);
  });
}

int32_t decodeDdsRgba16F(DdsReader &reader, const DdsImage &image) {
  return forEachPixel(reader, image, 8, [](const uint8_t *b, float *rgba) {
    for (int c = 0; c < 4; ++c)
      rgba[c] = halfToFloat(loadU16(b + 2 * c));
  });
}

int32_t decodeDdsRgba32F(DdsReader &reader, const DdsImage &image) {
  return forEachPixel(reader, image, 16,
                      [](const uint8_t *b, float *rgba) { std::memcpy(rgba, b, 16); });
}

} // namespace ZnUtils::detail
