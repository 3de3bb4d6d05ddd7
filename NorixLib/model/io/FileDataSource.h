#pragma once
// A data source naming a path inside a virtual file system. Its data object
// holds "path" and "contentType"; the file system is held beside it (never
// saved) and taken from the path resolver when the source is loaded.

#include <utility>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/model/io/DataSource.h"

namespace Norix {

class NORIX_API FileDataSource : public IDataSource {
public:
    /// "path" and "contentType".
    struct Data;

    /// Empty path, no content type, the system file system.
    FileDataSource();
    FileDataSource(const Io::Path& path, Optional<Io::ContentType> contentType);
    FileDataSource(const Io::Path& path, SharedPtr<const Io::IVirtualFileSystem> fileSystem,
                   Optional<Io::ContentType> contentType);

    /// A new source made through the class's creator (shared ownership).
    static EntityHolder<FileDataSource> create();
    static EntityHolder<FileDataSource> create(const Io::Path& path, SharedPtr<const Io::IVirtualFileSystem> fileSystem,
                                               Optional<Io::ContentType> contentType);
    static StringView registerEntityClass();

    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    Optional<String> getName() const override;
    String getDescription() const override;
    AutoPtr<Io::SeekableBinaryInputStream> openForReading() const override;
    /// Only for a path on the system file system; creates or empties the file.
    AutoPtr<Io::SeekableBinaryOutputStream> openForWriting(Optional<Io::ContentType> contentType) override;
    Optional<int64_t> getSize() const override;
    Optional<Io::TimeStamp> getTimeStamp() const override;
    Io::FileId getCacheKey() const override;

    std::pair<Io::Path, SharedPtr<const Io::IVirtualFileSystem>> getPath() const;
    /// The path when the file system is the current system file system.
    Optional<Io::Path> getPhysicalPath() const;

protected:
    void copyStateFrom(const Entity& other) override;
    void loadInternalData(IDeserializer& deserializer) override;

private:
    Io::Path path() const;
    SharedPtr<const Io::IVirtualFileSystem> m_fileSystem;
};

} // namespace Norix
