#pragma once
// A data-source entity (a file, a block of memory) as the source of a
// texture: identity, time stamp, size, content type and stream come from the
// entity; a file source on the system file system also names its file.

#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/io/DataSource.h"
#include "Tintwork/Export.h"
#include "Tintwork/TextureMap/TextureSource.h"

namespace Norix {

class TINTWORK_API DataSourceTextureSource final : public TextureSource {
public:
    /// REQUIRES: `source` is not empty.
    explicit DataSourceTextureSource(EntityHolder<IDataSource> source);

    Io::FileId getCacheKey() const override;
    Optional<Io::TimeStamp> getTimeStamp() const override;
    Optional<int64_t> getSize() const override;
    String getDescription() const override;
    Optional<Io::ContentType> getContentType() const override;
    /// Throws Norix::Exception when the entity gives no stream.
    std::unique_ptr<Io::SeekableBinaryInputStream> openForReading() const override;
    Optional<Io::Path> getPhysicalPath() const override;

    const EntityHolder<IDataSource>& dataSource() const noexcept { return m_source; }

private:
    EntityHolder<IDataSource> m_source;
};

/// The texture source of a data source; empty for an empty holder.
TINTWORK_API TextureSourceHolder makeTextureSource(const EntityHolder<IDataSource>& source);

} // namespace Norix
