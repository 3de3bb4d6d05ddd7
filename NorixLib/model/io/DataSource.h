#pragma once
// A named stream of bytes with what callers need to cache and label what
// they load from it: content type, size, time stamp, cache key, name and
// description. Data sources are entities: made by registered class name,
// settings in their data object, copied, saved and loaded with a model.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/ContentType.h"

namespace Norix {

class NORIX_API IDataSource : public Entity {
public:
    virtual Optional<String> getName() const = 0;
    virtual String getDescription() const = 0;
    /// The "contentType" property when it is not empty.
    virtual Optional<Io::ContentType> getContentType() const;
    virtual AutoPtr<Io::SeekableBinaryInputStream> openForReading() const = 0;
    virtual AutoPtr<Io::SeekableBinaryOutputStream> openForWriting(Optional<Io::ContentType> contentType) = 0;
    virtual Optional<int64_t> getSize() const = 0;
    virtual Optional<Io::TimeStamp> getTimeStamp() const = 0;
    virtual Io::FileId getCacheKey() const = 0;

    /// Registers the abstract class (also done at library load).
    static StringView registerEntityClass();

private:
    // Requests copy their source through makeNewInstance and copyStateFrom.
    friend class DataSourceResourceRequest;
};

namespace Detail {
/// The byte hash of cache keys: FNV-style steps with extra mixing.
NORIX_API uint64_t hashDataSourceBytes(ArrayView<const std::byte> bytes) noexcept;
} // namespace Detail

} // namespace Norix
