#pragma once
// The storage-independent front of the model containers: a container opens
// readers (any number, sharing one backend) or one writer; each reads or
// writes named streams through serializers the container features decorate.
// Destroying a writer that was not finalized abandons the save: nothing is
// written and the model stored before stays as it was. Destroying a reader
// finalizes its reading when no exception is passing.

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/io/ModelContainerFeature.h"
#include "NorixLib/utility/TaskProgress.h"

namespace Norix {

class NORIX_API ModelReader {
public:
    ModelReader(SharedPtr<Detail::IModelReaderBackend> backend, TaskProgress progress);
    ModelReader(ModelReader&&) noexcept = default;
    ModelReader& operator=(ModelReader&&) noexcept;
    ~ModelReader();

    Io::ContentType getContentType() const;
    int32_t getVersion() const;
    ModelContainerFlavor getFlavor() const;
    bool hasFeature(StringView name) const;
    bool hasStream(const Io::Path& name, const Optional<Io::ContentType>& contentType = {}) const;
    Stack<std::pair<Io::Path, Io::ContentType>> getStreams() const;
    ArrayView<const std::byte> getPreviewData() const;

    void deserializeFromStream(const Io::Path& name, const Io::ContentType& contentType,
                               const Function<void(IDeserializer&)>& body);
    /// Reads one entity reference of class C (stream content type
    /// "application/vnd.pellam.entity-reference").
    template <class C>
    void deserializeFromStream(const Io::Path& name, EntityHolder<C>& entity) {
        deserializeFromStream(name, Io::ContentType(String(ModelStreams::kEntityReferenceType)),
                              [&](IDeserializer& deserializer) {
                                  const EntityReferenceTypeInfo info = EntityReferenceTypeInfo::of<C>(
                                      EntityReferenceTypeInfo::Strong, EntityClassInfo::of<C>());
                                  EntityHolder<Entity> read = Detail::deserializeEntityReference(deserializer, info);
                                  entity = EntityHolder<C>(staticPointerCast<C>(read.sharedPtr()));
                              });
    }

    /// A new reader on the same backend with a progress of its own.
    AutoPtr<ModelReader> clone() const;
    /// The last holder of the backend finalizes the reading; others let go.
    void finalize();

private:
    Detail::IModelReaderBackend& backend() const;
    SharedPtr<Detail::IModelReaderBackend> m_backend;
    TaskProgress m_progress;
};

class NORIX_API ModelWriter {
public:
    ModelWriter(SharedPtr<Detail::IModelWriterBackend> backend, TaskProgress progress);
    ModelWriter(ModelWriter&&) noexcept = default;
    ModelWriter& operator=(ModelWriter&&) noexcept;
    /// Abandons an unfinished save; never writes.
    ~ModelWriter();

    ModelContainerFlavor getFlavor() const;
    bool hasFeature(StringView name) const;
    void serializeToStream(const Io::Path& name, const Io::ContentType& contentType,
                           const Function<void(ISerializer&)>& body);
    /// Writes one entity reference of class C; the entity itself goes to ".entity-data".
    template <class C>
    void serializeToStream(const Io::Path& name, const EntityHolder<const C>& entity) {
        serializeToStream(name, Io::ContentType(String(ModelStreams::kEntityReferenceType)),
                          [&](ISerializer& serializer) {
                              const EntityReferenceTypeInfo info = EntityReferenceTypeInfo::of<C>(
                                  EntityReferenceTypeInfo::Strong, EntityClassInfo::of<C>());
                              Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(entity), info);
                          });
    }
    void setPreviewData(Stack<std::byte> bytes);
    /// Writes the feature streams and the descriptor and commits the model.
    void finalize();

private:
    Detail::IModelWriterBackend& backend() const;
    SharedPtr<Detail::IModelWriterBackend> m_backend;
    TaskProgress m_progress;
};

class NORIX_API ModelContainer {
public:
    ModelContainer() = default;
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;
    virtual ~ModelContainer();

    ModelReader openForReading(const Io::ContentType& contentType, int32_t minVersion, int32_t maxVersion,
                               TaskProgress progress = {});
    ModelReader openForReading(const Io::ContentType& contentType, int32_t version, TaskProgress progress = {});
    ModelReader openForReading(TaskProgress progress = {});
    ModelWriter openForWriting(const Io::ContentType& contentType, int32_t version, TaskProgress progress = {});
    bool isOpenForReading() const noexcept;
    bool isOpenForWriting() const noexcept;

    Detail::ModelContainerFeatureList features;

protected:
    /// The live writer backend (for containers that refuse other work meanwhile).
    bool hasWriterBackend() const noexcept { return isOpenForWriting(); }

private:
    virtual SharedPtr<Detail::IModelReaderBackend> createReaderBackend() = 0;
    virtual SharedPtr<Detail::IModelWriterBackend> createWriterBackend() = 0;
    SharedPtr<Detail::IModelReaderBackend> acquireReaderBackend();

    WeakPtr<Detail::IModelReaderBackend> m_reader;
    WeakPtr<Detail::IModelWriterBackend> m_writer;
};

} // namespace Norix
