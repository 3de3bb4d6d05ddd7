/*
 * Encodes the bitmap with libpng in two passes, the first to learn the size and the second to fill
 * a buffer of that size, and hands the bytes to the file layer only once encoding has succeeded.
 */
#include "NorixLib/ui/PngFile.h"

#include <png.h>

#include "NorixLib/platform/FileAccess.h"

namespace Norix {

bool writePng(const std::string& path, const BitmapImpl<RgbBytes>& bitmap, std::string* error) {
    auto fail = [&](const char* why) {
        if (error != nullptr) *error = why;
        return false;
    };
    // A negative size would turn into a huge one in the unsigned casts below.
    if (bitmap.width <= 0 || bitmap.height <= 0) {
        return fail("empty bitmap");
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width);
    image.height = png_uint_32(bitmap.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const png_int_32 stride = png_int_32(bitmap.width) * 3;
    // The rows are passed as packed 3-byte pixels; padding in the struct would shift the colours.
    static_assert(sizeof(RgbBytes) == 3);
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.pixels.data(), stride, nullptr)) {
        return fail(image.message);
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, bitmap.pixels.data(), stride, nullptr)) {
        return fail(image.message);
    }
    // The second pass sets size to the bytes really written.
    bytes.resize(size);
    // A file stream of the files layer would serve here; whole-file writing
    // with rename keeps an existing file intact on failure.
    if (!Platform::writeFileReplacing(path, bytes)) {
        return fail("cannot write the file");
    }
    return true;
}

} // namespace Norix
