#pragma once
// Container features: each extends every reader and writer of a model
// container with one concern (type definitions, entity references,
// controllers, logging ...). A feature list activates its features in passes
// until no more activate (a feature may wait for others), finalizes them in
// the reverse order, and decorates every stream with the active ones.

#include <memory>
#include <utility>
#include <vector>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/io/ModelDescriptor.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {
namespace DataObjects {
class TypeCatalog;
}

namespace Detail {

/// The scratch store of one activation run: at most one value per type,
/// made on first request and shared by the features that ask for it.
class NORIX_API ModelContainerFeatureContextData {
public:
    template <class T>
    SharedPtr<T> get() {
        const TypeIndex type = TypeIndex::of<T>();
        for (auto& entry : m_entries) {
            if (entry.first == type) return *static_cast<SharedPtr<T>*>(entry.second.get());
        }
        auto value = std::make_shared<SharedPtr<T>>(makeSharedPtr<T>());
        m_entries.emplace_back(type, value);
        return *value;
    }

private:
    std::vector<std::pair<TypeIndex, std::shared_ptr<void>>> m_entries;
};

using ModelEntityCreator = Function<Optional<EntityHolder<Entity>>(StringView className)>;
using ModelEntityFilter = Function<Optional<EntityHolder<const Entity>>(const EntityHolder<const Entity>&)>;

class NORIX_API IModelContainerFeature : public Polymorphic {
public:
    virtual StringView getName() const = 0;
    virtual bool isRequired() const = 0;
    virtual bool initializeReading(IModelReaderBackend& backend, const ModelContainerFeatureList& list,
                                   ModelContainerFeatureContextData& context) = 0;
    virtual void finalizeReading(IModelReaderBackend& /*backend*/) {}
    virtual bool initializeWriting(IModelWriterBackend& backend, const ModelContainerFeatureList& list,
                                   ModelContainerFeatureContextData& context) = 0;
    virtual void finalizeWriting(IModelWriterBackend& /*backend*/) {}
    virtual bool hasDecoration(TypeIndex /*type*/) const { return false; }
    virtual void decorateReader(IDeserializer& /*deserializer*/) {}
    virtual void decorateWriter(ISerializer& /*serializer*/) {}
    virtual ModelEntityCreator getEntityCreator() const { return {}; }
    virtual ModelEntityFilter getEntityFilter() const { return {}; }
};

class NORIX_API ModelContainerFeatureList {
public:
    using FeaturePtr = SharedPtr<IModelContainerFeature>;

    /// No check of duplicates.
    void addFeature(const FeaturePtr& feature) { m_added.push(feature); }
    /// Added unless a pending feature of that name is already there.
    void addImplicitFeature(const FeaturePtr& feature);

    /// Activates, then throws "The required container feature "NAME" is not
    /// supported." for the first required name (string order) left inactive.
    void initializeReading(IModelReaderBackend& backend, const FlatSet<String>& required);
    /// The names of the active features that count as required.
    FlatSet<String> initializeWriting(IModelWriterBackend& backend);
    void finalizeReading(IModelReaderBackend& backend);
    void finalizeWriting(IModelWriterBackend& backend);
    void decorateReader(IDeserializer& deserializer) const;
    void decorateWriter(ISerializer& serializer) const;

    bool hasActiveFeature(StringView name) const;
    bool hasPendingFeature(StringView name) const;
    bool hasDecoration(TypeIndex type) const;
    template <class T>
    bool hasDecoration() const {
        return hasDecoration(TypeIndex::of<T>());
    }
    /// The first answer of the active features' creators, else the class database.
    Function<EntityHolder<Entity>(StringView)> getCompoundEntityCreator() const;
    /// The first answer of the active features' filters, else the entity itself.
    Function<EntityHolder<const Entity>(const EntityHolder<const Entity>&)> getCompoundEntityFilter() const;

    const Stack<FeaturePtr>& addedFeatures() const noexcept { return m_added; }
    const Stack<FeaturePtr>& activeFeatures() const noexcept { return m_active; }

private:
    template <class Initialize>
    void activate(const Initialize& initialize);

    Stack<FeaturePtr> m_added;
    Stack<FeaturePtr> m_active;
};

} // namespace Detail
} // namespace Norix
