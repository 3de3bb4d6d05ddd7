/*
 * Holds the value of an object type as an array of sub-holders, one per property, placed by the
 * property's value index. Operations with a property path take its first entry, open a child
 * context on that property's slot and pass the rest of the path down; with an empty path they
 * treat the object as a whole. Sub-holders can be shared between objects, so a holder is made
 * unique before it is written in place, or else replaced in its slot. Serialization writes one
 * named group per property, and reading walks the same property order to build new holders.
 */
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"

#include <typeinfo>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ControllerSerialization.h"
#include "NorixLib/model/dataObjects/values/HolderGroup.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix::DataObjects {

namespace {

using GroupType = Norix::Detail::SerializerBase::GroupType;

// The holder as an object holder, or null; the exact type is tried first,
// which is much cheaper than a cast.
const ObjectValueHolder* asObjectHolder(const IValueHolder* holder) noexcept {
    // Matches only the exact class, where a static cast is enough; holders of derived classes fall
    // through to the dynamic cast. A null holder skips the test, since typeid on it would throw,
    // and comes out as null.
    if (holder != nullptr && typeid(*holder) == typeid(ObjectValueHolder)) {
        return static_cast<const ObjectValueHolder*>(holder);
    }
    return dynamic_cast<const ObjectValueHolder*>(holder);
}

// The cast is unchecked, so the context's type must be an object type.
ArrayView<const SharedPtr<PropertyDefinition>> propertiesOf(const ValueGetterContext& context) {
    return static_cast<const ObjectDefinition&>(*context.valueType).getLayout().getAllProperties();
}

// Whether the property's holder is a plain value read without a scope.
bool isReadPlain(const ValueSetterContext& context, const PropertyDefinition& property) noexcept {
    return context.controllerLoader == nullptr && property.getType()->getKind() != TypeKind::Object;
}

// The holders a read of the context's type makes itself: `objects` object
// holders and one per plain property.
uint64_t groupRoomFor(const ValueSetterContext& context, uint64_t objects) {
    // For a type with three plain properties and one object property, read with objects = 1 and no
    // controller loader, this yields one object piece plus three simple pieces. The nested
    // object's own holders are not counted.
    uint64_t plain = 0;
    for (const SharedPtr<PropertyDefinition>& property : propertiesOf(context)) {
        plain += isReadPlain(context, *property) ? 1 : 0;
    }
    return objects * Detail::holderGroupPieceBytes<ObjectValueHolder>() +
           plain * Detail::holderGroupPieceBytes<SimpleValueHolder>();
}

// The group builder of the read in progress, opened with room for the
// context's own holders when none is.
auto readScope(const ValueSetterContext& context, uint64_t objects) {
    // The room is passed as a function, so the properties need not be counted when a builder is
    // already open. The references it captures must stay valid while the scope is being
    // constructed.
    return Detail::HolderGroupReadScope([&context, objects] { return groupRoomFor(context, objects); });
}

// Reads the property's group into the slot: a plain value straight into a
// new holder in `block` (made anew when missing or full), the others through
// a setter scope of their own.
void deserializeProperty(ValueSetterContext& context, const PropertyDefinition& property, SharedPtr<IValueHolder>& slot,
                         Detail::HolderGroupBuilder& group, IDeserializer& deserializer) {
    // The group entered here is closed on both ways out: exitGroup after a complete read,
    // leaveGroup when an exception passes through. The name must match the one serializeImpl
    // wrote.
    const char* name = property.getNameUtf8();
    const TypeDefinition& type = *property.getType();
    deserializer.enterGroup(name);
    try {
        if (isReadPlain(context, property)) {
            // A plain value is read into its new holder before the holder
            // enters the slot; no scope of its own is needed for that.
            SharedPtr<SimpleValueHolder> holder = group.make<SimpleValueHolder>(type, nullptr);
            // If this read throws, the slot still has its former content, because the new holder
            // is moved in only afterwards.
            type.deserializeValue(holder->getMutableData(), deserializer);
            slot = std::move(holder);
            context.setFlag(ContextFlag::Changed);
        } else {
            // The slot may still be empty here, since deserializeNew passes in fresh slots. Both
            // branches below therefore install a holder before anything is called through the
            // slot.
            ValueSetterContext child(&context, property.getType(), slot, {}, context.controllerContext,
                                     property.getValidator(), context.evaluationNode);
            if (child.controllerLoader == nullptr) {
                // deserializeNew treats the child's type as an object type, so this branch must be
                // reached only with an object property.
                child.replaceHolder(ObjectValueHolder::deserializeNew(child, deserializer));
            } else {
                // The controller comes before the value, in the order in which serializeImpl
                // writes them. If it yields no holder, a default one for the property's type takes
                // its place, so that deserializeImpl below has something to read into.
                SharedPtr<IValueHolder> fresh =
                    Detail::asValueHolder(child.controllerLoader->deserializeController(deserializer));
                child.replaceHolder(fresh ? std::move(fresh) : makeValueHolder(property.getType()));
                child.holderSlot->deserializeImpl(child, deserializer);
            }
        }
    } catch (...) {
        deserializer.leaveGroup(name, GroupType::Group);
        throw;
    }
    deserializer.exitGroup(name, GroupType::Group);
}

} // namespace

// Slots are filled by value index, not by position in the property list, and every property must
// supply a default. Other methods call through the slots without a null check.
ObjectValueHolder::ObjectValueHolder(const ObjectDefinition& type) {
    const auto properties = type.getLayout().getAllProperties();
    m_propertyHolders.resize(int32_t(properties.size()));
    for (const SharedPtr<PropertyDefinition>& property : properties) {
        m_propertyHolders[property->getValueIndex()] = property->getDefaultValue();
    }
}

// Copies the pointers only, so both objects refer to the same sub-holders afterwards. This keeps
// clone cheap, but a sub-holder must then be made unique before it is changed in place.
ObjectValueHolder::ObjectValueHolder(const ObjectValueHolder& other)
    : IValueHolder(), m_propertyHolders(other.m_propertyHolders) {}

ObjectValueHolder::~ObjectValueHolder() {
    // The sub-holders of a tree read at once share a few groups.
    Detail::HolderGroupReleaseScope releases;
    // Cleared by hand so that the sub-holders go while the release scope is still open; as a
    // member, the array would otherwise be destroyed only after the body and its scope had ended.
    m_propertyHolders.clear();
}

// Read contexts need a slot reference too, hence the const_cast in a const method. Readers must
// not use it to change the object.
SharedPtr<IValueHolder>& ObjectValueHolder::slotOf(const PropertyDefinition& property) const {
    return const_cast<SharedPtr<IValueHolder>&>(m_propertyHolders[property.getValueIndex()]);
}

// The path must have at least one entry, as path[0] is read at once. An entry that is null or does
// not fit the context's type throws here, before its value index is used on the array.
const PropertyDefinition& ObjectValueHolder::firstProperty(const ValueGetterContext& context) const {
    if (context.path[0] == nullptr || context.valueType->getKind() != TypeKind::Object ||
        !checkContext(context)) {
        throw Exception(String(u"The property path does not belong to the type ") +
                        context.valueType->getName().view().quoted() + u".");
    }
    return *context.path[0];
}

SharedPtr<IValueHolder> ObjectValueHolder::clone() const { return makeSharedPtr<ObjectValueHolder>(*this); }

// One controlled holder at any depth makes the whole object controlled, as nested object holders
// answer with this same loop. Callers use it to choose between treating the object as one value
// and going property by property.
bool ObjectValueHolder::isControlled() const {
    for (const SharedPtr<IValueHolder>& holder : m_propertyHolders) {
        if (holder->isControlled()) {
            return true;
        }
    }
    return false;
}

ValueObject ObjectValueHolder::getValueImpl(ValueGetterContext& context) const {
    if (context.path.size() != 0) {
        const PropertyDefinition& property = firstProperty(context);
        ValueGetterContext child(&context, property.getType(), slotOf(property), context.restOfPath(),
                                 context.controllerContext, ContextFlag::Read, context.evaluationNode);
        return child.holderSlot->getValueImpl(child);
    }
    // Without controlled properties the value simply shares the context's current holder, and
    // nothing is copied.
    SharedPtr<IValueHolder> holder = context.holderSlot;
    if (isControlled()) {
        // The copy shares all sub-holders at first, then each slot is overwritten with the holder
        // of the evaluated value. The result is a snapshot, and the controlled holders in this
        // object stay where they are.
        auto evaluated = makeSharedPtr<ObjectValueHolder>(*this);
        for (const SharedPtr<PropertyDefinition>& property : propertiesOf(context)) {
            ValueGetterContext child(&context, property->getType(), slotOf(*property), {}, context.controllerContext,
                                     ContextFlag::Read, context.evaluationNode);
            evaluated->m_propertyHolders[property->getValueIndex()] = child.holderSlot->getValueImpl(child).getHolder();
        }
        holder = std::move(evaluated);
    }
    return ValueObject(context.valueType, std::move(holder));
}

void ObjectValueHolder::storeValueImpl(ValueGetterContext& context, const TargetVariableReference& target) const {
    if (context.path.size() != 0) {
        const PropertyDefinition& property = firstProperty(context);
        ValueGetterContext child(&context, property.getType(), slotOf(property), context.restOfPath(),
                                 context.controllerContext, ContextFlag::Read, context.evaluationNode);
        child.holderSlot->storeValueImpl(child, target);
        return;
    }
    // A target without a type counts as kind None and is refused like any other target that cannot
    // hold an object.
    const UnderlyingValueKind kind =
        target.type != nullptr ? target.type->getUnderlyingValueKind() : UnderlyingValueKind::None;
    if (kind != UnderlyingValueKind::ValueObject && kind != UnderlyingValueKind::ObjectDeclaration) {
        TypeDefinition::throwIncompatibleTypesException(context.valueType.get(), target.type);
    }
    if (kind == UnderlyingValueKind::ValueObject) {
        // Slicing is allowed, so the target may be of a base type and take only its share of the
        // properties.
        static_cast<ValueObject*>(target.address)->assignObject(getValueImpl(context), ValueObject::Slicing::Allow);
        return;
    }
    // A declaration is not assigned to directly: a temporary of the target's type takes the value,
    // with slicing, and is then handed over. Being type-bound, the temporary keeps the target's
    // type through the assignment.
    ValueObject object(target.type->sharedFromThis());
    object.makeTypeBound();
    object.assignObject(getValueImpl(context), ValueObject::Slicing::Allow);
    Detail::setDeclaredObject(target.address, object);
}

void ObjectValueHolder::setValueImpl(ValueSetterContext& context, const ValueObject& source) {
    if (context.path.size() != 0) {
        const PropertyDefinition& property = firstProperty(context);
        ValueSetterContext child(&context, property.getType(), slotOf(property), context.restOfPath(),
                                 context.controllerContext, property.getValidator(), context.evaluationNode);
        // Only a controlled holder, or one further down the path, is written
        // in place; the others install their candidate, so an equal write
        // to them clones nothing.
        if (child.path.size() != 0 || child.holderSlot->isControlled()) {
            child.makeHolderUnique();
        }
        child.holderSlot->setValueImpl(child, source);
        return;
    }
    // Types are compared by identity, so even a derived type is refused here. loadValueImpl slices
    // such a value to the right type before it calls this method.
    if (source.getType().get() != context.valueType.get()) {
        TypeDefinition::throwIncompatibleTypesException(source.getType().get(), context.valueType.get());
    }
    const SharedPtr<IValueHolder> candidate = Detail::prepareCandidate(context, source.getHolder());
    // Replacing the whole holder would drop the controllers inside it. A controlled object is
    // therefore written property by property, each through its own child context with that
    // property's validator, and controlled holders receive the new value themselves.
    if (isControlled()) {
        const auto& values = static_cast<const ObjectValueHolder&>(*candidate);
        for (const SharedPtr<PropertyDefinition>& property : propertiesOf(context)) {
            const ValueObject value(property->getType(), values.m_propertyHolders[property->getValueIndex()]);
            ValueSetterContext child(&context, property->getType(), slotOf(*property), {}, context.controllerContext,
                                     property->getValidator(), context.evaluationNode);
            child.makeHolderUnique();
            child.holderSlot->setValueImpl(child, value);
        }
    } else {
        // The comparison depends on the old value, so the context is marked as having read it. An
        // equal value then leaves the present holder in place.
        context.setFlag(ContextFlag::Read);
        if (!areValuesEqualImpl(context, candidate)) {
            context.replaceHolder(candidate);
        }
    }
    source.markAsDependency();
}

void ObjectValueHolder::resetValueImpl(ValueSetterContext& context) {
    if (context.path.size() != 0) {
        const PropertyDefinition& property = firstProperty(context);
        ValueSetterContext child(&context, property.getType(), slotOf(property), context.restOfPath(),
                                 context.controllerContext, property.getValidator(), context.evaluationNode);
        // At the last step of the path the slot gets the property's default as defined by this
        // object's type. For a path of two entries, this level passes the reset on, and the nested
        // object, seeing one entry left, replaces the slot.
        if (context.path.size() == 1) {
            child.replaceHolder(property.getDefaultValue());
        } else {
            child.makeHolderUnique();
            child.holderSlot->resetValueImpl(child);
        }
        return;
    }
    // Resetting the whole object compares against a newly built default, so an object that already
    // equals its defaults keeps its holder.
    const SharedPtr<IValueHolder> fresh = makeValueHolder(context.valueType);
    context.setFlag(ContextFlag::Read);
    if (!areValuesEqualImpl(context, fresh)) {
        context.replaceHolder(fresh);
    }
}

void ObjectValueHolder::loadValueImpl(ValueSetterContext& context, const SourceVariableReference& source) {
    if (context.path.size() != 0) {
        const PropertyDefinition& property = firstProperty(context);
        ValueSetterContext child(&context, property.getType(), slotOf(property), context.restOfPath(),
                                 context.controllerContext, property.getValidator(), context.evaluationNode);
        // Made unique without the test used in setValueImpl, since the load is called on the child
        // holder itself and may write in place.
        child.makeHolderUnique();
        child.holderSlot->loadValueImpl(child, source);
        return;
    }
    const UnderlyingValueKind kind =
        source.type != nullptr ? source.type->getUnderlyingValueKind() : UnderlyingValueKind::None;
    if (kind != UnderlyingValueKind::ValueObject && kind != UnderlyingValueKind::ObjectDeclaration) {
        TypeDefinition::throwIncompatibleTypesException(source.type, context.valueType.get());
    }
    const ValueObject object = kind == UnderlyingValueKind::ValueObject
                                   ? *static_cast<const ValueObject*>(source.address)
                                   : Detail::declaredObjectOf(source.address);
    // A value of exactly this type goes straight to setValueImpl and avoids the temporary below.
    if (object.getType().get() == context.valueType.get()) {
        setValueImpl(context, object);
        return;
    }
    // The temporary starts with this type's defaults and is bound to the type, so the sliced
    // assignment cannot change it. Its type then equals the context's, which setValueImpl insists
    // on.
    ValueObject sliced(context.valueType);
    sliced.makeTypeBound();
    sliced.assignObject(object, ValueObject::Slicing::Allow);
    setValueImpl(context, sliced);
}

void ObjectValueHolder::validateValueImpl(ValueSetterContext&, const IValueValidator&) { NORIX_STOP(); }

// There is no branch for an empty path, so the caller must name a property. The child contexts
// carry no Read flag, because reaching a property is not yet a read; the callback decides about
// that.
void ObjectValueHolder::visitPropertyImpl(ValueGetterContext& context,
                                          const Function<void(ValueGetterContext&)>& callback) const {
    const PropertyDefinition& property = firstProperty(context);
    ValueGetterContext child(&context, property.getType(), slotOf(property), context.restOfPath(),
                             context.controllerContext, 0, context.evaluationNode);
    if (child.path.size() == 0) {
        callback(child);
    } else {
        child.holderSlot->visitPropertyImpl(child, callback);
    }
}

void ObjectValueHolder::mutatePropertyImpl(ValueSetterContext& context,
                                           const Function<void(ValueSetterContext&)>& callback) {
    const PropertyDefinition& property = firstProperty(context);
    ValueSetterContext child(&context, property.getType(), slotOf(property), context.restOfPath(),
                             context.controllerContext, property.getValidator(), context.evaluationNode);
    // Only the holders on the way to the property are made unique here. The last one reaches the
    // callback possibly still shared, so the callback must make it unique before changing it in
    // place, or replace it.
    if (child.path.size() != 0) {
        child.makeHolderUnique();
        child.holderSlot->mutatePropertyImpl(child, callback);
    } else {
        callback(child);
    }
}

void ObjectValueHolder::serializeImpl(ValueGetterContext& context, ISerializer& serializer) const {
    for (const SharedPtr<PropertyDefinition>& property : propertiesOf(context)) {
        const char* name = property->getNameUtf8();
        serializer.enterGroup(name);
        try {
            // The shortcut is taken only when no controllers are being saved; otherwise the child
            // context must be opened to find out whether this property has one to write.
            const SimpleValueHolder* simple =
                context.controllerSaver == nullptr ? Detail::asSimpleHolder(slotOf(*property).get()) : nullptr;
            if (simple != nullptr) {
                // A plain value needs no scope of its own: it is read here.
                context.setFlag(ContextFlag::Read);
                property->getType()->serializeValue(simple->getData(), serializer);
            } else {
                ValueGetterContext child(&context, property->getType(), slotOf(*property), {},
                                         context.controllerContext, 0, context.evaluationNode);
                // The controller is written ahead of the value, inside the same group, as
                // deserializeProperty reads it first.
                if (child.controllerSaver != nullptr) {
                    child.controllerSaver->serializeController(serializer,
                                                               Detail::asValueController(child.holderSlot));
                }
                child.setFlag(ContextFlag::Read);
                child.holderSlot->serializeImpl(child, serializer);
            }
        } catch (...) {
            serializer.leaveGroup(name, GroupType::Group);
            throw;
        }
        serializer.exitGroup(name, GroupType::Group);
    }
}

// Takes over a finished array and creates no defaults. The array must already have a holder at
// every value index.
ObjectValueHolder::ObjectValueHolder(PropertyHolders&& propertyHolders, AdoptHolders)
    : m_propertyHolders(std::move(propertyHolders)) {}

void ObjectValueHolder::deserializeImpl(ValueSetterContext& context, IDeserializer& deserializer) {
    // Zero object holders are asked for, because this object exists already and only its plain
    // properties need new holders. Slots are replaced one after another, so a read that throws
    // midway leaves the earlier properties with their new values.
    auto scope = readScope(context, 0);
    for (const SharedPtr<PropertyDefinition>& property : propertiesOf(context)) {
        deserializeProperty(context, *property, slotOf(*property), scope.builder(), deserializer);
    }
}

SharedPtr<IValueHolder> ObjectValueHolder::deserializeNew(ValueSetterContext& context, IDeserializer& deserializer) {
    const auto properties = propertiesOf(context);
    // The holders are collected in a local array and the object is made only once all of them are
    // read. If one read throws, no half-filled object comes out of this method.
    PropertyHolders holders;
    holders.resize(int32_t(properties.size()));
    auto scope = readScope(context, 1);
    for (const SharedPtr<PropertyDefinition>& property : properties) {
        deserializeProperty(context, *property, holders[property->getValueIndex()], scope.builder(), deserializer);
    }
    return scope.builder().make<ObjectValueHolder>(std::move(holders), AdoptHolders{});
}

// The other holder must belong to the same type, since its slots are indexed with this type's
// value indices. The loop ends at the first difference, so later properties are not read.
bool ObjectValueHolder::areValuesEqualImpl(ValueGetterContext& context, const SharedPtr<IValueHolder>& other) const {
    // Two values sharing one holder are equal without a look at the properties. No child context
    // is opened then, so a caller that depends on the value must set the Read flag itself, as
    // setValueImpl and resetValueImpl do.
    if (other.get() == this) {
        return true;
    }
    const ObjectValueHolder* object = asObjectHolder(other.get());
    if (object == nullptr) {
        return false;
    }
    for (const SharedPtr<PropertyDefinition>& property : propertiesOf(context)) {
        ValueGetterContext child(&context, property->getType(), slotOf(*property), {}, context.controllerContext,
                                 ContextFlag::Read, context.evaluationNode);
        if (!child.holderSlot->areValuesEqualImpl(child, object->m_propertyHolders[property->getValueIndex()])) {
            return false;
        }
    }
    return true;
}

void ObjectValueHolder::collectMemoryUsageImpl(ValueGetterContext& context, IMemoryUsageCollector& collector) const {
    // The size of the object itself and the slot array are reported separately, as the array's
    // elements are not part of sizeof. With 4 properties and 16-byte pointers, the array adds 64
    // bytes; the sub-holders then report themselves.
    collector.reportMemory(this, sizeof(ObjectValueHolder), this, [this, &context, &collector] {
        collector.addMemory(uint64_t(m_propertyHolders.size()) * sizeof(SharedPtr<IValueHolder>));
        for (const SharedPtr<PropertyDefinition>& property : propertiesOf(context)) {
            ValueGetterContext child(&context, property->getType(), slotOf(*property), {}, context.controllerContext, 0,
                                     context.evaluationNode);
            child.holderSlot->collectMemoryUsageImpl(child, collector);
        }
    });
}

// The type must not be null. The kind is checked before the static cast, so only object types get
// an object holder, filled with their property defaults.
SharedPtr<IValueHolder> makeValueHolder(const SharedPtr<TypeDefinition>& type) {
    if (type->getKind() == TypeKind::Object) {
        return makeSharedPtr<ObjectValueHolder>(static_cast<const ObjectDefinition&>(*type));
    }
    return makeSharedPtr<SimpleValueHolder>(*type, nullptr);
}

// Does not look at the kind: even an object type gets a simple holder here, unlike in
// makeValueHolder.
SharedPtr<IValueHolder> makeSimpleValueHolder(const SharedPtr<TypeDefinition>& type) {
    return makeSharedPtr<SimpleValueHolder>(*type, nullptr);
}

} // namespace Norix::DataObjects
