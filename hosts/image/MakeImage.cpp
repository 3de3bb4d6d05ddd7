/*
 * Decodes an image stream into one pixel buffer with a descriptor. The format selects a loader,
 * whose header call runs first so that an oversized image can be refused before its pixels are
 * decoded. The stream is then rewound and the loader delivers pixels to a sink, which applies the
 * same limits and ends up owning the buffer. The public overloads differ in the byte limit and the
 * file name they pass on, and they finish the progress once decoding returns.
 */
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/utility/TaskProgress.h"
#include "NorixLibImage/Image.h"
#include "decode/DeclaredLayout.h"
#include "decode/Decoding.h"
#include "decode/PixelFormatSink.h"
#include "decode/StreamAdapter.h"
#include "znutils/core/ImageErrors.h"
#include "znutils/imageio/ImageFormatDesc.h"
#include "znutils/imageio/ImageLoaders.h"

namespace Norix {

namespace ImageDecoding {

namespace {

struct FormatEntry {
    ImageFormat format;
    uint64_t loaderId;
    const char* name;
};

constexpr FormatEntry kFormatEntries[] = {
    {ImageFormat::Bmp, ZnUtils::kImageFormatBMP, "BMP"},    {ImageFormat::Exr, ZnUtils::kImageFormatEXR, "OpenEXR"},
    {ImageFormat::Hdr, ZnUtils::kImageFormatHDR, "HDR"},    {ImageFormat::Jpeg, ZnUtils::kImageFormatJPG, "JPEG"},
    {ImageFormat::Pic, ZnUtils::kImageFormatPIC, "PIC"},    {ImageFormat::Png, ZnUtils::kImageFormatPNG, "PNG"},
    {ImageFormat::Sgi, ZnUtils::kImageFormatSGI, "SGI"},    {ImageFormat::Tga, ZnUtils::kImageFormatTGA, "TGA"},
    {ImageFormat::Tiff, ZnUtils::kImageFormatTIF, "TIFF"},  {ImageFormat::Dds, ZnUtils::kImageFormatDDS, "DDS"},
};

// Null for a format without an entry, which the caller reports as an unknown format.
const FormatEntry* entryOf(ImageFormat format) {
    for (const FormatEntry& entry : kFormatEntries) {
        if (entry.format == format) {
            return &entry;
        }
    }
    return nullptr;
}

const ZnUtils::ImageFormatDesc* loaderOf(uint64_t id) {
    for (const ZnUtils::ImageFormatDesc& desc : ZnUtils::kImageFormats) {
        if (desc.formatId == id) {
            return &desc;
        }
    }
    return nullptr;
}

/// "Unable to decode <format> image: <text>", with the file's name after
/// "image" when there is one.
Unexpected<String> failure(const FormatEntry& entry, const char* name, const char* text) {
    String head = String::fromAscii("Unable to decode ") + NarrowStringView(entry.name) + " image";
    // The name is null when the caller has none, and the quoted part is then left out.
    if (name) {
        head = std::move(head) + NarrowStringView(" \"") + String::fromUtf8(name, '?') + NarrowStringView("\"");
    }
    return Unexpected(std::move(head) + NarrowStringView(": ") + String::fromUtf8(text, '?'));
}

Unexpected<String> failure(const FormatEntry& entry, const char* name, const ZnUtils::ErrorCode& error) {
    const ZnUtils::CharString text = error.getText();
    // An error may carry no text, and a null pointer must not reach the string conversion.
    return failure(entry, name, text.ptr() ? text.ptr() : "");
}

/// The four-character code of a DDS header (offset 84), 0 when absent.
uint32_t readDdsCode(StreamAdapter& stream) {
    uint8_t code[4] = {};
    int32_t read = 0;
    // Evaluated left to right: a failed seek skips the read, and a file that ends before byte 88
    // yields fewer than 4 bytes and so 0.
    if (stream.Seek(84) || stream.Read(code, 4, &read) || read != 4) {
        return 0;
    }
    // Assembled lowest byte first whatever the machine's byte order: "DXT1" becomes 0x31545844.
    return uint32_t(code[0]) | uint32_t(code[1]) << 8 | uint32_t(code[2]) << 16 | uint32_t(code[3]) << 24;
}

} // namespace

Expected<Image, String> decodeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format, int64_t maxPixels,
                                    int64_t maxBytes, const char* name) {
    const FormatEntry* entry = entryOf(format);
    const ZnUtils::ImageFormatDesc* loader = entry ? loaderOf(entry->loaderId) : nullptr;
    // A loader is only looked up when the entry exists, so passing this test also means that entry
    // can be dereferenced in the failure messages below.
    if (!loader || !loader->loadStream || !loader->loadStreamHeader) {
        return Unexpected(String::fromAscii("Unknown image format"));
    }
    StreamAdapter adapter(stream);
    if (!adapter.isUsable()) {
        return failure(*entry, name, "the stream cannot report its size");
    }
    ZnUtils::ImageInfo info;
    // OpenEXR's messages quote the name of the file they read.
    const bool exr = format == ImageFormat::Exr;
    ZnUtils::ErrorCode headerError =
        exr ? ZnUtils::LoadEXRNamedStreamHeader(adapter, name, &info) : loader->loadStreamHeader(adapter, &info);
    // The BMP header entry knows only direct colour: a palette bitmap, which
    // the loader decodes, goes on with the layout its pixels give (the sink
    // checks the limits when it is sized).
    if (headerError && format == ImageFormat::Bmp && headerError.getCode() == ZnUtils::kImageUnsupported) {
        // Drops whatever the refused header call may have stored, so the declared layout and the
        // size check below do not work from its leftovers.
        info = ZnUtils::ImageInfo();
        headerError = ZnUtils::ErrorCode();
    }
    if (const ZnUtils::ErrorCode& error = headerError) {
        return failure(*entry, name, error);
    }
    const uint32_t ddsCode = format == ImageFormat::Dds ? readDdsCode(adapter) : 0;
    // The header call and the DDS code read have moved the position, and the full load has to
    // start again at the first byte.
    if (const ZnUtils::ErrorCode error = adapter.Seek(0)) {
        return failure(*entry, name, error);
    }
    const PixelLayout declared = declaredLayout(format, info, ddsCode);
    // Refuses on the header's figures before the loader runs. Without a positive width and height
    // there is nothing to check yet, and the limits are left to the sink.
    if (info.width > 0 && info.height > 0) {
        if (const std::string refusal = sizeRefusal(info.width, info.height, declared, maxPixels, maxBytes);
            !refusal.empty()) {
            return failure(*entry, name, refusal.c_str());
        }
    }
    PixelFormatSink sink(declared, maxPixels, maxBytes);
    const ZnUtils::ErrorCode error =
        exr ? ZnUtils::LoadEXRNamedStream(adapter, name, &sink, nullptr) : loader->loadStream(adapter, &sink, nullptr);
    // Tested before the loader's own error, so that when the sink has refused the image the
    // message gives its reason and not the loader's.
    if (!sink.refusal().empty()) {
        return failure(*entry, name, sink.refusal().c_str());
    }
    if (error) {
        return failure(*entry, name, error);
    }
    // A loader can return without an error and still have delivered nothing.
    if (!sink.hasImage()) {
        return failure(*entry, name, "no pixels were decoded");
    }
    Image::Descriptor descriptor;
    // Size, format and gamma come from the sink, not the header, because the decoded layout may
    // differ from the declared one. They are read before the buffer is taken out of the sink.
    descriptor.size = {sink.width(), sink.height()};
    descriptor.pixelFormat = sink.layout().pixelFormat();
    descriptor.gamma = sink.layout().gamma();
    return Image(descriptor, sink.takeBuffer());
}

} // namespace ImageDecoding

Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format, TaskProgress progress) {
    // The largest int64_t leaves the byte size practically unlimited, while the pixel limit still
    // applies.
    return makeImage(stream, format, std::move(progress), std::numeric_limits<int64_t>::max());
}

Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format, TaskProgress progress,
                                  int64_t maxBytes) {
    Expected<Image, String> image = ImageDecoding::decodeImage(stream, format, kMaxImagePixels, maxBytes);
    // Runs for a returned failure as well as for an image, because decoding errors come back as
    // values.
    progress.finish();
    return image;
}

Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format, TaskProgress progress,
                                  int64_t maxBytes, const String& name) {
    // The converted name stays in a local so that the pointer passed to the decoder remains valid
    // for the whole call.
    const auto utf8 = name.toUtf8('?');
    Expected<Image, String> image = ImageDecoding::decodeImage(stream, format, kMaxImagePixels, maxBytes, utf8.text());
    progress.finish();
    return image;
}

} // namespace Norix
