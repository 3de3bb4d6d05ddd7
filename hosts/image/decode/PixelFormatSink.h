#pragma once
// The loaders' sink that stores pixels straight in one of the image pixel
// formats. It starts from the layout the file declares and widens it in
// place when a pixel needs more: a coloured pixel in a grey layout (palette
// files) adds colour, a pixel that is not opaque adds alpha. The sample type
// stays the declared one; values are rounded and clamped into it.
//
// Storage is allocated at setSize but a row is cleared only when its first
// pixel arrives (and the rows that never got one when the buffer is taken),
// so a file that announces a large image and then ends costs only what it
// delivered.
//
// Nothing here throws: loaders call it from C decoders. A size above the
// pixel limit or the byte limit (of the declared layout at setSize, of the
// wider one when it widens), or storage that cannot be had, makes isValid 0
// and leaves the reason in refusal(); nothing is allocated for a refused size.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "NorixLibImage/ImageBuffer.h"
#include "PixelLayout.h"
#include "znutils/imageio/ImageSink.h"

namespace Norix::ImageDecoding {

inline constexpr int64_t kNoByteLimit = std::numeric_limits<int64_t>::max();

/// Why an image of that size stored in that layout is refused by the limits;
/// empty when it is not.
std::string sizeRefusal(int32_t width, int32_t height, PixelLayout layout, int64_t maxPixels, int64_t maxBytes);

// Exported for the tests.
class NORIX_IMAGE_API PixelFormatSink final : public ZnUtils::ImageSink {
public:
    PixelFormatSink(PixelLayout declared, int64_t maxPixels, int64_t maxBytes = kNoByteLimit)
        : m_layout(declared), m_maxPixels(maxPixels), m_maxBytes(maxBytes) {}

    void setSize(int32_t width, int32_t height) override;
    int32_t isValid() override { return m_valid ? 1 : 0; }
    void discard() override { m_valid = false; }
    void setPixel(int32_t x, int32_t y, uint32_t argb) override;
    void setPixelFloat(int32_t x, int32_t y, const float* rgba) override;

    bool hasImage() const noexcept { return m_valid && m_buffer.size() > 0; }
    const std::string& refusal() const noexcept { return m_refusal; }
    int32_t width() const noexcept { return m_width; }
    int32_t height() const noexcept { return m_height; }
    const PixelLayout& layout() const noexcept { return m_layout; }
    /// The pixels, rows that no pixel reached cleared to zero.
    ImageBuffer takeBuffer() noexcept;

private:
    template <class T>
    void store(int32_t x, int32_t y, const T (&rgba)[4]);
    void storeRgbe(int32_t x, int32_t y, float r, float g, float b);
    /// Converts every pixel stored so far into `wider`; false (and the sink
    /// refused) when the new storage cannot be had.
    bool widen(PixelLayout wider);
    template <class T>
    void convertRow(const uint8_t* source, uint8_t* target, PixelLayout wider) const;
    bool rowReady(int32_t y) const { return (m_rowsReady[size_t(y) / 64] >> (y % 64)) & 1u; }
    /// The row's bytes cleared on its first pixel.
    uint8_t* row(int32_t y);
    int64_t rowBytes(PixelLayout layout) const {
        return int64_t(m_width) * Image::getPixelFormatBytes(layout.pixelFormat());
    }
    bool inside(int32_t x, int32_t y) const {
        return m_valid && x >= 0 && y >= 0 && x < m_width && y < m_height;
    }
    void refuse(std::string reason);
    void refuseStorage(int64_t bytes);

    PixelLayout m_layout;
    int64_t m_maxPixels;
    int64_t m_maxBytes;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_valid = false;
    ImageBuffer m_buffer;
    int64_t m_rowBytes = 0;            ///< of the current layout
    std::vector<uint64_t> m_rowsReady; ///< one bit a row: cleared or written
    std::string m_refusal;
};

} // namespace Norix::ImageDecoding
