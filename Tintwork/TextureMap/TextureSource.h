#pragma once
// Where a texture's bytes come from: a data-source entity of the foundation
// (DataSourceTextureSource.h) or a file named by its path
// (FileTextureSource). A source is immutable and may be read from any thread.

#include <cstdint>
#include <memory>

#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/ContentType.h"
#include "Tintwork/Export.h"

namespace Norix {

class TINTWORK_API TextureSource : public Polymorphic {
public:
    /// The identity of the content; equal ids name the same bytes (the
    /// cache keys its records by this id's hash and compares whole ids).
    virtual Io::FileId getCacheKey() const = 0;
    /// The modification stamp, empty when the source has none.
    virtual Optional<Io::TimeStamp> getTimeStamp() const = 0;
    /// The byte size now, empty when it is not known.
    virtual Optional<int64_t> getSize() const = 0;
    /// Names the source in log lines.
    virtual String getDescription() const = 0;
    virtual Optional<Io::ContentType> getContentType() const = 0;
    /// A stream over the whole source from its start; throws Norix::Exception
    /// when it cannot be opened.
    virtual std::unique_ptr<Io::SeekableBinaryInputStream> openForReading() const = 0;
    /// The file on disk, for sources that are one (only those go out of core).
    virtual Optional<Io::Path> getPhysicalPath() const { return NONE; }
};

using TextureSourceHolder = SharedPtr<const TextureSource>;

/// A file named by its path, with a content type given or taken from the
/// extension (contentTypeForExtension).
class TINTWORK_API FileTextureSource final : public TextureSource {
public:
    explicit FileTextureSource(Io::Path path, Optional<Io::ContentType> contentType = NONE);

    Io::FileId getCacheKey() const override;
    Optional<Io::TimeStamp> getTimeStamp() const override;
    Optional<int64_t> getSize() const override;
    String getDescription() const override;
    Optional<Io::ContentType> getContentType() const override { return m_contentType; }
    std::unique_ptr<Io::SeekableBinaryInputStream> openForReading() const override;
    Optional<Io::Path> getPhysicalPath() const override { return m_path; }

private:
    Io::Path m_path;
    Optional<Io::ContentType> m_contentType;
};

/// "image/png" for ".png" and so on for the image module's formats (case
/// ignored); empty for another extension.
TINTWORK_API Optional<Io::ContentType> contentTypeForExtension(const Io::Path& path);

} // namespace Norix
