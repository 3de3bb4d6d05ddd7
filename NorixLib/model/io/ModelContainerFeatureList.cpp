/*
 * Runs the life of the features in a container: activation, decoration of streams, and
 * finalization. Features move from merely added to active in repeated passes, and the order in
 * which they became active then governs everything else: decorations are applied and creators and
 * filters asked in that order, and finalization goes backwards through it. The added list is never
 * emptied here, so after finalization the same features can be activated again.
 */
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/io/ModelContainerFeature.h"

namespace Norix::Detail {

namespace {

bool named(const ModelContainerFeatureList::FeaturePtr& feature, StringView name) {
    return feature->getName() == name;
}

[[noreturn]] void failRequired(const String& name) {
    throw Exception(String(u"The required container feature ") << name.view().quoted() << u" is not supported.");
}

} // namespace

// Compares the whole text without regard to case, so types differing only in capitals are the
// same.
bool sameContentType(const Io::ContentType& a, const Io::ContentType& b) noexcept {
    return StringView::equalsCi(a.text().view(), b.text().view());
}

void ModelContainerFeatureList::addImplicitFeature(const FeaturePtr& feature) {
    // Finalizing empties the active list, which makes the added features pending again; preparing
    // the list for another opening therefore adds no second copy.
    if (!hasPendingFeature(feature->getName())) {
        addFeature(feature);
    }
}

template <class Initialize>
void ModelContainerFeatureList::activate(const Initialize& initialize) {
    // Features already active are left out by identity, not by name, so they are not initialized
    // twice.
    Stack<FeaturePtr> pending;
    for (const FeaturePtr& feature : m_added) {
        bool active = false;
        for (const FeaturePtr& other : m_active) active = active || other.get() == feature.get();
        if (!active) pending.push(feature);
    }
    // Lives across all passes of this run, which lets a feature activated late share a value with
    // one activated early, and is dropped at the end.
    ModelContainerFeatureContextData context;
    while (!pending.isEmpty()) {
        Stack<FeaturePtr> kept;
        for (const FeaturePtr& feature : pending) {
            if (initialize(*feature, context)) {
                // Pushed at once, so the features after it in the same pass already see it. If B
                // waits for A and the list is [B, A], pass one activates A and keeps B, and pass
                // two activates B.
                m_active.push(feature);
            } else {
                kept.push(feature);
            }
        }
        // A pass that activated nothing cannot change the next one, so the loop ends here and the
        // rest stay pending without an error.
        if (kept.size() == pending.size()) {
            break;
        }
        pending = std::move(kept);
    }
}

void ModelContainerFeatureList::initializeReading(IModelReaderBackend& backend, const FlatSet<String>& required) {
    // A required name no feature of the list carries can never become
    // active: refuse before the feature streams are read, since data
    // written with that feature would fail to read without it.
    for (const String& name : required) {
        bool added = false;
        for (const FeaturePtr& feature : m_added) added = added || named(feature, name.view());
        if (!added) failRequired(name);
    }
    activate([&](IModelContainerFeature& feature, ModelContainerFeatureContextData& context) {
        return feature.initializeReading(backend, *this, context);
    });
    // Being in the list is not enough: a feature may have declined, for instance because its
    // stream is absent.
    for (const String& name : required) {
        if (!hasActiveFeature(name.view())) failRequired(name);
    }
}

FlatSet<String> ModelContainerFeatureList::initializeWriting(IModelWriterBackend& backend) {
    activate([&](IModelContainerFeature& feature, ModelContainerFeatureContextData& context) {
        return feature.initializeWriting(backend, *this, context);
    });
    FlatSet<String> required;
    for (const FeaturePtr& feature : m_active) {
        if (feature->isRequired()) required.insert(String(feature->getName()));
    }
    return required;
}

void ModelContainerFeatureList::finalizeReading(IModelReaderBackend& backend) {
    while (!m_active.isEmpty()) {
        // Taken off the list before its finalizer runs, so a stream opened there is decorated only
        // by the features activated earlier.
        const FeaturePtr feature = m_active.popValue();
        feature->finalizeReading(backend);
    }
}

void ModelContainerFeatureList::finalizeWriting(IModelWriterBackend& backend) {
    while (!m_active.isEmpty()) {
        // The reverse order lets a dependent feature write its stream while those it relied on are
        // still active and collecting; their own streams follow.
        const FeaturePtr feature = m_active.popValue();
        feature->finalizeWriting(backend);
    }
}

void ModelContainerFeatureList::decorateReader(IDeserializer& deserializer) const {
    for (const FeaturePtr& feature : m_active) feature->decorateReader(deserializer);
}

void ModelContainerFeatureList::decorateWriter(ISerializer& serializer) const {
    for (const FeaturePtr& feature : m_active) feature->decorateWriter(serializer);
}

bool ModelContainerFeatureList::hasActiveFeature(StringView name) const {
    for (const FeaturePtr& feature : m_active) {
        if (named(feature, name)) return true;
    }
    return false;
}

bool ModelContainerFeatureList::hasPendingFeature(StringView name) const {
    bool added = false;
    for (const FeaturePtr& feature : m_added) added = added || named(feature, name);
    // A name that was never added is not pending, so waiting for it blocks nobody.
    return added && !hasActiveFeature(name);
}

bool ModelContainerFeatureList::hasDecoration(TypeIndex type) const {
    for (const FeaturePtr& feature : m_active) {
        if (feature->hasDecoration(type)) return true;
    }
    return false;
}

Function<EntityHolder<Entity>(StringView)> ModelContainerFeatureList::getCompoundEntityCreator() const {
    Stack<ModelEntityCreator> creators;
    for (const FeaturePtr& feature : m_active) {
        if (ModelEntityCreator creator = feature->getEntityCreator()) creators.push(std::move(creator));
    }
    // The closure owns a snapshot of the creators: features activated after this call are not
    // consulted, and the list need not outlive it.
    return [creators = std::move(creators)](StringView className) -> EntityHolder<Entity> {
        for (const ModelEntityCreator& creator : creators) {
            if (Optional<EntityHolder<Entity>> entity = creator(className); entity.hasValue()) return *entity;
        }
        return Entity::makeEntityByClassNameImpl(className, EntityClassInfo::root());
    };
}

Function<EntityHolder<const Entity>(const EntityHolder<const Entity>&)>
ModelContainerFeatureList::getCompoundEntityFilter() const {
    Stack<ModelEntityFilter> filters;
    for (const FeaturePtr& feature : m_active) {
        if (ModelEntityFilter filter = feature->getEntityFilter()) filters.push(std::move(filter));
    }
    return [filters = std::move(filters)](const EntityHolder<const Entity>& entity) -> EntityHolder<const Entity> {
        for (const ModelEntityFilter& filter : filters) {
            // An empty optional passes the entity on to the next filter; an optional with a value
            // ends the search, whatever holder it contains.
            if (Optional<EntityHolder<const Entity>> mapped = filter(entity); mapped.hasValue()) return *mapped;
        }
        return entity;
    };
}

} // namespace Norix::Detail
