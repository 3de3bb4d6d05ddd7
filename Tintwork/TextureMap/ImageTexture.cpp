// Loading, level 0 (grey detection, colour conversion), the level chain and
// the texture's sizes and statistics.

#include "Tintwork/TextureMap/ImageTexture.h"

#include <cstring>

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/platform/Uuid.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/thread/Scheduler.h"
#include "NorixLib/utility/TaskProgress.h"
#include "Tintwork/TextureMap/DecimalText.h"
#include "Tintwork/TextureMap/ImageTextureCache.h"
#include "Tintwork/TextureMap/MipLevelFilter.h"
#include "Tintwork/TextureMap/MipMapManager.h"

namespace Norix {

// Builds a texture's levels from a source or a decoded image and reports its validity and sizes.
// Both constructors hold the texture's mutex and reach buildFromImage, which stores level 0,
// narrows grey RGB to fewer channels, converts it to the shading space, filters the smaller levels
// and may then send levels out of core. The narrowing comes first because it changes the pixel
// format that the later steps read. A failed load leaves no levels and an empty descriptor, so
// isValid turns false and getInfo hands out the error text.
ImageTexture::ImageTexture(const TextureSourceHolder& source, const ColorSpaceId& colorSpace, bool allowOffload)
    : m_colorSpace(colorSpace), m_source(source) {
    Mutex::Guard guard(m_mutex);
    try {
        load(allowOffload);
    } catch (const Exception& e) {
        // Levels that were already built when the exception came are dropped as well, so a load
        // that failed halfway cannot pass for a valid texture.
        fail(exceptionToString(e));
    }
}

ImageTexture::ImageTexture(Image&& image, const ColorSpaceId& colorSpace, Scheduler& scheduler)
    : m_colorSpace(colorSpace) {
    Mutex::Guard guard(m_mutex);
    buildFromImage(std::move(image), scheduler);
}

ImageTexture::~ImageTexture() {
    // The id is set only by a load that allowed offloading, so other textures skip the lock.
    // discardOffloadedLevels requires the mutex to be held.
    if (!m_offloadId.isEmpty()) {
        Mutex::Guard guard(m_mutex);
        discardOffloadedLevels();
    }
}

// Keeps the text and resets everything isValid looks at. The offloaded count returns to 0 to match
// the empty level list, because getStatsRow subtracts one from the other.
void ImageTexture::fail(String error) {
    m_error = std::move(error);
    m_descriptor = Image::Descriptor();
    m_levels.clear();
    m_offloadedLevelCount.store(0, std::memory_order_release);
}

// Failures take two routes to the same state: a missing source, content type or format throws and
// the constructor turns that into the error text, while a decoding error comes back as a value and
// goes to fail directly.
void ImageTexture::load(bool allowOffload) {
    if (!m_source) {
        throw Exception(u"No texture source specified");
    }
    if (const Optional<Io::Path> physical = m_source->getPhysicalPath()) {
        m_path = physical->genericStr();
    }
    // The file as messages name it.
    const String name = m_path.isEmpty() ? m_source->getDescription() : m_path;
    const Optional<Io::ContentType> contentType = m_source->getContentType();
    if (!contentType) {
        throw Exception(u"Texture source's content type not specified");
    }
    if (isDevelopmentEnviro()) {
        DebugLogger(String(u"Tintwork/TextureMap/ImageTexture"), 153, String(u"Norix::ImageTexture::ImageTexture"),
                    String(u"texture"))
            << "Loading" << m_source->getDescription();
    }
    m_sourceSize = m_source->getSize();
    const std::unique_ptr<Io::SeekableBinaryInputStream> stream = m_source->openForReading();
    Expected<ImageFormat, String> format = getImageFormatFromContentType(*contentType);
    if (!format) {
        throw Exception(format.error());
    }
    // The id doubles as the switch for offloading: buildFromImage and the destructor test only
    // whether it is empty. A source without a physical path leaves m_path empty and so stays in
    // memory.
    m_offloadId = allowOffload && !m_path.isEmpty() ? generateUuidAsString() : String();
    Expected<Image, String> image =
        makeImage(*stream, *format, TaskProgress(), ImageTextureCache::getMaxDecodedBytes(), name);
    if (!image) {
        fail(std::move(image.error()));
        return;
    }
    buildFromImage(std::move(*image), Scheduler::getDefaultScheduler());
}

void ImageTexture::buildFromImage(Image&& image, Scheduler& scheduler) {
    // The descriptor is copied before data() moves the pixels out of the image, and the byte count
    // is read before the buffer moves on into the level.
    m_descriptor = image.descriptor();
    m_levels.clear();
    ImageBuffer pixels = std::move(image).data();
    const int64_t bytes = pixels.size();
    m_levels.emplace(MipMap{std::move(pixels), m_descriptor.size, bytes});
    selectPixelFormat();
    convertToShadingSpace(scheduler);
    // The level chain of the stored format (MipLevelChain.cpp).
    using namespace Detail;
    using Format = Image::PixelFormat;
    // The format is read from the member, not from the image, because selectPixelFormat may have
    // replaced it with a grey one. The codec has to match the bytes now in level 0.
    switch (m_descriptor.pixelFormat) {
    case Format::RgbByte: generateMipLevels<IntegerCodec<uint8_t, 3, Rounding::HalfToEven>>(scheduler); break;
    case Format::RgbaByte: generateMipLevels<IntegerCodec<uint8_t, 4, Rounding::HalfToEven>>(scheduler); break;
    case Format::RgbFloat: generateMipLevels<FloatCodec<3, false>>(scheduler); break;
    case Format::RgbaFloat: generateMipLevels<FloatCodec<4, true>>(scheduler); break;
    case Format::MonoByte: generateMipLevels<IntegerCodec<uint8_t, 1, Rounding::HalfAwayFromZero>>(scheduler); break;
    case Format::MonoFloat: generateMipLevels<FloatCodec<1, false>>(scheduler); break;
    case Format::Rgbe: generateMipLevels<RgbeCodec>(scheduler); break;
    case Format::MonoWithAlphaByte:
        generateMipLevels<IntegerCodec<uint8_t, 2, Rounding::HalfAwayFromZero>>(scheduler);
        break;
    case Format::MonoWithAlphaFloat: generateMipLevels<FloatCodec<2, true>>(scheduler); break;
    case Format::MonoWithExp: generateMipLevels<MonoWithExpCodec>(scheduler); break;
    case Format::RgbShort: generateMipLevels<IntegerCodec<uint16_t, 3, Rounding::HalfToEven>>(scheduler); break;
    case Format::RgbaShort: generateMipLevels<IntegerCodec<uint16_t, 4, Rounding::HalfToEven>>(scheduler); break;
    case Format::MonoShort: generateMipLevels<IntegerCodec<uint16_t, 1, Rounding::HalfAwayFromZero>>(scheduler); break;
    case Format::MonoWithAlphaShort:
        generateMipLevels<IntegerCodec<uint16_t, 2, Rounding::HalfAwayFromZero>>(scheduler);
        break;
    default: throwStopException("Tintwork/TextureMap/ImageTexture", 326);
    }
    m_offloadedLevelCount.store(0, std::memory_order_release);
    // Offloading comes last, since filtering the chain needs the finer levels in memory. The
    // constructor's guard provides the mutex that offloadLevels requires.
    if (!m_offloadId.isEmpty()) {
        MipMapManager::offloadLevels(*this, NONE);
    }
}

// Replaces level 0 by a one-channel version, plus the fourth component if there is one, when all
// pixels have equal first three components. Formats without an entry in the conversion table stay
// as they are.
void ImageTexture::selectPixelFormat() {
    const auto* found = Image::RGB_TO_GREY_CONVERSION.find(m_descriptor.pixelFormat);
    if (found == nullptr) {
        return;
    }
    const Image::PixelFormat format = m_descriptor.pixelFormat;
    const int32_t pixelBytes = Image::getPixelFormatBytes(format);
    // Bytes per component. With four 16-bit components a pixel has 8 bytes and c is 2, so the
    // components start at bytes 0, 2, 4 and 6.
    const int32_t c = pixelBytes / Image::getPixelFormatChannelCount(format);
    const bool fourth = Image::hasPixelFormatFourthComponent(format);
    MipMap& level = m_levels[0];
    const uint8_t* p = level.data.data();
    const int64_t count = level.byteSize / pixelBytes;
    for (int64_t i = 0; i < count; ++i, p += pixelBytes) {
        // Components are compared as bytes, so the test is exact: one differing pixel keeps the
        // colour format, and floats of +0 and -0 count as different.
        if (std::memcmp(p, p + c, size_t(c)) != 0 || std::memcmp(p, p + 2 * c, size_t(c)) != 0) {
            return;
        }
    }
    Image::Descriptor grey = m_descriptor;
    grey.pixelFormat = found->second;
    const int64_t greyBytes = grey.requiredBufferSize();
    ImageBuffer buffer = ImageBuffer::uninitialised(greyBytes);
    uint8_t* out = buffer.data();
    p = level.data.data();
    for (int64_t i = 0; i < count; ++i, p += pixelBytes) {
        std::memcpy(out, p, size_t(c));
        out += c;
        // The fourth component is carried over unchanged behind the grey one, so an 8-byte pixel
        // of four 16-bit components shrinks to 4 bytes.
        if (fourth) {
            std::memcpy(out, p + 3 * c, size_t(c));
            out += c;
        }
    }
    // Descriptor, data and byte size change together, because later steps compute pixel positions
    // and counts from all three.
    m_descriptor = grey;
    level.data = std::move(buffer);
    level.byteSize = greyBytes;
}

void ImageTexture::convertToShadingSpace(Scheduler& scheduler) {
    const String& name = m_colorSpace.getName();
    // The name "raw" marks values to be used as stored, and texels already in the shading space
    // need no work.
    if (name == StringView(u"raw") || m_colorSpace == getColorSpaceManager()->getShadingSpace()) {
        return;
    }
    MipMap& level = m_levels[0];
    // Works in place on level 0 before the chain exists, so the smaller levels are filtered from
    // converted texels and need no conversion of their own.
    getTransformToShadingSpace(m_colorSpace)
        ->applyForwardTransform(ArrayView<uint8_t>(level.data.data(), level.byteSize), m_descriptor, scheduler);
}

bool ImageTexture::isValid() const {
    return !m_levels.isEmpty() && m_levels[0].byteSize > 0 && m_descriptor.isValid();
}

Expected<ImageTexture::Info, String> ImageTexture::getInfo() const {
    if (!isValid()) {
        return Unexpected(m_error);
    }
    return Info{m_levels[0].size, m_path};
}

int64_t ImageTexture::getLevelsByteSize(bool all) const {
    int64_t sum = 0;
    // Offloaded levels are the first ones, and they keep their byteSize. With sizes 192, 48, 12
    // and 3 and two levels offloaded, the total is 255 and the part in memory 15.
    for (int32_t i = all ? 0 : offloadedLevelCount(); i < m_levels.size(); ++i) {
        sum += m_levels[i].byteSize;
    }
    return sum;
}

int64_t ImageTexture::getMemoryUsage() const {
    // The level list is counted by its capacity, since spare slots take memory too.
    return int64_t(sizeof(ImageTexture)) + int64_t(m_levels.capacity()) * int64_t(sizeof(MipMap)) +
           getLevelsByteSize(false);
}

void ImageTexture::getStatsRow(Stack<String>& row) const {
    // A failed texture has no level 0 to ask, so its row uses a default Pixel.
    const Pixel size = m_levels.isEmpty() ? Pixel{} : m_levels[0].size;
    row.add(String(Io::Path(m_path).fileName()));
    row.add(String::fromAscii((Detail::decimalText(size.x) + "x" + Detail::decimalText(size.y)).c_str()));
    row.add(Str::getFormattedMemorySize(uint64_t(getLevelsByteSize(false))));
    row.add(Str::getFormattedMemorySize(uint64_t(getLevelsByteSize(true))));
    row.add(String::fromAscii(Detail::decimalText(m_levels.size() - offloadedLevelCount()).c_str()));
    row.add(String::fromAscii(Detail::decimalText(m_levels.size()).c_str()));
}

} // namespace Norix
