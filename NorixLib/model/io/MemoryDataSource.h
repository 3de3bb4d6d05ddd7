#pragma once
// A data source over bytes held in memory. Its data object holds "data" (a
// shared, never changed byte array, or none) and "contentType". Every change
// of "data" raises the revision, which is the source's time stamp, and
// clears the cached content hash of its cache key. One writer at a time
// builds a new array and publishes it on each flush; readers share the
// array they opened. Safe to use from several threads (a recursive mutex).

#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/native/builtin/MemoryDataSourceBuffer.h"
#include "NorixLib/model/io/DataSource.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {

class NORIX_API MemoryDataSource : public IDataSource {
public:
    using Buffer = MemoryDataSourceBuffer;
    /// "data" and "contentType".
    struct Data;

    /// Keeps the array it reads alive.
    class NORIX_API WrappedInputStream : public Io::MemoryInputStream {
    public:
        explicit WrappedInputStream(SharedPtr<Buffer::Bytes> bytes);
        ~WrappedInputStream() override;

    private:
        SharedPtr<Buffer::Bytes> m_bytes;
    };

    /// Publishes a copy of everything written on each flush and on
    /// destruction, while its source exists.
    class NORIX_API WrappedOutputStream : public Io::ArrayOutputStream {
    public:
        WrappedOutputStream(WeakPtr<MemoryDataSource> source, Optional<Io::ContentType> contentType);
        ~WrappedOutputStream() override;
        void flush() override;

    private:
        void publish(MemoryDataSource& source);
        WeakPtr<MemoryDataSource> m_source;
        Optional<Io::ContentType> m_contentType;
    };

    /// No data, no content type.
    MemoryDataSource();
    MemoryDataSource(Array<std::byte> bytes, Optional<Io::ContentType> contentType);
    ~MemoryDataSource() override;

    static EntityHolder<MemoryDataSource> create();
    static EntityHolder<MemoryDataSource> create(Array<std::byte> bytes, Optional<Io::ContentType> contentType);
    static StringView registerEntityClass();

    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    Optional<String> getName() const override { return {}; }
    String getDescription() const override;
    AutoPtr<Io::SeekableBinaryInputStream> openForReading() const override;
    /// One writer at a time; "data" changes on its first flush.
    AutoPtr<Io::SeekableBinaryOutputStream> openForWriting(Optional<Io::ContentType> contentType) override;
    Optional<int64_t> getSize() const override;
    /// The revision: the number of changes of "data".
    Optional<Io::TimeStamp> getTimeStamp() const override;
    /// Of the bytes' hash: equal contents give equal keys.
    Io::FileId getCacheKey() const override;

    Buffer getBuffer() const;
    void setBuffer(const Buffer& buffer);

protected:
    void copyStateFrom(const Entity& other) override;

private:
    void onDataChanged();

    mutable RecursiveMutex m_mutex;
    bool m_writerOpen = false;
    int32_t m_revision = 0;
    mutable uint64_t m_hash = 0;
    mutable bool m_hashValid = false;
    Buffer m_lastSeen;
    CallbackLifetime m_observer;
};

} // namespace Norix
