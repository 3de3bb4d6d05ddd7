/*
 * Serves a texture's bytes from a file on disk and labels them with a content type. Nothing is
 * opened at construction: identity, time stamp, size and stream are asked of the file system on
 * each call, so the answers follow the file as it is then. Only the content type is settled up
 * front, from the caller or from the extension table.
 */
#include "Tintwork/TextureMap/TextureSource.h"

#include "NorixLib/io/FileStream.h"
#include "Tintwork/Randomization.h"

namespace Norix {

// The path parameter is already moved from when the type is derived, so this reads m_path, which
// must stay declared before m_contentType.
FileTextureSource::FileTextureSource(Io::Path path, Optional<Io::ContentType> contentType)
    : m_path(std::move(path)), m_contentType(contentType ? std::move(contentType) : contentTypeForExtension(m_path)) {}

Io::FileId FileTextureSource::getCacheKey() const {
    if (const Optional<Io::FileId> id = Io::fileId(m_path)) {
        return *id;
    }
    // A file that is not there (yet) is named by its path text.
    const String& text = m_path.genericStr();
    return Io::FileId::createPseudoId(fxHash(text.text(), size_t(text.size()) * sizeof(char16_t)));
}

Optional<Io::TimeStamp> FileTextureSource::getTimeStamp() const {
    return Io::getFileTimeStamp(m_path, Io::TimeStampType::LastWrite);
}

Optional<int64_t> FileTextureSource::getSize() const { return Io::fileSize(m_path); }

String FileTextureSource::getDescription() const { return String(u"file ") + m_path.genericStr(); }

std::unique_ptr<Io::SeekableBinaryInputStream> FileTextureSource::openForReading() const {
    return std::make_unique<Io::FileInputStream>(m_path);
}

Optional<Io::ContentType> contentTypeForExtension(const Io::Path& path) {
    struct Row {
        const char16_t* extension;
        const char16_t* type;
    };
    static constexpr Row kRows[] = {
        {u"png", u"image/png"},          {u"jpg", u"image/jpeg"},      {u"jpeg", u"image/jpeg"},
        {u"tif", u"image/tiff"},         {u"tiff", u"image/tiff"},     {u"exr", u"image/x-exr"},
        {u"hdr", u"image/vnd.radiance"}, {u"tga", u"image/x-tga"},     {u"bmp", u"image/bmp"},
        {u"sgi", u"image/sgi"},          {u"rgb", u"image/sgi"},       {u"pic", u"image/x-softimage-pic"},
        {u"dds", u"image/x-dds"},
    };
    String extension(path.extension());
    extension.toLowerCase();
    // The rows are lower case, which is why the extension is lowered first: "TIFF" becomes "tiff"
    // and gives image/tiff.
    for (const Row& row : kRows) {
        if (extension == StringView(row.extension)) {
            return Io::ContentType(String(row.type));
        }
    }
    return NONE;
}

} // namespace Norix
