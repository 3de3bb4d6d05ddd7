/*
 * Implements a data source as a path, resolved on each call through the file system held in
 * m_fileSystem. Path and content type live in the entity's data object, while the file system is a
 * plain member that copying and loading have to carry separately. Reading, size and time stamp go
 * through that file system; writing bypasses it and opens the physical file. The create functions
 * register the class and then hand makeData to Entity::create, which the constructors that set
 * values depend on.
 */
#include "NorixLib/model/io/FileDataSource.h"

#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/PathResolvers.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/io/DataSourceData.h"

namespace Norix {

struct FileDataSource::Data : DataObjects::ObjectDeclaration<FileDataSource::Data> {
    DataObjects::PropertyDeclaration<Io::Path> path{"path"};
    DataObjects::PropertyDeclaration<Io::ContentType> contentType{"contentType"};
};

namespace {

// makeData looks this definition up by type and throws when it is not registered.
const DataObjects::ObjectRegistration<FileDataSource::Data> g_dataRegistration;

Entity::DataObjectPtr makeData() { return Detail::makeDeclaredData(TypeIndex::of<FileDataSource::Data>()); }

} // namespace

FileDataSource::FileDataSource() : m_fileSystem(Io::getSystemVfs()) {}

FileDataSource::FileDataSource(const Io::Path& path, Optional<Io::ContentType> contentType)
    : FileDataSource(path, Io::getSystemVfs(), std::move(contentType)) {}

// A null file system selects the system one, so m_fileSystem is not left null here. The body
// dereferences getData(), so the data object must already be in place when it runs.
FileDataSource::FileDataSource(const Io::Path& path, SharedPtr<const Io::IVirtualFileSystem> fileSystem,
                               Optional<Io::ContentType> contentType)
    : m_fileSystem(fileSystem ? std::move(fileSystem) : SharedPtr<const Io::IVirtualFileSystem>(Io::getSystemVfs())) {
    GenericObject& data = *getData();
    data.setValue(path, data.parseUnsafe(u"path"));
    if (contentType) data.setValue(*contentType, data.parseUnsafe(u"contentType"));
}

EntityHolder<FileDataSource> FileDataSource::create() {
    registerEntityClass();
    return Entity::create<FileDataSource>(&makeData);
}

EntityHolder<FileDataSource> FileDataSource::create(const Io::Path& path,
                                                    SharedPtr<const Io::IVirtualFileSystem> fileSystem,
                                                    Optional<Io::ContentType> contentType) {
    registerEntityClass();
    return Entity::create<FileDataSource>(&makeData, path, std::move(fileSystem), std::move(contentType));
}

StringView FileDataSource::registerEntityClass() {
    // The static local makes registration run once however often create or getClassName asks, with
    // the base class registered first.
    static const StringView name = [] {
        IDataSource::registerEntityClass();
        return registerClass<FileDataSource>(+[] { return Entity::create<FileDataSource>(&makeData); });
    }();
    return name;
}

StringView FileDataSource::getClassName() const { return registerEntityClass(); }

EntityHolder<Entity> FileDataSource::makeNewInstance() const { return EntityHolder<Entity>(create()); }

Io::Path FileDataSource::path() const {
    const GenericObject& data = *getData();
    return data.getValue<Io::Path>(data.parseUnsafe(u"path"));
}

Optional<String> FileDataSource::getName() const { return String(path().fileName()); }

String FileDataSource::getDescription() const {
    return String(u"file ") << path().nativeStr().view().quoted();
}

AutoPtr<Io::SeekableBinaryInputStream> FileDataSource::openForReading() const {
    return m_fileSystem->openForReading(path());
}

AutoPtr<Io::SeekableBinaryOutputStream> FileDataSource::openForWriting(Optional<Io::ContentType> contentType) {
    const Optional<Io::Path> physical = getPhysicalPath();
    if (!physical) throw Exception(u"Writing to virtual file system is not supported.");
    // Opening empties an existing file at once. The content type is stored only afterwards, so a
    // throw while opening leaves the old one in place; passing none also keeps the old one.
    AutoPtr<Io::SeekableBinaryOutputStream> stream(new Io::FileOutputStream(*physical, Io::FileOutputStream::Open::Truncate));
    if (contentType) {
        GenericObject& data = *getData();
        data.setValue(*contentType, data.parseUnsafe(u"contentType"));
    }
    return stream;
}

Optional<int64_t> FileDataSource::getSize() const { return m_fileSystem->fileSize(path()); }

Optional<Io::TimeStamp> FileDataSource::getTimeStamp() const {
    return m_fileSystem->getFileTimeStamp(path(), Io::TimeStampType::LastWrite);
}

// Prefers the file system's own id and otherwise derives a pseudo id from the path text alone, so
// that fallback does not change when the file's contents do.
Io::FileId FileDataSource::getCacheKey() const {
    const Io::Path p = path();
    if (Optional<Io::FileId> id = m_fileSystem->fileId(p)) return *id;
    const StringView text = p.genericStr().view();
    Stack<std::byte> bytes;
    for (int64_t i = 0; i < text.length() && text[i] != 0; ++i) {
        // Each UTF-16 unit goes in low byte first, independent of the machine's byte order: "A"
        // (0x0041) gives 0x41, 0x00.
        bytes.push(static_cast<std::byte>(text[i] & 0xFF));
        bytes.push(static_cast<std::byte>(text[i] >> 8));
    }
    const uint64_t value = Detail::hashDataSourceBytes(ArrayView<const std::byte>(bytes.data(), bytes.size()));
    if (getPhysicalPath()) return Io::FileId::createPseudoId(value);
    // The file system's id keeps equal paths in different virtual file systems apart. An empty
    // path also ends here, since it has no physical path.
    return Io::FileId::createPseudoId(value, m_fileSystem->getVfsId());
}

std::pair<Io::Path, SharedPtr<const Io::IVirtualFileSystem>> FileDataSource::getPath() const {
    return {path(), m_fileSystem};
}

Optional<Io::Path> FileDataSource::getPhysicalPath() const {
    Io::Path p = path();
    // Compares object identity, so another file system object counts as virtual even if it reaches
    // the same files.
    if (p.genericStr().isEmpty() || m_fileSystem.get() != Io::getSystemVfs().get()) return {};
    return p;
}

void FileDataSource::copyStateFrom(const Entity& other) {
    Entity::copyStateFrom(other);
    // The base copy does not know this member. A source of another class leaves the current file
    // system in place.
    if (const auto* source = dynamic_cast<const FileDataSource*>(&other)) m_fileSystem = source->m_fileSystem;
}

void FileDataSource::loadInternalData(IDeserializer& deserializer) {
    Entity::loadInternalData(deserializer);
    if (Io::IPathResolver* resolver = deserializer.contexts().getDecorator<Io::IPathResolver>()) {
        // Without a resolver, or when it has no file system, the one set at construction stays.
        if (SharedPtr<const Io::IVirtualFileSystem> fileSystem = resolver->getFileSystem()) m_fileSystem = fileSystem;
    }
}

namespace {
const StringView g_fileDataSourceClass = FileDataSource::registerEntityClass();
} // namespace

} // namespace Norix
