/*
 * Implements operations on object values behind untyped addresses, so that type definitions can
 * work with them without knowing ValueObject. Most functions turn the address into a ValueObject
 * reference and forward to it, which requires that a constructed value lies there. Values
 * constructed here are bound to their type, and copies between them refuse slicing. The last
 * functions work on value holders instead, creating them, loading a variable into a slot and
 * reading plain data out.
 */
#include "NorixLib/model/dataObjects/types/ObjectValueBridge.h"

#include <new>

#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix::DataObjects::Detail {

namespace {

// A native declaration begins with its value object.
const ValueObject& objectAt(const void* address) { return *static_cast<const ValueObject*>(address); }
ValueObject& objectAt(void* address) { return *static_cast<ValueObject*>(address); }

} // namespace

void storeObjectValueInto(const TypeDefinition&, const void* object, const TargetVariableReference& target) {
    objectAt(object).storeValue(target);
}

void assignObjectValueFrom(const TypeDefinition&, void* object, const SourceVariableReference& source) {
    // The source is first turned into a complete temporary object value, so a source that cannot
    // be converted throws before the destination is touched.
    objectAt(object).assignObject(ValueObject(source), ValueObject::Slicing::Disallow);
}

void storeDeclaredObjectInto(const TypeDefinition&, const void* declaration, const TargetVariableReference& target) {
    declaredObjectOf(declaration).storeValue(target);
}

void assignDeclaredObjectFrom(const TypeDefinition&, void* declaration, const SourceVariableReference& source) {
    setDeclaredObject(declaration, ValueObject(source));
}

// The returned pointer carries no ownership; it must not be used beyond the life of the type.
const TypeDefinition* objectValueType(const void* value) noexcept { return objectAt(value).getType().get(); }

uint64_t valueObjectSize() noexcept { return sizeof(ValueObject); }
uint64_t valueObjectAlignment() noexcept { return alignof(ValueObject); }

// A value built in place by its type keeps that type: a value of another
// type is not assigned to it.
void constructObjectValue(const ObjectDefinition& type, void* address) {
    (::new (address) ValueObject(type.sharedFromThis()))->makeTypeBound();
}

void constructCopyObjectValue(void* address, const void* source) {
    (::new (address) ValueObject(objectAt(source)))->makeTypeBound();
}

// Releases no memory: the caller owns the storage that the value was constructed in.
void destructObjectValue(void* address) noexcept { objectAt(address).~ValueObject(); }

bool areObjectValuesEqual(const void* a, const void* b) { return objectAt(a).areValuesEqual(objectAt(b)); }

void copyObjectValue(void* destination, const void* source) {
    objectAt(destination).assignObject(objectAt(source), ValueObject::Slicing::Disallow);
}

// The result carries no failure: a load that fails can only leave by an exception from loadValue.
bool loadObjectValue(void* destination, const SourceVariableReference& source) {
    objectAt(destination).loadValue(source);
    return true;
}

void storeObjectValue(const void* value, const TargetVariableReference& target) { objectAt(value).storeValue(target); }

void serializeObjectValue(const void* value, ISerializer& serializer) {
    // The type is left out of the data, so the reader must already hold a value of the right type.
    // deserializeObjectValue passes the same flag, and the two must stay in step.
    objectAt(value).serialize(serializer, ValueObject::SerializationFlag::OmitType);
}

void deserializeObjectValue(void* value, IDeserializer& deserializer) {
    objectAt(value).deserialize(deserializer, ValueObject::SerializationFlag::OmitType);
}

void collectObjectValueMemory(const void* value, IMemoryUsageCollector& collector) {
    objectAt(value).collectMemoryUsage(collector);
}

SharedPtr<IValueHolder> makeValueHolderFor(const SharedPtr<TypeDefinition>& type) { return makeValueHolder(type); }

void loadIntoHolder(SharedPtr<IValueHolder>& slot, const SharedPtr<TypeDefinition>& type,
                    const SourceVariableReference& source) {
    // An empty slot gets a default holder first, since the load below is a call on the holder
    // itself.
    if (!slot) {
        slot = makeValueHolder(type);
    }
    ValueSetterContext context(nullptr, type, slot, {}, ValueObject::getDefaultControllerContext());
    // The holder may be shared with other values, so it is made unique before loadValueImpl may
    // write into it.
    context.makeHolderUnique();
    slot->loadValueImpl(context, source);
    // The slot keeps the loaded holder only if the load reported a change; otherwise the holder
    // saved by the context goes back, and an equal load leaves the slot as it was.
    if (context.hasFlag(ContextFlag::Changed)) {
        context.savedHolder = slot;
    } else {
        slot = context.savedHolder;
    }
}

// Yields null both for a null holder and for one that is not a simple holder, as the cast fails
// quietly in either case.
const void* simpleHolderData(const IValueHolder* holder) noexcept {
    const auto* simple = dynamic_cast<const SimpleValueHolder*>(holder);
    return simple != nullptr ? simple->getData() : nullptr;
}

} // namespace Norix::DataObjects::Detail
