/*
 * Presents a data-source entity as a texture source by forwarding the queries to it. The methods
 * dereference the held entity without a check, so makeTextureSource turns an empty holder into an
 * empty result instead of constructing an object around it.
 */
#include "Tintwork/TextureMap/DataSourceTextureSource.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/io/FileDataSource.h"

namespace Norix {

DataSourceTextureSource::DataSourceTextureSource(EntityHolder<IDataSource> source) : m_source(std::move(source)) {}

Io::FileId DataSourceTextureSource::getCacheKey() const { return m_source->getCacheKey(); }

Optional<Io::TimeStamp> DataSourceTextureSource::getTimeStamp() const { return m_source->getTimeStamp(); }

Optional<int64_t> DataSourceTextureSource::getSize() const { return m_source->getSize(); }

String DataSourceTextureSource::getDescription() const { return m_source->getDescription(); }

Optional<Io::ContentType> DataSourceTextureSource::getContentType() const { return m_source->getContentType(); }

// A missing stream becomes an exception that carries the source's description. Otherwise release()
// gives up the AutoPtr's ownership, so the returned unique_ptr is the stream's one owner.
std::unique_ptr<Io::SeekableBinaryInputStream> DataSourceTextureSource::openForReading() const {
    AutoPtr<Io::SeekableBinaryInputStream> stream = m_source->openForReading();
    if (!stream) {
        throw Exception(String(u"Unable to open ") + m_source->getDescription());
    }
    return std::unique_ptr<Io::SeekableBinaryInputStream>(stream.release());
}

Optional<Io::Path> DataSourceTextureSource::getPhysicalPath() const {
    // Only a FileDataSource can name a file; for another kind of entity the cast gives null and
    // the result is NONE.
    if (const auto* file = dynamic_cast<const FileDataSource*>(m_source.get())) {
        return file->getPhysicalPath();
    }
    return NONE;
}

TextureSourceHolder makeTextureSource(const EntityHolder<IDataSource>& source) {
    if (!source) {
        return TextureSourceHolder();
    }
    return makeSharedPtr<DataSourceTextureSource>(source);
}

} // namespace Norix
