#pragma once
// The container features of the library. TypeDefinitions and
// EntityReferences are present in every opening (the backends add them);
// callers add the others to a container's `features` before opening.

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/io/ModelContainerFeature.h"

namespace Norix {
namespace Io {
class AbsolutePathResolver;
class AssetCollector;
class PathSerializationFormat;
class RelativePathResolver;
enum class PathFormat : int32_t;
} // namespace Io
class DataObjectConverter;
class EntityReferenceLoader;
class EntityReferenceSaver;
namespace DataObjects {
class TypeDefinitionLoader;
class TypeDefinitionSaver;
} // namespace DataObjects

namespace ModelContainerFeature {

using Detail::IModelReaderBackend;
using Detail::IModelWriterBackend;
using Detail::ModelContainerFeatureContextData;
using Detail::ModelContainerFeatureList;

/// The value types the streams use, in ".type-definitions" (required).
class NORIX_API TypeDefinitions final : public Detail::IModelContainerFeature {
public:
    TypeDefinitions();
    explicit TypeDefinitions(DataObjects::TypeCatalog::DefinitionsFormatVersion version);
    ~TypeDefinitions() override;

    StringView getName() const override { return u"TypeDefinitions"; }
    bool isRequired() const override { return true; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    void finalizeReading(IModelReaderBackend& backend) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    void finalizeWriting(IModelWriterBackend& backend) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateReader(IDeserializer& deserializer) override;
    void decorateWriter(ISerializer& serializer) override;

private:
    SharedPtr<DataObjects::TypeCatalog> m_catalog;
    SharedPtr<DataObjects::TypeDefinitionLoader> m_loader;
    SharedPtr<DataObjects::TypeDefinitionSaver> m_saver;
    Optional<DataObjects::TypeCatalog::DefinitionsFormatVersion> m_version;
};

/// The metadata of the stored types, in ".type-metadata". Not required: a
/// reader without it opens the model and only misses the metadata. Reading
/// with it from a model that has no ".type-metadata" leaves it pending, and
/// EntityReferences, which waits for it, too: a model that requires
/// EntityReferences is then refused by the required-feature check.
class NORIX_API TypeMetadata final : public Detail::IModelContainerFeature {
public:
    TypeMetadata() = default;
    explicit TypeMetadata(DataObjects::TypeCatalog::MetadataFormatVersion version) : m_version(version) {}

    StringView getName() const override { return u"TypeMetadata"; }
    bool isRequired() const override { return false; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    void finalizeReading(IModelReaderBackend& backend) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    void finalizeWriting(IModelWriterBackend& backend) override;

private:
    SharedPtr<DataObjects::TypeCatalog> m_catalog;
    Optional<DataObjects::TypeCatalog::MetadataFormatVersion> m_version;
};

/// References written as class and id; the entities in ".entity-data" (required).
class NORIX_API EntityReferences final : public Detail::IModelContainerFeature {
public:
    EntityReferences();
    ~EntityReferences() override;

    StringView getName() const override { return u"EntityReferences"; }
    bool isRequired() const override { return true; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    void finalizeReading(IModelReaderBackend& backend) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    void finalizeWriting(IModelWriterBackend& backend) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateReader(IDeserializer& deserializer) override;
    void decorateWriter(ISerializer& serializer) override;

private:
    SharedPtr<EntityReferenceLoader> m_loader;
    SharedPtr<EntityReferenceSaver> m_saver;
};

/// Entities stored where they are first strongly referenced (required: a
/// reader without it could not resolve such references).
class NORIX_API InlineEntityReferences final : public Detail::IModelContainerFeature {
public:
    StringView getName() const override { return u"InlineEntityReferences"; }
    bool isRequired() const override { return true; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateReader(IDeserializer& deserializer) override;
    void decorateWriter(ISerializer& serializer) override;

private:
    Function<EntityHolder<Entity>(StringView)> m_creator;
    Function<EntityHolder<const Entity>(const EntityHolder<const Entity>&)> m_filter;
};

/// Values written and read with their animation controllers (required).
class NORIX_API PropertyControllers final : public Detail::IModelContainerFeature {
public:
    StringView getName() const override { return u"PropertyControllers"; }
    bool isRequired() const override { return true; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateReader(IDeserializer& deserializer) override;
    void decorateWriter(ISerializer& serializer) override;
};

/// Data stored with other (older, renamed) types converted on reading;
/// never active for writing.
class NORIX_API TypeConversion final : public Detail::IModelContainerFeature {
public:
    explicit TypeConversion(SharedPtr<DataObjectConverter> converter);
    ~TypeConversion() override;

    StringView getName() const override { return u"TypeConversion"; }
    bool isRequired() const override { return false; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateReader(IDeserializer& deserializer) override;

private:
    SharedPtr<DataObjectConverter> m_converter;
};

/// Paths written and read in the given form (native or generic).
class NORIX_API PathSerializationFormat final : public Detail::IModelContainerFeature {
public:
    explicit PathSerializationFormat(Io::PathFormat format);
    ~PathSerializationFormat() override;

    StringView getName() const override { return u"PathSerializationFormat"; }
    bool isRequired() const override { return false; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateReader(IDeserializer& deserializer) override;
    void decorateWriter(ISerializer& serializer) override;

private:
    SharedPtr<Io::PathSerializationFormat> m_format;
};

/// Paths written relative to a base folder, and made absolute against it on reading.
class NORIX_API ResolveRelativePaths final : public Detail::IModelContainerFeature {
public:
    explicit ResolveRelativePaths(const Io::Path& base);
    ~ResolveRelativePaths() override;

    StringView getName() const override { return u"ResolveRelativePaths"; }
    bool isRequired() const override { return false; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateReader(IDeserializer& deserializer) override;
    void decorateWriter(ISerializer& serializer) override;

private:
    SharedPtr<Io::AbsolutePathResolver> m_absolute;
    SharedPtr<Io::RelativePathResolver> m_relative;
};

/// Every asset path written passes the collector (writing only).
class NORIX_API CollectAssets final : public Detail::IModelContainerFeature {
public:
    explicit CollectAssets(SharedPtr<Io::AssetCollector> collector);
    ~CollectAssets() override;

    StringView getName() const override { return u"CollectAssets"; }
    bool isRequired() const override { return false; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateWriter(ISerializer& serializer) override;

private:
    SharedPtr<Io::AssetCollector> m_collector;
};

/// Passes the messages (de)serializers report to a sink.
class NORIX_API SerializationLogger final : public Detail::IModelContainerFeature {
public:
    explicit SerializationLogger(Function<void(StringView)> sink);
    ~SerializationLogger() override;

    StringView getName() const override { return u"SerializationLogger"; }
    bool isRequired() const override { return false; }
    bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                           ModelContainerFeatureContextData& context) override;
    bool hasDecoration(TypeIndex type) const override;
    void decorateReader(IDeserializer& deserializer) override;
    void decorateWriter(ISerializer& serializer) override;

private:
    class Logger;
    SharedPtr<Logger> m_logger;
};

/// Adds a new TypeDefinitions and a new EntityReferences feature unless the
/// list has pending features of those names: every backend does so on opening.
NORIX_API void addImplicitFeatures(ModelContainerFeatureList& list);

} // namespace ModelContainerFeature
} // namespace Norix
