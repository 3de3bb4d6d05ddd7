#pragma once
// The identity of a stored model (content type, version, the features a
// reader must activate), the storage forms, the names of the streams the
// containers keep for themselves, and the backend interfaces every storage
// form implements.

#include <cstdint>
#include <utility>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/FlatSet.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/ContentType.h"

namespace Norix {

enum class ModelContainerFlavor : int32_t { Binary = 0, Xml = 1 };

namespace ModelStreams {
inline constexpr const char16_t* kEntityData = u".entity-data";
inline constexpr const char16_t* kTypeMetadata = u".type-metadata";
inline constexpr const char16_t* kTypeDefinitions = u".type-definitions";
inline constexpr const char16_t* kModelDescriptor = u".model-descriptor";
inline constexpr const char16_t* kEntityDataType = u"application/vnd.pellam.entity-data";
inline constexpr const char16_t* kTypeMetadataType = u"application/vnd.pellam.type-metadata";
inline constexpr const char16_t* kTypeDefinitionsType = u"application/vnd.pellam.type-definitions";
inline constexpr const char16_t* kModelDescriptorType = u"application/vnd.pellam.model-descriptor";
inline constexpr const char16_t* kEntityReferenceType = u"application/vnd.pellam.entity-reference";
} // namespace ModelStreams

namespace Detail {

class ModelContainerFeatureList;

struct ModelDescriptor {
    Io::ContentType contentType;
    int32_t version = 0;
    /// Sorted by the string order, no duplicates; the XML form keeps none.
    FlatSet<String> requiredFeatures;
};

/// Content types of models and streams are compared ignoring letter case.
NORIX_API bool sameContentType(const Io::ContentType& a, const Io::ContentType& b) noexcept;

class NORIX_API IModelReaderBackend : public Polymorphic {
public:
    using Body = Function<void(IDeserializer&)>;

    virtual void initialize(ModelContainerFeatureList features) = 0;
    virtual void finalize() = 0;
    virtual ModelContainerFlavor getFlavor() const = 0;
    virtual bool hasFeature(StringView name) const = 0;
    virtual bool isFeatureRequired(StringView name) const = 0;
    virtual const ModelDescriptor& getModelDescriptor() const = 0;
    virtual Optional<int32_t> getStreamCount() const = 0;
    virtual bool hasStream(const Io::Path& name, const Optional<Io::ContentType>& contentType) const = 0;
    virtual Stack<std::pair<Io::Path, Io::ContentType>> getStreams() const = 0;
    virtual void openStreamForReading(const Io::Path& name, const Io::ContentType& contentType, const Body& body) = 0;
    virtual ArrayView<const std::byte> getPreviewData() const = 0;
};

class NORIX_API IModelWriterBackend : public Polymorphic {
public:
    using Body = Function<void(ISerializer&)>;

    virtual void initialize(ModelContainerFeatureList features, ModelDescriptor descriptor) = 0;
    /// Finalizes the features, writes the descriptor or manifest and commits
    /// the storage; nothing reaches the model's final place before this.
    virtual void writeDescriptor() = 0;
    virtual ModelContainerFlavor getFlavor() const = 0;
    virtual bool hasFeature(StringView name) const = 0;
    virtual void openStreamForWriting(const Io::Path& name, const Io::ContentType& contentType, const Body& body) = 0;
    virtual void setPreviewData(Stack<std::byte> bytes) = 0;
};

} // namespace Detail
} // namespace Norix
