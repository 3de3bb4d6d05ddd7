#pragma once
// The loaders' sink that stores pixels straight in one of the image pixel
// formats. It starts from the layout the file declares and widens it in
// place when a pixel needs more: a coloured pixel in a grey layout (palette
// files) adds colour, a pixel that is not opaque adds alpha. The sample type
// stays the declared one; values are rounded and clamped into it.
//
// Nothing here throws: loaders call it from C decoders. A size above the
// pixel limit, or storage that cannot be had, makes isValid 0 and leaves
// the reason in refusal().

#include <cstdint>
#include <string>

#include "NorixLibImage/ImageBuffer.h"
#include "PixelLayout.h"
#include "znutils/imageio/ImageSink.h"

namespace Norix::ImageDecoding {

class PixelFormatSink final : public ZnUtils::ImageSink {
public:
    PixelFormatSink(PixelLayout declared, int64_t maxPixels) : m_layout(declared), m_maxPixels(maxPixels) {}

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
    ImageBuffer takeBuffer() noexcept { return static_cast<ImageBuffer&&>(m_buffer); }

private:
    template <class T>
    void store(int32_t x, int32_t y, const T (&rgba)[4]);
    void storeRgbe(int32_t x, int32_t y, float r, float g, float b);
    /// Converts every pixel stored so far into `wider`; false (and the sink
    /// refused) when the new storage cannot be had.
    bool widen(PixelLayout wider);
    template <class T>
    void convertInto(uint8_t* target, PixelLayout wider) const;
    bool inside(int32_t x, int32_t y) const {
        return m_valid && x >= 0 && y >= 0 && x < m_width && y < m_height;
    }
    void refuse(std::string reason);

    PixelLayout m_layout;
    int64_t m_maxPixels;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_valid = false;
    ImageBuffer m_buffer;
    std::string m_refusal;
};

} // namespace Norix::ImageDecoding
