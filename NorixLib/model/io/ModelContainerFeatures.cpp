/*
 * Implements the features that plug type catalogs, entity references, controllers, path handling
 * and logging into model streams. In its initialize methods a feature decides whether to take
 * part, and most decline when an active feature already offers the same kind of context; the
 * decorate methods then add its context to each stream. Features with a stream of their own read
 * it during activation, before the model's streams need it, and write it during finalization,
 * after those streams have been written. Activation order therefore matters: entity data is read
 * after the type features are active and written before they finish.
 */
#include "NorixLib/model/io/ModelContainerFeatures.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/AssetCollector.h"
#include "NorixLib/io/PathResolvers.h"
#include "NorixLib/io/SerializationLogger.h"
#include "NorixLib/model/controllers/PropertyControllerSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/model/io/DataObjectConverter.h"

namespace Norix::ModelContainerFeature {

namespace {

using DataObjects::ITypeDefinitionLoader;
using DataObjects::ITypeDefinitionSaver;
using DataObjects::TypeCatalog;

const Io::Path kEntityDataStream{String(ModelStreams::kEntityData)};
const Io::ContentType kEntityDataType{String(ModelStreams::kEntityDataType)};
const Io::Path kTypeDefinitionsStream{String(ModelStreams::kTypeDefinitions)};
const Io::ContentType kTypeDefinitionsType{String(ModelStreams::kTypeDefinitionsType)};
const Io::Path kTypeMetadataStream{String(ModelStreams::kTypeMetadata)};
const Io::ContentType kTypeMetadataType{String(ModelStreams::kTypeMetadataType)};

template <class... Interfaces>
bool isOneOf(TypeIndex type) {
    // The fold compares the type with each interface in turn and stops at the first match.
    return ((type == TypeIndex::of<Interfaces>()) || ...);
}

/// True while one of the named features waits for activation.
bool anyPending(const ModelContainerFeatureList& list, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names) {
        // A feature that was added but keeps declining stays pending too, so whoever waits for it
        // waits for the whole run.
        if (list.hasPendingFeature(name)) return true;
    }
    return false;
}

/// The active features' compound filter, or none when no feature filters:
/// a saver without a mapping writes every entity as itself and keeps no
/// memo of the entities it met.
EntityMapping entityMapping(const ModelContainerFeatureList& list) {
    for (const Detail::ModelContainerFeatureList::FeaturePtr& feature : list.activeFeatures()) {
        // One feature with a filter is enough, since the compound filter gathers those of all
        // active features.
        if (feature->getEntityFilter()) return list.getCompoundEntityFilter();
    }
    return {};
}

} // namespace

// Call this before activation. In this order both can activate in one pass, as EntityReferences
// waits for TypeDefinitions. With TypeMetadata added earlier by the caller, pass one activates
// only TypeDefinitions, and pass two TypeMetadata and then EntityReferences.
void addImplicitFeatures(ModelContainerFeatureList& list) {
    list.addImplicitFeature(makeSharedPtr<TypeDefinitions>());
    list.addImplicitFeature(makeSharedPtr<EntityReferences>());
}

// ---- TypeDefinitions --------------------------------------------------------

TypeDefinitions::TypeDefinitions() = default;
// The version is handed to the catalog when the definitions are written; a reading in between
// clears it.
TypeDefinitions::TypeDefinitions(TypeCatalog::DefinitionsFormatVersion version) : m_version(version) {}
TypeDefinitions::~TypeDefinitions() = default;

bool TypeDefinitions::initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                                        ModelContainerFeatureContextData& context) {
    // This feature is not active yet, so a loader reported by the list belongs to another one.
    // Without the stream there is nothing to load and the feature stays pending.
    if (list.hasDecoration<ITypeDefinitionLoader>() || !backend.hasStream(kTypeDefinitionsStream, kTypeDefinitionsType)) {
        return false;
    }
    // Comes from the store of the activation run, so TypeMetadata later gets this same catalog and
    // adds to it.
    SharedPtr<TypeCatalog> catalog = context.get<TypeCatalog>();
    backend.openStreamForReading(kTypeDefinitionsStream, kTypeDefinitionsType, [&](IDeserializer& deserializer) {
        catalog->deserializeDefinitions(deserializer, TaskProgress());
    });
    // The members are set only after the stream has been read, so an exception leaves the feature
    // without a half-read catalog.
    m_catalog = std::move(catalog);
    m_loader = makeSharedPtr<DataObjects::TypeDefinitionLoader>(m_catalog);
    // Forgets the version chosen at construction; a later writing with this feature passes none to
    // the catalog.
    m_version.reset();
    return true;
}

void TypeDefinitions::finalizeReading(IModelReaderBackend&) {
    // Streams decorated from now on get no loader from here; contexts that already share it keep
    // it alive.
    m_loader = nullptr;
    m_catalog = nullptr;
}

bool TypeDefinitions::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList& list,
                                        ModelContainerFeatureContextData& context) {
    if (list.hasDecoration<ITypeDefinitionSaver>()) {
        return false;
    }
    m_catalog = context.get<TypeCatalog>();
    // The saver works on the very catalog that finalizeWriting() serializes, so both must come
    // from the same run.
    m_saver = makeSharedPtr<DataObjects::TypeDefinitionSaver>(m_catalog);
    return true;
}

void TypeDefinitions::finalizeWriting(IModelWriterBackend& backend) {
    // The local keeps the catalog alive through the write while the feature itself is already
    // reset for another opening.
    const SharedPtr<TypeCatalog> catalog = std::move(m_catalog);
    // Dropped before the stream is opened, so this feature offers no saver for the stream that
    // holds the definitions themselves.
    m_saver = nullptr;
    backend.openStreamForWriting(kTypeDefinitionsStream, kTypeDefinitionsType, [&](ISerializer& serializer) {
        catalog->serializeDefinitions(serializer, TaskProgress(), m_version);
    });
}

bool TypeDefinitions::hasDecoration(TypeIndex type) const {
    // Answers for both directions whatever the state of the feature; the list asks only its active
    // features, which is what gives the answer meaning.
    return isOneOf<ITypeDefinitionLoader, ITypeDefinitionSaver>(type);
}

void TypeDefinitions::decorateReader(IDeserializer& deserializer) {
    // The loader exists only between the start and the end of a reading, so at other times nothing
    // is added.
    if (m_loader) deserializer.contexts().addContext(SharedPtr<ISerializationContext>(m_loader));
}

void TypeDefinitions::decorateWriter(ISerializer& serializer) {
    if (m_saver) serializer.contexts().addContext(SharedPtr<ISerializationContext>(m_saver));
}

// ---- TypeMetadata -----------------------------------------------------------

bool TypeMetadata::initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                                     ModelContainerFeatureContextData& context) {
    // Without its stream the feature stays pending (and so do the features
    // that wait for it); a model that requires one of them is then refused
    // by the required-feature check.
    if (!list.hasDecoration<ITypeDefinitionLoader>() || !backend.hasStream(kTypeMetadataStream, kTypeMetadataType)) {
        return false;
    }
    // When TypeDefinitions supplied the loader, this is the catalog it has just filled, and the
    // metadata is read into the definitions already there.
    SharedPtr<TypeCatalog> catalog = context.get<TypeCatalog>();
    backend.openStreamForReading(kTypeMetadataStream, kTypeMetadataType, [&](IDeserializer& deserializer) {
        catalog->deserializeMetadata(deserializer, TaskProgress());
    });
    m_catalog = std::move(catalog);
    m_version.reset();
    return true;
}

void TypeMetadata::finalizeReading(IModelReaderBackend&) { m_catalog = nullptr; }

bool TypeMetadata::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList& list,
                                     ModelContainerFeatureContextData& context) {
    // Not a refusal for good: the feature is asked again in the next pass, by which time a saver
    // may have become active.
    if (!list.hasDecoration<ITypeDefinitionSaver>()) {
        return false;
    }
    m_catalog = context.get<TypeCatalog>();
    return true;
}

void TypeMetadata::finalizeWriting(IModelWriterBackend& backend) {
    // TypeMetadata became active after the feature that offers the saver, so it is finalized
    // first, and the catalog is still shared with TypeDefinitions at this point.
    const SharedPtr<TypeCatalog> catalog = std::move(m_catalog);
    backend.openStreamForWriting(kTypeMetadataStream, kTypeMetadataType, [&](ISerializer& serializer) {
        catalog->serializeMetadata(serializer, TaskProgress(), m_version);
    });
}

// ---- EntityReferences -------------------------------------------------------

EntityReferences::EntityReferences() = default;
EntityReferences::~EntityReferences() = default;

bool EntityReferences::initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                                         ModelContainerFeatureContextData&) {
    // Waiting for the type features ensures that their contexts are in place when the entity data
    // is opened below. Waiting for InlineEntityReferences lets that one take the role first
    // whenever it is in the list.
    if (anyPending(list, {u"TypeDefinitions", u"TypeMetadata", u"InlineEntityReferences"}) ||
        list.hasDecoration<IEntityReferenceLoader>() || !backend.hasStream(kEntityDataStream, kEntityDataType)) {
        return false;
    }
    // The creator is a snapshot of the features active now; one that offers a creator but
    // activates later is not asked.
    auto loader = makeSharedPtr<EntityReferenceLoader>(list.getCompoundEntityCreator());
    backend.openStreamForReading(kEntityDataStream, kEntityDataType, [&](IDeserializer& deserializer) {
        // Added by hand because the feature is not active yet and m_loader is still null, so
        // decorateReader() would not supply it, while the entities in this stream may refer to one
        // another.
        deserializer.contexts().addContext(SharedPtr<ISerializationContext>(loader));
        loader->deserializeReferencedEntities(deserializer, TaskProgress());
    });
    m_loader = std::move(loader);
    return true;
}

void EntityReferences::finalizeReading(IModelReaderBackend&) { m_loader = nullptr; }

bool EntityReferences::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList& list,
                                         ModelContainerFeatureContextData&) {
    // Unlike in reading, no stream has to exist: the entity data is produced at the end.
    if (anyPending(list, {u"TypeDefinitions", u"TypeMetadata", u"InlineEntityReferences"}) ||
        list.hasDecoration<IEntityReferenceSaver>()) {
        return false;
    }
    // One saver serves all streams of the model, so the references met in any of them end up in
    // one set of entity data.
    m_saver = makeSharedPtr<EntityReferenceSaver>(entityMapping(list));
    return true;
}

void EntityReferences::finalizeWriting(IModelWriterBackend& backend) {
    const SharedPtr<EntityReferenceSaver> saver = std::move(m_saver);
    backend.openStreamForWriting(kEntityDataStream, kEntityDataType, [&](ISerializer& serializer) {
        // By now the feature is off the active list and m_saver has been moved from, so the saver
        // must be added by hand for references met inside the entities. Type features activated
        // earlier still decorate this stream, so types used only there reach the catalog before it
        // is written.
        serializer.contexts().addContext(SharedPtr<ISerializationContext>(saver));
        saver->serializeReferencedEntities(serializer, TaskProgress());
    });
}

bool EntityReferences::hasDecoration(TypeIndex type) const {
    return isOneOf<IEntityReferenceLoader, IEntityReferenceSaver>(type);
}

void EntityReferences::decorateReader(IDeserializer& deserializer) {
    if (m_loader) deserializer.contexts().addContext(SharedPtr<ISerializationContext>(m_loader));
}

void EntityReferences::decorateWriter(ISerializer& serializer) {
    if (m_saver) serializer.contexts().addContext(SharedPtr<ISerializationContext>(m_saver));
}

// ---- InlineEntityReferences -------------------------------------------------

bool InlineEntityReferences::initializeReading(IModelReaderBackend&, const ModelContainerFeatureList& list,
                                               ModelContainerFeatureContextData&) {
    // This feature wins over EntityReferences in either list order. With [EntityReferences,
    // InlineEntityReferences], pass one keeps the first because the second is pending and
    // activates the second; in pass two the first finds a loader in place and stays pending.
    if (list.hasDecoration<IEntityReferenceLoader>()) return false;
    m_creator = list.getCompoundEntityCreator();
    return true;
}

bool InlineEntityReferences::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList& list,
                                               ModelContainerFeatureContextData&) {
    if (list.hasDecoration<IEntityReferenceSaver>()) return false;
    // Empty when no active feature filters, and fixed from here on: filters of features activated
    // later are not applied.
    m_filter = entityMapping(list);
    return true;
}

bool InlineEntityReferences::hasDecoration(TypeIndex type) const {
    return isOneOf<IEntityReferenceLoader, IEntityReferenceSaver>(type);
}

void InlineEntityReferences::decorateReader(IDeserializer& deserializer) {
    // Each stream gets a loader of its own, so nothing is remembered from one stream to the next,
    // unlike the shared loader of EntityReferences.
    deserializer.contexts().addContext(
        SharedPtr<ISerializationContext>(makeSharedPtr<InlineEntityReferenceLoader>(m_creator)));
}

void InlineEntityReferences::decorateWriter(ISerializer& serializer) {
    // A new saver for each stream as well; only the filter is common to them.
    serializer.contexts().addContext(
        SharedPtr<ISerializationContext>(makeSharedPtr<InlineEntityReferenceSaver>(m_filter)));
}

// ---- PropertyControllers ----------------------------------------------------

bool PropertyControllers::initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                                            ModelContainerFeatureContextData&) {
    // A binary model that does not declare this feature as required is read without a controller
    // loader. The feature then just stays pending, which is no error as the model did not ask for
    // it. Other flavors skip this test.
    if (backend.getFlavor() == ModelContainerFlavor::Binary && !backend.isFeatureRequired(getName())) {
        return false;
    }
    return !list.hasDecoration<DataObjects::IControllerLoader>();
}

bool PropertyControllers::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList& list,
                                            ModelContainerFeatureContextData&) {
    return !list.hasDecoration<DataObjects::IControllerSaver>();
}

bool PropertyControllers::hasDecoration(TypeIndex type) const {
    return isOneOf<DataObjects::IControllerLoader, DataObjects::IControllerSaver>(type);
}

void PropertyControllers::decorateReader(IDeserializer& deserializer) {
    // The loader is made anew for each stream, so controllers read from different streams share no
    // loader state.
    deserializer.contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<PropertyControllerLoader>()));
}

void PropertyControllers::decorateWriter(ISerializer& serializer) {
    serializer.contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<PropertyControllerSaver>()));
}

// ---- TypeConversion ---------------------------------------------------------

TypeConversion::TypeConversion(SharedPtr<DataObjectConverter> converter) : m_converter(std::move(converter)) {}
TypeConversion::~TypeConversion() = default;

bool TypeConversion::initializeReading(IModelReaderBackend&, const ModelContainerFeatureList&,
                                       ModelContainerFeatureContextData&) {
    // Activates even without a converter; decorateReader() then adds nothing.
    return true;
}

bool TypeConversion::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList&,
                                       ModelContainerFeatureContextData&) {
    // Conversion applies to reading only. When writing, the feature stays pending and so is
    // neither asked to decorate nor counted among the required ones.
    return false;
}

bool TypeConversion::hasDecoration(TypeIndex type) const { return type == TypeIndex::of<DataObjects::IValueObjectConverter>(); }

void TypeConversion::decorateReader(IDeserializer& deserializer) {
    if (m_converter) deserializer.contexts().addContext(SharedPtr<ISerializationContext>(m_converter));
}

// ---- paths ------------------------------------------------------------------

PathSerializationFormat::PathSerializationFormat(Io::PathFormat format)
    : m_format(makeSharedPtr<Io::PathSerializationFormat>(format)) {}
PathSerializationFormat::~PathSerializationFormat() = default;

bool PathSerializationFormat::initializeReading(IModelReaderBackend&, const ModelContainerFeatureList& list,
                                                ModelContainerFeatureContextData&) {
    // The first active feature with a path loader is kept; a second one would put a competing
    // format into the same streams.
    return !list.hasDecoration<Io::IPathLoader>();
}

bool PathSerializationFormat::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList& list,
                                                ModelContainerFeatureContextData&) {
    return !list.hasDecoration<Io::IPathSaver>();
}

bool PathSerializationFormat::hasDecoration(TypeIndex type) const { return isOneOf<Io::IPathLoader, Io::IPathSaver>(type); }

void PathSerializationFormat::decorateReader(IDeserializer& deserializer) {
    // The one format object serves as loader here and as saver in decorateWriter(), so both
    // directions use the same path format.
    deserializer.contexts().addContext(SharedPtr<ISerializationContext>(m_format));
}

void PathSerializationFormat::decorateWriter(ISerializer& serializer) {
    serializer.contexts().addContext(SharedPtr<ISerializationContext>(m_format));
}

ResolveRelativePaths::ResolveRelativePaths(const Io::Path& base)
    : m_absolute(makeSharedPtr<Io::AbsolutePathResolver>(base)), m_relative(makeSharedPtr<Io::RelativePathResolver>(base)) {}
ResolveRelativePaths::~ResolveRelativePaths() = default;

bool ResolveRelativePaths::initializeReading(IModelReaderBackend&, const ModelContainerFeatureList& list,
                                             ModelContainerFeatureContextData&) {
    // The list is asked about the resolver interface alone, so another feature that offers a
    // resolver, whatever its name, makes this one decline.
    return !list.hasDecoration<Io::IPathResolver>();
}

bool ResolveRelativePaths::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList& list,
                                             ModelContainerFeatureContextData&) {
    return !list.hasDecoration<Io::IPathResolver>();
}

bool ResolveRelativePaths::hasDecoration(TypeIndex type) const { return type == TypeIndex::of<Io::IPathResolver>(); }

void ResolveRelativePaths::decorateReader(IDeserializer& deserializer) {
    // Reading takes the absolute resolver and writing the relative one. Both are built on the same
    // base, and swapping them would reverse the conversion.
    deserializer.contexts().addContext(SharedPtr<ISerializationContext>(m_absolute));
}

void ResolveRelativePaths::decorateWriter(ISerializer& serializer) {
    serializer.contexts().addContext(SharedPtr<ISerializationContext>(m_relative));
}

CollectAssets::CollectAssets(SharedPtr<Io::AssetCollector> collector) : m_collector(std::move(collector)) {}
CollectAssets::~CollectAssets() = default;

bool CollectAssets::initializeReading(IModelReaderBackend&, const ModelContainerFeatureList&,
                                      ModelContainerFeatureContextData&) {
    // Assets are collected only while writing, so a model that lists this feature as required
    // cannot be opened for reading.
    return false;
}

bool CollectAssets::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList&,
                                      ModelContainerFeatureContextData&) {
    // Activates without looking for another resolver. If it comes before ResolveRelativePaths in
    // the list, that one finds a resolver and declines; if it comes after, both are active and
    // both contexts are added, the relative resolver first.
    return true;
}

bool CollectAssets::hasDecoration(TypeIndex type) const { return type == TypeIndex::of<Io::IPathResolver>(); }

void CollectAssets::decorateWriter(ISerializer& serializer) {
    // Without a collector the feature is still active but leaves the streams as they are.
    if (m_collector) serializer.contexts().addContext(SharedPtr<ISerializationContext>(m_collector));
}

// ---- SerializationLogger ----------------------------------------------------

class SerializationLogger::Logger final : public DecoratorWrapperContext<Io::ISerializationLogger>,
                                          public Io::ISerializationLogger {
public:
    // The base receives this before m_sink is constructed, so it may keep the pointer but must not
    // log through it during construction.
    explicit Logger(Function<void(StringView)> sink) : DecoratorWrapperContext(this), m_sink(std::move(sink)) {}
    void log(StringView message) override {
        // An empty sink is allowed and drops the messages.
        if (m_sink) m_sink(message);
    }

private:
    Function<void(StringView)> m_sink;
};

SerializationLogger::SerializationLogger(Function<void(StringView)> sink)
    : m_logger(makeSharedPtr<Logger>(std::move(sink))) {}
SerializationLogger::~SerializationLogger() = default;

bool SerializationLogger::initializeReading(IModelReaderBackend&, const ModelContainerFeatureList& list,
                                            ModelContainerFeatureContextData&) {
    // With two such features in the list the first activates and the second stays pending, so
    // messages go to one sink only.
    return !list.hasDecoration<Io::ISerializationLogger>();
}

bool SerializationLogger::initializeWriting(IModelWriterBackend&, const ModelContainerFeatureList& list,
                                            ModelContainerFeatureContextData&) {
    return !list.hasDecoration<Io::ISerializationLogger>();
}

bool SerializationLogger::hasDecoration(TypeIndex type) const { return type == TypeIndex::of<Io::ISerializationLogger>(); }

void SerializationLogger::decorateReader(IDeserializer& deserializer) {
    // The same logger is added to each stream, so its sink gets the messages of all of them and
    // must live as long as any context that still holds the logger.
    deserializer.contexts().addContext(SharedPtr<ISerializationContext>(m_logger));
}

void SerializationLogger::decorateWriter(ISerializer& serializer) {
    serializer.contexts().addContext(SharedPtr<ISerializationContext>(m_logger));
}

} // namespace Norix::ModelContainerFeature
