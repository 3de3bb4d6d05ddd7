/*
 * Keeps a byte array in an entity's data object and hands out streams over it. Writers collect
 * bytes on their own and install a fresh array through setBuffer, while readers hold on to the
 * array that was current when they opened. An observer on the data object leads changes to
 * onDataChanged, which maintains the revision and drops the cached hash. The revision, the hash
 * and the writer flag are guarded by one recursive mutex, which a method may take again while its
 * caller on the same thread holds it.
 */
#include "NorixLib/model/io/MemoryDataSource.h"

#include "NorixLib/common/Environment.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/io/DataSourceData.h"

namespace Norix {

// The names given here are the ones the methods below pass to parseUnsafe, so the spellings must
// stay the same.
struct MemoryDataSource::Data : DataObjects::ObjectDeclaration<MemoryDataSource::Data> {
    DataObjects::PropertyDeclaration<MemoryDataSource::Buffer> data{"data"};
    DataObjects::PropertyDeclaration<Io::ContentType> contentType{"contentType"};
};

namespace {

const DataObjects::ObjectRegistration<MemoryDataSource::Data> g_dataRegistration;

Entity::DataObjectPtr makeData() { return Detail::makeDeclaredData(TypeIndex::of<MemoryDataSource::Data>()); }

template <class T>
String simpleText(T value) {
    SimpleTextSerializer serializer(u" ");
    SerializationVisitor visitor(serializer);
    defineSerialization(visitor, value);
    return serializer.getResult();
}

} // namespace

// Streams

MemoryDataSource::WrappedInputStream::WrappedInputStream(SharedPtr<Buffer::Bytes> bytes)
    : Io::MemoryInputStream(bytes->data(), bytes->size()), m_bytes(std::move(bytes)) {}

MemoryDataSource::WrappedInputStream::~WrappedInputStream() = default;

MemoryDataSource::WrappedOutputStream::WrappedOutputStream(WeakPtr<MemoryDataSource> source,
                                                           Optional<Io::ContentType> contentType)
    : m_source(std::move(source)), m_contentType(std::move(contentType)) {}

// Installs a copy of the whole output so far, not just the part since the last flush. The array is
// replaced rather than changed, so open readers keep their bytes. The content type is set here and
// not on opening; without one the source keeps the type it had.
void MemoryDataSource::WrappedOutputStream::publish(MemoryDataSource& source) {
    const ArrayView<const std::byte> written = data();
    Mutex::Guard guard(source.m_mutex);
    source.setBuffer(Buffer::copyOf(written.data(), int32_t(written.size())));
    if (m_contentType) {
        GenericObject& object = *source.getData();
        object.setValue(*m_contentType, object.parseUnsafe(u"contentType"));
    }
}

// The stream holds the source weakly, so an open writer doesn't keep it alive; once the source is
// gone, flushing does nothing.
void MemoryDataSource::WrappedOutputStream::flush() {
    if (SharedPtr<MemoryDataSource> source = m_source.lock()) publish(*source);
}

MemoryDataSource::WrappedOutputStream::~WrappedOutputStream() {
    if (SharedPtr<MemoryDataSource> source = m_source.lock()) {
        // Declared after the locked pointer, the guard is destroyed first, so the mutex is
        // unlocked before what may be the last reference goes. publish takes the same mutex again,
        // which needs it to be recursive.
        Mutex::Guard guard(source->m_mutex);
        try {
            publish(*source);
        } catch (...) {
            // The slot is freed all the same; a destructor cannot report.
        }
        source->m_writerOpen = false;
    }
}

// The source

MemoryDataSource::MemoryDataSource() {
    m_observer = addObserver([this] { onDataChanged(); }, Observe::AllChanges);
}

// Delegating first puts the observer in place before setBuffer runs, so the initial bytes are seen
// as a change like later ones.
MemoryDataSource::MemoryDataSource(Array<std::byte> bytes, Optional<Io::ContentType> contentType) : MemoryDataSource() {
    setBuffer(Buffer(makeSharedPtr<Buffer::Bytes>(std::move(bytes))));
    if (contentType) {
        GenericObject& object = *getData();
        object.setValue(*contentType, object.parseUnsafe(u"contentType"));
    }
}

// The callback captures this and uses the members, so it is released before any of them is
// destroyed.
MemoryDataSource::~MemoryDataSource() { m_observer.release(); }

EntityHolder<MemoryDataSource> MemoryDataSource::create() {
    registerEntityClass();
    return Entity::create<MemoryDataSource>(&makeData);
}

EntityHolder<MemoryDataSource> MemoryDataSource::create(Array<std::byte> bytes, Optional<Io::ContentType> contentType) {
    registerEntityClass();
    return Entity::create<MemoryDataSource>(&makeData, std::move(bytes), std::move(contentType));
}

StringView MemoryDataSource::registerEntityClass() {
    static const StringView name = [] {
        IDataSource::registerEntityClass();
        // The factory avoids create(), which calls registerEntityClass and would enter this
        // static's initialization again if it ran during registration. The base class is
        // registered before the derived one.
        return registerClass<MemoryDataSource>(+[] { return Entity::create<MemoryDataSource>(&makeData); });
    }();
    return name;
}

StringView MemoryDataSource::getClassName() const { return registerEntityClass(); }

EntityHolder<Entity> MemoryDataSource::makeNewInstance() const { return EntityHolder<Entity>(create()); }

MemoryDataSource::Buffer MemoryDataSource::getBuffer() const {
    const GenericObject& object = *getData();
    return object.getValue<Buffer>(object.parseUnsafe(u"data"));
}

void MemoryDataSource::setBuffer(const Buffer& buffer) {
    GenericObject& object = *getData();
    object.setValue(buffer, object.parseUnsafe(u"data"));
}

// The observer hears of changes to the whole object, so the buffer is compared with the last one
// seen. Setting just "contentType" leaves revision and hash alone. The hash is merely marked stale
// here; getCacheKey computes it when asked.
void MemoryDataSource::onDataChanged() {
    Mutex::Guard guard(m_mutex);
    Buffer current = getBuffer();
    if (current == m_lastSeen) return;  // another property changed
    m_lastSeen = std::move(current);
    ++m_revision;
    m_hashValid = false;
}

String MemoryDataSource::getDescription() const {
    String text(u"memory buffer");
    // Address and size are added in a development environment alone; elsewhere the text is the
    // same for every memory source.
    if (!isDevelopmentEnviro()) return text;
    Mutex::Guard guard(m_mutex);
    const Buffer buffer = getBuffer();
    if (buffer.isNull()) return text << u" (invalid)";
    const void* address = buffer.getData();
    int32_t size = buffer.getSize();
    SimpleTextSerializer pointer(u" ");
    pointer.serializePtr(address);
    return text << u" (base: " << pointer.getResult() << u", size: " << simpleText(size) << u')';
}

// The stream takes a share of the array, so the lock is needed just while it is fetched. No buffer
// at all is an error, whereas an empty array opens as a stream of zero bytes.
AutoPtr<Io::SeekableBinaryInputStream> MemoryDataSource::openForReading() const {
    Mutex::Guard guard(m_mutex);
    const Buffer buffer = getBuffer();
    if (buffer.isNull()) throw Exception(u"Unable to read from undefined memory source.");
    return AutoPtr<Io::SeekableBinaryInputStream>(new WrappedInputStream(buffer.getBytes()));
}

AutoPtr<Io::SeekableBinaryOutputStream> MemoryDataSource::openForWriting(Optional<Io::ContentType> contentType) {
    Mutex::Guard guard(m_mutex);
    if (m_writerOpen) throw Exception(u"Another output stream already exists.");
    EntityHolder<Entity> self = getHolder();
    WeakPtr<MemoryDataSource> weak(SharedPtr<MemoryDataSource>(self.sharedPtr(), this));
    AutoPtr<Io::SeekableBinaryOutputStream> stream(new WrappedOutputStream(std::move(weak), std::move(contentType)));
    // Set after the stream exists, so an exception while building it leaves the slot free. The
    // stream's destructor clears the flag; until then a second call throws.
    m_writerOpen = true;
    return stream;
}

// Tells no data from empty data: a null buffer gives no size, an empty array gives 0.
Optional<int64_t> MemoryDataSource::getSize() const {
    Mutex::Guard guard(m_mutex);
    const Buffer buffer = getBuffer();
    if (buffer.isNull()) return {};
    return int64_t(buffer.getSize());
}

// A source without data has no time stamp, whatever its revision.
Optional<Io::TimeStamp> MemoryDataSource::getTimeStamp() const {
    Mutex::Guard guard(m_mutex);
    if (getBuffer().isNull()) return {};
    return Io::TimeStamp{static_cast<uint64_t>(static_cast<int64_t>(m_revision))};
}

// The hash is computed on the first call after a change and then reused, which is why its fields
// are mutable. A source without data uses 0 as its hash.
Io::FileId MemoryDataSource::getCacheKey() const {
    Mutex::Guard guard(m_mutex);
    if (!m_hashValid) {
        const Buffer buffer = getBuffer();
        m_hash = buffer.isNull() ? 0
                                 : Detail::hashDataSourceBytes(
                                       ArrayView<const std::byte>(buffer.getData(), int64_t(buffer.getSize())));
        m_hashValid = true;
    }
    return Io::FileId::createPseudoId(m_hash);
}

void MemoryDataSource::copyStateFrom(const Entity& other) {
    const auto* source = dynamic_cast<const MemoryDataSource*>(&other);
    if (source == nullptr) {
        Entity::copyStateFrom(other);
        return;
    }
    // Held during the whole copy, so that the data, revision and hash taken from the source belong
    // together.
    Mutex::Guard guard(source->m_mutex);
    Entity::copyStateFrom(other);
    Mutex::Guard own(m_mutex);
    // These assignments must follow the base copy, which may notify onDataChanged and raise the
    // revision: from a source at 5 the copy ends at 5. m_lastSeen is brought in line so that a
    // later notification for the same buffer doesn't count. m_writerOpen is not copied, as an open
    // writer belongs to the other source.
    m_revision = source->m_revision;
    m_hash = source->m_hash;
    m_hashValid = source->m_hashValid;
    m_lastSeen = getBuffer();
}

namespace {
const StringView g_memoryDataSourceClass = MemoryDataSource::registerEntityClass();
} // namespace

} // namespace Norix
