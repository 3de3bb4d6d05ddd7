#pragma once
// Destination of decoded pixels, implemented by the caller of a loader.
// Coordinates have x = 0 at the left and y = 0 at the top of the image as
// displayed; loaders flip bottom-up files themselves.

#include <cstdint>

namespace ZnUtils {

class ImageSink {
public:
  virtual ~ImageSink() = default;
  /// Called once, before any pixel.
  virtual void setSize(int32_t width, int32_t height) = 0;
  /// Non-zero when pixels of the size just set can be stored.
  virtual int32_t isValid() = 0;
  /// Decoding failed after setSize (PIC and TIFF loaders).
  virtual void discard() = 0;
  /// One 8-bit pixel packed as 0xAARRGGBB.
  virtual void setPixel(int32_t x, int32_t y, uint32_t argb) = 0;
  /// Four floats red, green, blue, alpha.
  virtual void setPixelFloat(int32_t x, int32_t y, const float *rgba) = 0;
  /// Pixels x = 0 .. count - 1 of row y at once, as setPixel would store
  /// them one by one (which is what this default does).
  virtual void setRow(int32_t y, const uint32_t *argb, int32_t count) {
    for (int32_t x = 0; x < count; ++x)
      setPixel(x, y, argb[x]);
  }
  /// As setRow, four floats a pixel.
  virtual void setRowFloat(int32_t y, const float *rgba, int32_t count) {
    for (int32_t x = 0; x < count; ++x)
      setPixelFloat(x, y, rgba + 4 * x);
  }
  /// The sink's own storage for pixels x = 0 .. count - 1 of row y, in
  /// setRow's layout, for a loader to convert a decoded row into in place of
  /// a row of its own and setRow. The loader writes all count pixels before
  /// it calls the sink again; the sink then holds what setRow would have
  /// stored. Null where the sink keeps no such row (the default): the
  /// loader then calls setRow.
  virtual uint32_t *writableRow(int32_t /*y*/, int32_t /*count*/) { return nullptr; }
  /// As writableRow, in setRowFloat's layout (four floats a pixel).
  virtual float *writableRowFloat(int32_t /*y*/, int32_t /*count*/) { return nullptr; }
};

} // namespace ZnUtils
