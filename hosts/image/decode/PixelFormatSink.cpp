/*
 * Turns pixels handed over one at a time into a packed buffer whose format may grow while it
 * fills. setSize fixes the dimensions and storage and has to succeed first, since pixels are
 * dropped until m_valid is set. setPixel and setPixelFloat convert to the sample type, then store
 * checks whether the current layout can hold the value and calls widen if not. Writes reach memory
 * through row, which clears a row on first use and records it in m_rowsReady; widen reads the same
 * bits to know which rows to convert. takeBuffer ends the sequence by clearing the untouched rows
 * and moving the storage out.
 */
#include "PixelFormatSink.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace Norix::ImageDecoding {

namespace {

// The alpha value that counts as opaque, also used as full scale: 255 for bytes, 65535 for shorts,
// and 1 for float, where the numeric maximum would be wrong.
template <class T>
constexpr T kOpaque = std::numeric_limits<T>::max();
template <>
constexpr float kOpaque<float> = 1.0f;

// Scales 0..1 to the integer range with rounding to nearest: for bytes 0.5 gives 127.5, stored as
// 128.
template <class T>
T quantize(float v) {
    // Written as a negated comparison because NaN fails every ordering test; it must be caught
    // before lround, whose result for NaN is unspecified.
    if (!(v > 0.0f)) {
        return 0; // also NaN
    }
    if (v >= 1.0f) {
        return kOpaque<T>;
    }
    return static_cast<T>(std::lround(v * float(kOpaque<T>)));
}

// Gives 1, 2, 3 or 4 samples a pixel. It does not describe RGBE, whose pixels take four bytes
// whatever the flags say, so storeRgbe computes its own offset.
int32_t componentsOf(PixelLayout layout) { return (layout.grey ? 1 : 3) + (layout.alpha ? 1 : 0); }

/// Mantissas and shared exponent of a colour, c = m * 2^(e - 136): the
/// exponent of the largest component with its mantissa in [128, 256), so
/// values that came from such a pixel are stored exactly.
Image::PixelRgbe encodeRgbe(float r, float g, float b) {
    // Negative values and NaN become 0 and infinity the largest finite float, so frexp below gets
    // a finite number.
    const auto clean = [](float c) {
        return c > 0.0f ? (std::isfinite(c) ? c : std::numeric_limits<float>::max()) : 0.0f;
    };
    r = clean(r), g = clean(g), b = clean(b);
    const float largest = std::fmax(r, std::fmax(g, b));
    if (largest <= 0.0f) {
        return {0, 0, 0, 0};
    }
    int k = 0;
    // frexp yields largest = f * 2^k with f in [0.5, 1), so scaling by 2^(8 - k) puts the largest
    // mantissa in [128, 256). For 1.0, k is 1, the mantissa 128 and the exponent byte 129; 128 *
    // 2^(129 - 136) gives 1.0 back.
    std::frexp(largest, &k);
    // The exponent has one byte. From 2^127 upwards it would not fit, so the pixel saturates to
    // the largest code in all components; below the smallest exponent it becomes black.
    if (k + 128 > 255) {
        return {255, 255, 255, 255};
    }
    if (k + 128 < 1) {
        return {0, 0, 0, 0};
    }
    const auto mantissa = [k](float c) {
        const double m = std::floor(std::ldexp(double(c), 8 - k));
        return static_cast<uint8_t>(m > 255.0 ? 255.0 : m);
    };
    return {mantissa(r), mantissa(g), mantissa(b), static_cast<uint8_t>(k + 128)};
}

} // namespace

std::string sizeRefusal(int32_t width, int32_t height, PixelLayout layout, int64_t maxPixels, int64_t maxBytes) {
    char text[192];
    // Widened before multiplying: 65536 x 65536 already overflows 32 bits.
    const int64_t pixels = int64_t(width) * height;
    if (pixels > maxPixels) {
        std::snprintf(text, sizeof text, "Image of %d x %d pixels exceeds the limit of %lld pixels", width, height,
                      static_cast<long long>(maxPixels));
        return text;
    }
    // The byte count depends on the layout, so a size accepted as grey can be refused later when
    // widen asks again for colour: 1000 x 1000 bytes grow from 1,000,000 to 3,000,000.
    const int64_t bytes = pixels * Image::getPixelFormatBytes(layout.pixelFormat());
    if (bytes > maxBytes) {
        std::snprintf(text, sizeof text, "Image of %d x %d pixels needs %lld bytes, more than the limit of %lld bytes",
                      width, height, static_cast<long long>(bytes), static_cast<long long>(maxBytes));
        return text;
    }
    return {};
}

// Drops the storage along with the row bits and makes inside fail, so later pixels are ignored.
// The first reason is kept, because later ones may only follow from it.
void PixelFormatSink::refuse(std::string reason) {
    m_valid = false;
    m_buffer = ImageBuffer();
    m_rowsReady.clear();
    if (m_refusal.empty()) {
        m_refusal = std::move(reason);
    }
}

void PixelFormatSink::refuseStorage(int64_t bytes) {
    char text[160];
    std::snprintf(text, sizeof text, "Not enough memory for an image of %d x %d pixels (%lld bytes)", m_width,
                  m_height, static_cast<long long>(bytes));
    refuse(text);
}

void PixelFormatSink::setSize(int32_t width, int32_t height) {
    // The dimensions are stored before any check because rowBytes and the refuseStorage text read
    // them.
    m_width = width;
    m_height = height;
    m_valid = false;
    m_buffer = ImageBuffer();
    char text[160];
    if (width <= 0 || height <= 0) {
        std::snprintf(text, sizeof text, "Invalid image size %d x %d", width, height);
        refuse(text);
        return;
    }
    if (std::string refusal = sizeRefusal(width, height, m_layout, m_maxPixels, m_maxBytes); !refusal.empty()) {
        refuse(std::move(refusal));
        return;
    }
    const int64_t bytes = int64_t(width) * height * Image::getPixelFormatBytes(m_layout.pixelFormat());
    try {
        // One bit a row, rounded up to whole 64-bit words: 64 rows take one word, 65 take two. All
        // bits start at 0 because the buffer below is uninitialised.
        m_rowsReady.assign((size_t(height) + 63) / 64, 0);
        m_buffer = ImageBuffer::uninitialised(bytes);
        m_rowBytes = rowBytes(m_layout);
        m_valid = true;
    } catch (const std::exception&) {
        refuseStorage(bytes);
    }
}

void PixelFormatSink::setPixel(int32_t x, int32_t y, uint32_t argb) {
    if (!inside(x, y)) {
        return;
    }
    const uint8_t r = uint8_t(argb >> 16), g = uint8_t(argb >> 8), b = uint8_t(argb), a = uint8_t(argb >> 24);
    switch (m_layout.kind) {
    case SampleKind::Byte: {
        const uint8_t v[4] = {r, g, b, a};
        store(x, y, v);
        break;
    }
    case SampleKind::Short: {
        // Multiplying by 257 repeats the byte in both halves, so 0 stays 0, 128 becomes 32896 and
        // 255 becomes exactly 65535. Opaque input therefore stays opaque and does not trigger an
        // alpha widening.
        const uint16_t v[4] = {uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257), uint16_t(a * 257)};
        store(x, y, v);
        break;
    }
    case SampleKind::Float: {
        const float v[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        store(x, y, v);
        break;
    }
    case SampleKind::Rgbe: storeRgbe(x, y, r / 255.0f, g / 255.0f, b / 255.0f); break;
    }
}

void PixelFormatSink::setPixelFloat(int32_t x, int32_t y, const float* rgba) {
    if (!inside(x, y)) {
        return;
    }
    switch (m_layout.kind) {
    case SampleKind::Byte: {
        // Quantizing comes before the grey and opacity tests in store, so differences too small
        // for the sample type do not widen: alpha 0.999 rounds to 255 here, but to 65469 in a
        // short layout, which adds alpha.
        const uint8_t v[4] = {quantize<uint8_t>(rgba[0]), quantize<uint8_t>(rgba[1]), quantize<uint8_t>(rgba[2]),
                              quantize<uint8_t>(rgba[3])};
        store(x, y, v);
        break;
    }
    case SampleKind::Short: {
        const uint16_t v[4] = {quantize<uint16_t>(rgba[0]), quantize<uint16_t>(rgba[1]),
                               quantize<uint16_t>(rgba[2]), quantize<uint16_t>(rgba[3])};
        store(x, y, v);
        break;
    }
    case SampleKind::Float: {
        const float v[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
        store(x, y, v);
        break;
    }
    case SampleKind::Rgbe: storeRgbe(x, y, rgba[0], rgba[1], rgba[2]); break;
    }
}

// Writes one pixel, widening first if needed. A coloured, translucent pixel in a plain grey layout
// widens twice, first to colour and then to colour with alpha; the second test copies m_layout
// afresh so that it keeps the first change. If either step fails the sink is already refused and
// the pixel is dropped.
template <class T>
void PixelFormatSink::store(int32_t x, int32_t y, const T (&rgba)[4]) {
    if (m_layout.grey && !(rgba[0] == rgba[1] && rgba[1] == rgba[2])) {
        PixelLayout wider = m_layout;
        wider.grey = false;
        if (!widen(wider)) {
            return;
        }
    }
    if (!m_layout.alpha && !(rgba[3] == kOpaque<T>)) {
        PixelLayout wider = m_layout;
        wider.alpha = true;
        if (!widen(wider)) {
            return;
        }
    }
    const int32_t components = componentsOf(m_layout);
    // Computed only after widening, which replaces the buffer, the row size and the component
    // count.
    T* pixel = reinterpret_cast<T*>(row(y)) + int64_t(x) * components;
    if (m_layout.grey) {
        pixel[0] = rgba[0];
        if (m_layout.alpha) {
            pixel[1] = rgba[3];
        }
    } else {
        std::memcpy(pixel, rgba, sizeof(T) * size_t(components));
    }
}

void PixelFormatSink::storeRgbe(int32_t x, int32_t y, float r, float g, float b) {
    const Image::PixelRgbe pixel = encodeRgbe(r, g, b);
    std::memcpy(row(y) + int64_t(x) * 4, &pixel, 4);
}

// Expects y within the image and a live buffer. The clear must precede the first write, and the
// bit stops a later call from erasing pixels already stored.
uint8_t* PixelFormatSink::row(int32_t y) {
    uint8_t* start = m_buffer.data() + int64_t(y) * m_rowBytes;
    if (!rowReady(y)) {
        std::memset(start, 0, size_t(m_rowBytes));
        m_rowsReady[size_t(y) / 64] |= uint64_t(1) << (y % 64);
    }
    return start;
}

ImageBuffer PixelFormatSink::takeBuffer() noexcept {
    // A refused sink has no row bits left, so row must not be called for it.
    if (m_buffer.size() > 0) {
        for (int32_t y = 0; y < m_height; ++y) {
            row(y);
        }
    }
    return static_cast<ImageBuffer&&>(m_buffer);
}

// Expands one row from m_layout to `wider`, going through a full RGBA value: grey is copied to all
// three colours and missing alpha becomes opaque. widen must therefore keep m_layout unchanged
// until the last row is done.
template <class T>
void PixelFormatSink::convertRow(const uint8_t* sourceRow, uint8_t* targetRow, PixelLayout wider) const {
    const int32_t from = componentsOf(m_layout);
    const int32_t to = componentsOf(wider);
    const T* source = reinterpret_cast<const T*>(sourceRow);
    T* out = reinterpret_cast<T*>(targetRow);
    for (int32_t x = 0; x < m_width; ++x, source += from, out += to) {
        T rgba[4];
        rgba[0] = source[0];
        rgba[1] = m_layout.grey ? source[0] : source[1];
        rgba[2] = m_layout.grey ? source[0] : source[2];
        // Alpha is the last sample, at index 1 after grey and index 3 after colour.
        rgba[3] = m_layout.alpha ? source[from - 1] : kOpaque<T>;
        if (wider.grey) {
            out[0] = rgba[0];
            if (wider.alpha) {
                out[1] = rgba[3];
            }
        } else {
            std::memcpy(out, rgba, sizeof(T) * size_t(to));
        }
    }
}

// Builds the new buffer beside the old one, so both exist during the conversion while the byte
// limit is tested against the new one alone. m_rowsReady stays valid as it is: marked rows are
// converted in full, and unmarked ones are still uninitialised in the new buffer.
bool PixelFormatSink::widen(PixelLayout wider) {
    if (std::string refusal = sizeRefusal(m_width, m_height, wider, m_maxPixels, m_maxBytes); !refusal.empty()) {
        refuse(std::move(refusal));
        return false;
    }
    const int64_t bytes = int64_t(m_width) * m_height * Image::getPixelFormatBytes(wider.pixelFormat());
    ImageBuffer next;
    try {
        next = ImageBuffer::uninitialised(bytes);
    } catch (const std::exception&) {
        refuseStorage(bytes);
        return false;
    }
    if (m_layout.kind == SampleKind::Rgbe) {
        return true; // always stored as RGBE
    }
    const int64_t fromBytes = rowBytes(m_layout);
    const int64_t toBytes = rowBytes(wider);
    for (int32_t y = 0; y < m_height; ++y) {
        if (!rowReady(y)) {
            continue; // cleared in the new layout when its first pixel comes
        }
        const uint8_t* source = m_buffer.data() + y * fromBytes;
        uint8_t* target = next.data() + y * toBytes;
        switch (m_layout.kind) {
        case SampleKind::Byte: convertRow<uint8_t>(source, target, wider); break;
        case SampleKind::Short: convertRow<uint16_t>(source, target, wider); break;
        default: convertRow<float>(source, target, wider); break;
        }
    }
    // Buffer, layout and row size change together, since row and store combine all three to find a
    // pixel.
    m_buffer = static_cast<ImageBuffer&&>(next);
    m_layout = wider;
    m_rowBytes = toBytes;
    return true;
}

} // namespace Norix::ImageDecoding
