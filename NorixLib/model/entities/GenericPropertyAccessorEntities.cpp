// The entity-reference reads and writes of GenericPropertyAccessor: a value
// is walked for its references by serializing it through an entity visitor
// or mutator, whatever its type.

#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "NorixLib/model/entities/SerializationScopes.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

namespace {

const char16_t kNotEntityReference[] = u"This is not an entity reference.";

// The value as one unnamed element, unless the filter skips it.
template <class Side>
void walkValue(Side& side, GenericObject& value) {
    // Used for the recording pass and the playback alike, which keeps their calls in the same
    // order.
    Detail::filteredGroup(side, TypeIndex::of<GenericObject>(), nullptr, &value, [&] {
        SerializationVisitor visitor(side);
        defineSerialization(visitor, value);
    });
}

} // namespace

Expected<EntityHolder<Entity>, String> GenericPropertyAccessor::getEntityReferenceValue() const {
    if (!getRequiredEntityClass()) {
        return Unexpected(String(kNotEntityReference));
    }
    GenericObject value = m_object->getValue<GenericObject>(m_path);
    EntityHolder<Entity> found;
    // Each strong reference met overwrites the last, so the final one wins; with none met the
    // result is an empty holder, not an error.
    EntityVisitor visitor([&](const EntityHolder<Entity>& entity) { found = entity; });
    walkValue(visitor.getSerializer(), value);
    return found;
}

GenericPropertyAccessor::Done GenericPropertyAccessor::setEntityReferenceValue(EntityHolder<Entity> entity) {
    const Optional<EntityClassInfo> required = getRequiredEntityClass();
    if (!required) {
        return Unexpected(String(kNotEntityReference));
    }
    // An empty holder skips the class check, so any entity reference can be cleared.
    if (entity && !required->isBaseClassOf(entity.get())) {
        return Unexpected(String(u"Entity of class ") << entity->getClassName().quoted()
                                                      << u" is not related to the required class "
                                                      << required->getClassName().quoted() << u".");
    }
    GenericObject value = m_object->getValue<GenericObject>(m_path);
    // Every strong reference in the value is replaced, not just the first; a value holding two
    // ends up with both pointing to the new entity.
    EntityMutator mutator([&](EntityHolder<Entity>& met) { met = entity; });
    walkValue(mutator.getSerializer(), value);
    // Playback is null when the references already pointed to this entity, or when none was met;
    // the value then stays as it was read.
    if (IDeserializer* playback = mutator.getDeserializer()) {
        walkValue(*playback, value);
    }
    // The walk changed only the local value, so it must be stored back under the path. This runs
    // even without a playback, and the value is not to be used afterwards.
    m_object->setValueMoved(value, m_path);
    return true;
}

} // namespace Norix
