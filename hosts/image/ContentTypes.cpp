/*
 * Maps a content type's text to an image format by a linear search of a fixed table. Each
 * candidate is compared after parameters and surrounding blanks are cut off and ASCII capitals are
 * folded. Text that matches no entry comes back as an error quoting the type as it was given.
 */
#include <cstring>

#include "NorixLib/utility/ContentType.h"
#include "NorixLibImage/Image.h"

namespace Norix {

namespace {

struct ContentTypeEntry {
    const char* mediaType; ///< lower case, without parameters
    ImageFormat format;
};

constexpr ContentTypeEntry kContentTypes[] = {
    {"image/png", ImageFormat::Png},
    {"image/jpeg", ImageFormat::Jpeg},
    {"image/tiff", ImageFormat::Tiff},
    {"image/x-exr", ImageFormat::Exr},
    {"image/vnd.radiance", ImageFormat::Hdr},
    {"image/x-tga", ImageFormat::Tga},
    {"image/bmp", ImageFormat::Bmp},
    {"image/sgi", ImageFormat::Sgi},
    {"image/x-softimage-pic", ImageFormat::Pic},
    {"image/x-dds", ImageFormat::Dds},
};

bool isSpace(char16_t c) { return c == u' ' || c == u'\t'; }

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

/// The type without parameters and surrounding blanks equals `name`, ignoring case.
bool sameMediaType(StringView text, const char* name) {
    int32_t begin = 0;
    int32_t end = text.size();
    for (int32_t i = 0; i < end; ++i) {
        if (text[i] == u';') {
            // Shortening end also stops the loop, so the cut falls at the first semicolon.
            // "Image/PNG ; q=1" is cut to 10 characters here, then trimmed to 9, the length of
            // "image/png".
            end = i;
        }
    }
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    const auto length = int32_t(std::strlen(name));
    if (end - begin != length) {
        return false;
    }
    for (int32_t i = 0; i < length; ++i) {
        // Only the text is folded, so a table entry containing a capital would never match.
        if (lower(text[begin + i]) != char16_t(name[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

Expected<ImageFormat, String> getImageFormatFromContentType(const Io::ContentType& type) {
    const StringView text = type.text();
    for (const ContentTypeEntry& entry : kContentTypes) {
        if (sameMediaType(text, entry.mediaType)) {
            return entry.format;
        }
    }
    return Unexpected(String::fromAscii("Unsupported image content type: \"") + text + "\"");
}

} // namespace Norix
