/*
 * Converts TIFF samples to float RGBA and places them in the sink according to the image's
 * orientation. convertTiffPixels takes one of three paths: a tile, single pixels when there is no
 * row buffer, or a whole row. The row path asks rowStorage where to build the row, fills it
 * through the 8-bit fast path or convertPixel, then passes the same pointer to writeRow. Samples
 * come from readers that advance with each read, so the order of reads matters.
 */
#include "znutils/imageio/detail/TiffPixelConverter.h"

#include <cstring>
#include <utility>

#include "znutils/core/HalfFloat.h"
#include "znutils/imageio/platform/StreamingStores.h"

namespace ZnUtils::detail {

void TiffPixelWriter::write(int32_t x, int32_t y, const float *rgba) const {
  if (x < 0 || y < 0 || x >= width || y >= height)
    return;
  // Only mirroring is applied: 5 to 8 are handled as 1 to 4, without swapping rows and columns.
  switch (orientation) {
  case 2:
  case 6: sink->setPixelFloat(width - 1 - x, y, rgba); break;
  case 3:
  case 7: sink->setPixelFloat(width - 1 - x, height - 1 - y, rgba); break;
  case 4:
  case 8: sink->setPixelFloat(x, height - 1 - y, rgba); break;
  default: sink->setPixelFloat(x, y, rgba); break; // 1, 5 and values outside 1..8
  }
}

namespace {

bool flipsRows(int32_t orientation) {
  return orientation == 3 || orientation == 7 || orientation == 4 || orientation == 8;
}

} // namespace

// Chooses where the row is built: the sink's own storage if it offers some, else rowBuffer. A row
// outside the image also goes to rowBuffer, so its samples are still consumed, and writeRow then
// drops it.
float *TiffPixelWriter::rowStorage() const {
  if (row < 0 || row >= height)
    return rowBuffer;
  float *own = sink->writableRowFloat(flipsRows(orientation) ? height - 1 - row : row, width);
  return own ? own : rowBuffer;
}

// rgba must be the pointer rowStorage returned: equality with rowBuffer is what tells that the row
// still has to be copied to the sink.
void TiffPixelWriter::writeRow(float *rgba) const {
  if (row < 0 || row >= height)
    return;
  const bool mirrored = orientation == 2 || orientation == 6 || orientation == 3 || orientation == 7;
  if (mirrored) {
    for (int32_t a = 0, b = width - 1; a < b; ++a, --b)
      for (int c = 0; c < 4; ++c)
        std::swap(rgba[4 * a + c], rgba[4 * b + c]);
  }
  if (rgba == rowBuffer)
    sink->setRowFloat(flipsRows(orientation) ? height - 1 - row : row, rgba, width);
}

namespace {

/// Samples of 8 unsigned bits, normalised as readNormalised does.
struct UnitTable8 {
  float value[256];
  UnitTable8() {
    for (int v = 0; v < 256; ++v)
      value[v] = static_cast<float>(double(v) / 255.0);
  }
};

/// Interleaved 8-bit RGB or RGBA (the photometric interpretations read as
/// RGB): a whole row from the strip bytes at once. False when the reader
/// cannot hand out the row's bytes, so the general path takes over.
/// `streaming`: out is the sink's storage, which nothing reads while the
/// image loads, so its cache lines are written without being fetched.
bool convertRgb8Row(const TiffLayout &layout, TiffSampleReader &reader, int32_t width, float *out,
                    bool streaming) {
  static const UnitTable8 unit;
  const int32_t spp = layout.samplesPerPixel;
  // Taken before anything is written to out, so on null the caller can convert the row pixel by
  // pixel.
  const uint8_t *bytes = reader.takeBytes(uint32_t(width) * uint32_t(spp));
  if (!bytes)
    return false;
  if (streaming && Platform::canStreamFloats4(out)) {
    for (int32_t x = 0; x < width; ++x, bytes += spp, out += 4)
      Platform::streamFloats4(out, unit.value[bytes[0]], unit.value[bytes[1]], unit.value[bytes[2]],
                              spp == 4 ? unit.value[bytes[3]] : 1.0f);
    Platform::finishStreamingStores();
    return true;
  }
  for (int32_t x = 0; x < width; ++x, bytes += spp, out += 4) {
    out[0] = unit.value[bytes[0]];
    out[1] = unit.value[bytes[1]];
    out[2] = unit.value[bytes[2]];
    out[3] = spp == 4 ? unit.value[bytes[3]] : 1.0f;
  }
  return true;
}

// The photometric values excluded here have conversions of their own in convertPixel; the fast
// path matches only its default branch.
bool isRgb8Layout(const TiffLayout &layout) {
  const int32_t p = layout.photometric;
  return layout.sampleFormat == 1 && layout.bitsPerSample == 8 && !layout.separatePlanes &&
         (layout.samplesPerPixel == 3 || layout.samplesPerPixel == 4) && p != 0 && p != 1 && p != 3 &&
         p != 32844 && p != 32845;
}

float readNormalised(TiffSampleReader &reader, const TiffLayout &layout) {
  const int32_t b = layout.bitsPerSample;
  if (layout.sampleFormat == 3) {
    if (b == 16)
      return halfToFloat(static_cast<uint16_t>(reader.read(16)));
    if (b == 32) {
      const uint32_t bits = reader.read(32);
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    // Other widths are read as 64 bits, low word first.
    const uint64_t low = reader.read(32);
    const uint64_t bits = low | uint64_t(reader.read(32)) << 32;
    double d;
    std::memcpy(&d, &bits, 8);
    return static_cast<float>(d);
  }
  const uint32_t v = reader.read(b);
  if (layout.sampleFormat == 2) {
    // With one bit the divisor would be 0.
    if (b < 2)
      return 0.0f;
    // Two's complement, then scaled by the largest positive value: for 8 bits, 200 becomes -56 and
    // gives -56 / 127, about -0.441.
    int64_t s = int64_t(v);
    if (s >= int64_t(1) << (b - 1))
      s -= int64_t(1) << b;
    // The lowest value is raised by one, so -128 gives exactly -1, like -127.
    if (s == -(int64_t(1) << (b - 1)))
      ++s;
    return static_cast<float>(double(s) / double((int64_t(1) << (b - 1)) - 1));
  }
  return static_cast<float>(double(v) / double((uint64_t(1) << b) - 1));
}

// Reads and discards, so that the next pixel starts at its own first sample.
void skipSamples(TiffSampleReader &reader, const TiffLayout &layout, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    readNormalised(reader, layout);
}

void convertPixel(const TiffLayout &layout, TiffSampleReader *readers,
                  const TiffColorTable &colors, float *rgba) {
  rgba[3] = 1.0f;
  TiffSampleReader &first = readers[0];
  switch (layout.photometric) {
  case 0:
  case 1: {
    float v = readNormalised(first, layout);
    if (layout.photometric == 0)
      v = 1.0f - v;
    rgba[0] = rgba[1] = rgba[2] = v;
    skipSamples(first, layout, layout.samplesPerPixel - 1);
    break;
  }
  case 3: {
    // The index and the samples after it are taken as raw unsigned bits. Without this,
    // sampleFormat 3 at 8 bits would make readNormalised consume 64 bits per skipped sample.
    TiffLayout index = layout;
    index.sampleFormat = 1;
    const uint32_t i = first.read(layout.bitsPerSample);
    if (i < uint32_t(colors.count)) {
      rgba[0] = colors[int32_t(i)].red;
      rgba[1] = colors[int32_t(i)].green;
      rgba[2] = colors[int32_t(i)].blue;
    } else {
      rgba[0] = rgba[1] = rgba[2] = 0.0f;
    }
    skipSamples(first, index, layout.samplesPerPixel - 1);
    break;
  }
  case 32844: {
    const float y = readNormalised(first, layout);
    rgba[0] = 1.0001194f * y;
    rgba[1] = 0.9999869f * y;
    rgba[2] = 0.9996469f * y;
    break;
  }
  case 32845: {
    const float x = readNormalised(first, layout);
    const float y = readNormalised(first, layout);
    const float z = readNormalised(first, layout);
    rgba[0] = 2.5656195f * x - 1.1669891f * y - 0.39851087f * z;
    rgba[1] = -1.0220947f * x + 1.9782606f * y + 0.04382098f * z;
    rgba[2] = 0.07469799f * x - 0.2518506f * y + 1.1767995f * z;
    break;
  }
  default: { // 2 RGB, 6 YCbCr delivered as RGB
    // With separate planes each channel has its own reader; otherwise all come interleaved from
    // the first.
    const bool planes = layout.separatePlanes;
    for (int c = 0; c < 3; ++c)
      rgba[c] = readNormalised(readers[planes ? c : 0], layout);
    if (layout.samplesPerPixel == 4)
      rgba[3] = readNormalised(readers[planes ? 3 : 0], layout);
    break;
  }
  }
}

} // namespace

void convertTiffPixels(const TiffLayout &layout, TiffSampleReader *readers,
                       const TiffColorTable &colors, const TiffPixelWriter &writer) {
  float rgba[4];
  if (writer.tiled) {
    const int64_t positions = int64_t(writer.tileWidth) * writer.tileLength;
    // Converts the padding of edge tiles too, to keep the readers in step; write drops positions
    // outside the image. With tileWidth 16, i = 35 is column 3 of row 2.
    for (int64_t i = 0; i < positions; ++i) {
      convertPixel(layout, readers, colors, rgba);
      writer.write(writer.tileX + int32_t(i % writer.tileWidth),
                   writer.tileY + int32_t(i / writer.tileWidth), rgba);
    }
    return;
  }
  if (writer.rowBuffer == nullptr) {
    for (int32_t x = 0; x < writer.width; ++x) {
      convertPixel(layout, readers, colors, rgba);
      writer.write(x, writer.row, rgba);
    }
    return;
  }
  // out differs from rowBuffer only when it is the sink's storage, which is what permits streaming
  // stores below.
  float *out = writer.rowStorage();
  if (!isRgb8Layout(layout) ||
      !convertRgb8Row(layout, readers[0], writer.width, out, out != writer.rowBuffer)) {
    for (int32_t x = 0; x < writer.width; ++x)
      convertPixel(layout, readers, colors, out + 4 * size_t(x));
  }
  writer.writeRow(out);
}

} // namespace ZnUtils::detail
