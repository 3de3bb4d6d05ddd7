#pragma once
// Conversion of decoded TIFF samples to sink pixels: normalising by sample
// format, the photometric interpretations of the direct path, orientation.

#include <cstddef> // before Table.h, which uses size_t without including it
#include <cstdint>

#include "znutils/core/Table.h"
#include "znutils/imageio/ImageSink.h"
#include "znutils/imageio/detail/TiffSampleReader.h"

namespace ZnUtils::detail {

struct TiffColor {
  float red = 0.0f, green = 0.0f, blue = 0.0f;
};
using TiffColorTable = Table<TiffColor, 100>;

/// Where converted pixels go, by orientation tag.
struct TiffPixelWriter {
  ImageSink *sink = nullptr;
  int32_t row = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t orientation = 1;
  bool tiled = false;
  int32_t tileWidth = 0;
  int32_t tileLength = 0;
  int32_t tileX = 0;
  int32_t tileY = 0;
  /// Room for one converted row (width * 4 floats): rows then reach the
  /// sink whole. Null: pixel by pixel.
  float *rowBuffer = nullptr;

  void write(int32_t x, int32_t y, const float *rgba) const;
  /// Where row `row` is converted to: the sink's own row where it hands
  /// one out, else rowBuffer.
  float *rowStorage() const;
  /// Row `row` as converted into rgba, the storage rowStorage gave
  /// (reordered in place for the orientations that mirror x).
  void writeRow(float *rgba) const;
};

struct TiffLayout {
  int32_t photometric = 1;
  int32_t bitsPerSample = 8; ///< width each sample is read with
  int32_t samplesPerPixel = 1;
  int32_t sampleFormat = 1; ///< 1 unsigned, 2 signed, 3 float
  bool separatePlanes = false;
};

/// Converts one row (strip reading) or one tile from the readers.
void convertTiffPixels(const TiffLayout &layout, TiffSampleReader *readers,
                       const TiffColorTable &colors, const TiffPixelWriter &writer);

} // namespace ZnUtils::detail
