/*
 * Hands out readers and writers over a storage backend and keeps reading and writing of one
 * container apart. The container itself holds only weak pointers, while readers and writers share
 * ownership of the backend, so the container counts as open exactly as long as somebody holds the
 * backend. Opening creates and initializes a backend, then records it, and later openings for
 * reading join the recorded one. Stream calls reach the backend through backend(), which throws
 * once finalize() has given the pointer up.
 */
#include "NorixLib/model/io/ModelContainer.h"

#include <exception>
#include <string>

#include "NorixLib/common/Exception.h"

namespace Norix {

namespace {

[[noreturn]] void failReleased() {
    throw Exception(u"The model reader or writer has been finalized.");
}

} // namespace

// ---- ModelReader ------------------------------------------------------------

ModelReader::ModelReader(SharedPtr<Detail::IModelReaderBackend> backend, TaskProgress progress)
    : m_backend(std::move(backend)), m_progress(std::move(progress)) {
    // A backend need not know its stream count; the progress then keeps the task size it came
    // with.
    if (const Optional<int32_t> count = m_backend->getStreamCount(); count.hasValue()) {
        m_progress.setTaskSize(*count);
    }
}

ModelReader& ModelReader::operator=(ModelReader&& other) noexcept {
    if (this != &other) {
        // The reading being replaced ends as it would in the destructor. Errors are swallowed
        // because one escaping a noexcept function would terminate the program.
        if (m_backend && std::uncaught_exceptions() == 0) {
            try {
                finalize();
            } catch (...) {
            }
        }
        m_backend = std::move(other.m_backend);
        m_progress = std::move(other.m_progress);
    }
    return *this;
}

ModelReader::~ModelReader() {
    // Finalizing a reading only reads and releases; skipped while unwinding.
    if (m_backend && std::uncaught_exceptions() == 0) {
        // Destructors are noexcept by default, so an exception leaving this one would call
        // std::terminate.
        try {
            finalize();
        } catch (...) {
        }
    }
}

Detail::IModelReaderBackend& ModelReader::backend() const {
    if (!m_backend) failReleased();
    return *m_backend;
}

Io::ContentType ModelReader::getContentType() const { return backend().getModelDescriptor().contentType; }
int32_t ModelReader::getVersion() const { return backend().getModelDescriptor().version; }
ModelContainerFlavor ModelReader::getFlavor() const { return backend().getFlavor(); }
bool ModelReader::hasFeature(StringView name) const { return backend().hasFeature(name); }
bool ModelReader::hasStream(const Io::Path& name, const Optional<Io::ContentType>& contentType) const {
    return backend().hasStream(name, contentType);
}
Stack<std::pair<Io::Path, Io::ContentType>> ModelReader::getStreams() const { return backend().getStreams(); }
ArrayView<const std::byte> ModelReader::getPreviewData() const { return backend().getPreviewData(); }

void ModelReader::deserializeFromStream(const Io::Path& name, const Io::ContentType& contentType,
                                        const Function<void(IDeserializer&)>& body) {
    backend().openStreamForReading(name, contentType, body);
    // Counted only after the body has returned; a stream whose reading throws does not advance the
    // progress.
    m_progress.advance(1);
}

AutoPtr<ModelReader> ModelReader::clone() const {
    // Called only for its check: cloning a finalized reader throws here, before the constructor
    // would use the null backend.
    backend();
    return makeAutoPtr<ModelReader>(m_backend, TaskProgress());
}

void ModelReader::finalize() {
    // Moving the pointer out first releases this reader even if the backend throws, and makes a
    // second call do nothing. A use count of 1 means that this local is the last holder: with a
    // reader and one clone, the first finalize sees 2 and merely lets go, the second sees 1 and
    // finalizes.
    SharedPtr<Detail::IModelReaderBackend> backend = std::move(m_backend);
    if (backend && backend.useCount() == 1) {
        backend->finalize();
    }
}

// ---- ModelWriter ------------------------------------------------------------

ModelWriter::ModelWriter(SharedPtr<Detail::IModelWriterBackend> backend, TaskProgress progress)
    : m_backend(std::move(backend)), m_progress(std::move(progress)) {}

ModelWriter& ModelWriter::operator=(ModelWriter&& other) noexcept {
    if (this != &other) {
        m_backend = std::move(other.m_backend); // an unfinished save is abandoned
        m_progress = std::move(other.m_progress);
    }
    return *this;
}

ModelWriter::~ModelWriter() = default;

Detail::IModelWriterBackend& ModelWriter::backend() const {
    if (!m_backend) failReleased();
    return *m_backend;
}

ModelContainerFlavor ModelWriter::getFlavor() const { return backend().getFlavor(); }
bool ModelWriter::hasFeature(StringView name) const { return backend().hasFeature(name); }

void ModelWriter::serializeToStream(const Io::Path& name, const Io::ContentType& contentType,
                                    const Function<void(ISerializer&)>& body) {
    backend().openStreamForWriting(name, contentType, body);
    m_progress.advance(1);
}

void ModelWriter::setPreviewData(Stack<std::byte> bytes) { backend().setPreviewData(std::move(bytes)); }

void ModelWriter::finalize() {
    // As for the reader, the pointer is given up first, so after a failing writeDescriptor() this
    // writer cannot be used again. The container's weak pointer does not count as a holder.
    SharedPtr<Detail::IModelWriterBackend> backend = std::move(m_backend);
    if (backend && backend.useCount() == 1) {
        backend->writeDescriptor();
    }
}

// ---- ModelContainer ---------------------------------------------------------

ModelContainer::~ModelContainer() = default;

bool ModelContainer::isOpenForReading() const noexcept { return !m_reader.expired(); }
bool ModelContainer::isOpenForWriting() const noexcept { return !m_writer.expired(); }

SharedPtr<Detail::IModelReaderBackend> ModelContainer::acquireReaderBackend() {
    // A live backend is shared as it is: it is not initialized again, so this call activates no
    // features added since it was created.
    if (SharedPtr<Detail::IModelReaderBackend> backend = m_reader.lock()) {
        return backend;
    }
    if (isOpenForWriting()) {
        throw Exception(u"The container is opened for writing!");
    }
    SharedPtr<Detail::IModelReaderBackend> backend = createReaderBackend();
    backend->initialize(features);
    // Recorded only after initialize() has succeeded; if that throws, the local is the sole owner
    // and the container stays closed.
    m_reader = backend;
    return backend;
}

ModelReader ModelContainer::openForReading(const Io::ContentType& contentType, int32_t minVersion,
                                           int32_t maxVersion, TaskProgress progress) {
    SharedPtr<Detail::IModelReaderBackend> backend = acquireReaderBackend();
    const Detail::ModelDescriptor& stored = backend->getModelDescriptor();
    if (!Detail::sameContentType(stored.contentType, contentType)) {
        throw Exception(String(u"Unexpected model content type ") << stored.contentType.text().view().quoted()
                                                                  << u". Expected: "
                                                                  << contentType.text().view().quoted() << u".");
    }
    // Both bounds are inclusive: with 3 and 5, the versions 3, 4 and 5 pass and 6 is refused.
    if (stored.version < minVersion || stored.version > maxVersion) {
        const String version = String::fromAscii(std::to_string(stored.version).c_str());
        throw Exception(String(u"Unexpected model version ") << version.view().quoted() << u".");
    }
    return ModelReader(std::move(backend), std::move(progress));
}

ModelReader ModelContainer::openForReading(const Io::ContentType& contentType, int32_t version,
                                           TaskProgress progress) {
    return openForReading(contentType, version, version, std::move(progress));
}

// Accepts whatever type and version are stored; the caller can ask the reader for them.
ModelReader ModelContainer::openForReading(TaskProgress progress) {
    return ModelReader(acquireReaderBackend(), std::move(progress));
}

ModelWriter ModelContainer::openForWriting(const Io::ContentType& contentType, int32_t version,
                                           TaskProgress progress) {
    // Writing needs the container to itself, so each reader must be finalized or destroyed first,
    // clones included.
    if (isOpenForReading()) {
        throw Exception(u"The container is opened for reading!");
    }
    if (isOpenForWriting()) {
        throw Exception(u"The container is already opened for writing!");
    }
    SharedPtr<Detail::IModelWriterBackend> backend = createWriterBackend();
    backend->initialize(features, Detail::ModelDescriptor{contentType, version, {}});
    m_writer = backend;
    return ModelWriter(std::move(backend), std::move(progress));
}

} // namespace Norix
