#include "NorixLib/ui/GdiUtils.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "NorixLib/platform/ModuleResources.h"

namespace Norix::GdiUtils {

namespace {

/// Images of more pixels than this (805 MB of RGB bytes) are refused
/// before their pixels are allocated.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
/// The most bytes one byte of deflated data decodes to: a 258-byte match
/// coded in 2 bits.
constexpr uint64_t kDeflateRatio = 1032;

/// Bytes of filtered image data (a filter byte a row, then the packed
/// samples) that the IHDR chunk opening a PNG file announces. A file holds
/// them deflated; `bytes` has passed libpng's header checks.
uint64_t announcedImageBytes(ArrayView<const uint8_t> bytes) {
    auto be32 = [&](int64_t at) {
        return uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 | uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    const uint64_t width = be32(16), height = be32(20), depth = bytes[24];
    const uint8_t colorType = bytes[25];
    const uint64_t samples = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    return height * (1 + (width * depth * samples + 7) / 8);
}

/// False when the image cannot be had from these bytes: more pixels than
/// kMaxPixels, or more image data than the bytes can inflate to.
bool sizeFitsTheResource(const png_image& image, ArrayView<const uint8_t> bytes) {
    const uint64_t pixels = uint64_t(image.width) * image.height;
    return pixels != 0 && pixels <= kMaxPixels && bytes.size() >= 26 &&
           announcedImageBytes(bytes) <= uint64_t(bytes.size()) * kDeflateRatio;
}

int64_t width(const GdiRect& rect) { return int64_t(rect.right) - rect.left; }
int64_t height(const GdiRect& rect) { return int64_t(rect.bottom) - rect.top; }

/// The average of the source area [x0, x1) x [y0, y1), in source pixels,
/// each pixel weighted by how much of it the area covers.
RgbBytes averageArea(const Bitmap& source, double x0, double x1, double y0, double y1) {
    double sum[3] = {0, 0, 0};
    double total = 0;
    const int32_t firstY = int32_t(std::floor(y0));
    const int32_t lastY = std::min(source.height - 1, int32_t(std::ceil(y1)) - 1);
    const int32_t firstX = int32_t(std::floor(x0));
    const int32_t lastX = std::min(source.width - 1, int32_t(std::ceil(x1)) - 1);
    for (int32_t y = std::max(0, firstY); y <= lastY; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int32_t x = std::max(0, firstX); x <= lastX; ++x) {
            const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
            if (w <= 0) {
                continue;
            }
            const RgbBytes& p = source.at(x, y);
            sum[0] += w * p.r;
            sum[1] += w * p.g;
            sum[2] += w * p.b;
            total += w;
        }
    }
    if (total <= 0) {
        return RgbBytes{};
    }
    auto channel = [&](double v) { return uint8_t(std::clamp(std::lround(v / total), 0L, 255L)); };
    return RgbBytes{channel(sum[0]), channel(sum[1]), channel(sum[2])};
}

} // namespace

AutoPtr<WinApi::FontDescription> createFont(int32_t height, int32_t weight, const String& faceName) {
    AutoPtr<WinApi::FontDescription> font(new WinApi::FontDescription());
    font->height = height;
    font->weight = weight;
    font->faceName = faceName;
    return font;
}

void drawHdc(Bitmap& target, const Bitmap& source, const GdiRect& destination, const GdiRect& sourceRect) {
    const int64_t dw = width(destination), dh = height(destination);
    const int64_t sw = width(sourceRect), sh = height(sourceRect);
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || target.isEmpty() || source.isEmpty() || sourceRect.left < 0 ||
        sourceRect.top < 0 || sourceRect.right > source.width || sourceRect.bottom > source.height) {
        return;
    }
    const double scaleX = double(sw) / double(dw);
    const double scaleY = double(sh) / double(dh);
    const int64_t fromY = std::max<int64_t>(destination.top, 0), toY = std::min<int64_t>(destination.bottom, target.height);
    const int64_t fromX = std::max<int64_t>(destination.left, 0), toX = std::min<int64_t>(destination.right, target.width);
    for (int64_t y = fromY; y < toY; ++y) {
        const double y0 = sourceRect.top + double(y - destination.top) * scaleY;
        for (int64_t x = fromX; x < toX; ++x) {
            const double x0 = sourceRect.left + double(x - destination.left) * scaleX;
            target.at(int32_t(x), int32_t(y)) = averageArea(source, x0, x0 + scaleX, y0, y0 + scaleY);
        }
    }
}

void drawBitmap(Bitmap& target, const Bitmap& bitmap, const GdiRect& destination) {
    drawHdc(target, bitmap, destination, GdiRect{0, 0, bitmap.width, bitmap.height});
}

AutoPtr<Bitmap> loadBitmapFromResource(uint32_t id, const std::string& modulePath, RgbBytes background) {
    const String name = String(u"#") + String::fromAscii(std::to_string(id & 0xFFFFu).c_str());
    const Optional<ArrayView<const uint8_t>> bytes = Platform::getFileResourceData(modulePath, name);
    if (!bytes || bytes->size() == 0) {
        return AutoPtr<Bitmap>();
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes->data(), size_t(bytes->size()))) {
        return AutoPtr<Bitmap>();
    }
    if (!sizeFitsTheResource(image, *bytes)) {
        png_image_free(&image);
        return AutoPtr<Bitmap>();
    }
    image.format = PNG_FORMAT_RGB; // no alpha: transparent parts are laid over the background
    AutoPtr<Bitmap> bitmap;
    try {
        bitmap.reset(new Bitmap(int32_t(image.width), int32_t(image.height)));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return AutoPtr<Bitmap>();
    }
    static_assert(sizeof(RgbBytes) == 3);
    const png_color backdrop{background.r, background.g, background.b};
    if (!png_image_finish_read(&image, &backdrop, bitmap->pixels.data(), png_int_32(image.width * 3), nullptr)) {
        png_image_free(&image);
        return AutoPtr<Bitmap>();
    }
    return bitmap;
}

} // namespace Norix::GdiUtils
