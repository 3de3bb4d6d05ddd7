/*
 * Keeps one non-object value and carries out reads and writes on it through its type definition.
 * Whole-value writes (set, reset) do not touch the stored data: they compare a candidate holder
 * with this one and swap it into the context's slot when it differs. Load, validate and
 * deserialize write into the data in place, so the caller must have made the holder unique first.
 * Changes are reported through the context's Changed flag, without which a nested setter scope
 * puts the old holder back.
 */
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/types/IValueValidator.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix::DataObjects {

// Size and alignment pick the union member: a type of size 8 and alignment 8 is built in
// `m_storage`, one of size 12 gets its own block. Destructor and data accessors repeat the same
// test, so it must give the same answer for the holder's whole life.
SimpleValueHolder::SimpleValueHolder(const TypeDefinition& type, const void* value) : m_type(type) {
    if (isInline()) {
        value != nullptr ? m_type.constructCopyValue(m_storage, value) : m_type.constructDefaultValue(m_storage);
    } else {
        m_block = m_type.allocValue(value);
    }
}

// The delegated constructor has finished, so a failed load runs the
// destructor, which releases the default value.
SimpleValueHolder::SimpleValueHolder(const SourceVariableReference& source) : SimpleValueHolder(*source.type, nullptr) {
    (void)m_type.loadValue(getMutableData(), source);
}

// `m_type` is a plain reference, so the definition must still exist when its last holder goes.
SimpleValueHolder::~SimpleValueHolder() {
    if (isInline()) {
        m_type.destructValue(m_storage);
    } else {
        m_type.disposeValue(m_block);
    }
}

SharedPtr<IValueHolder> SimpleValueHolder::clone() const { return makeSharedPtr<SimpleValueHolder>(m_type, getData()); }

ValueObject SimpleValueHolder::getValueImpl(ValueGetterContext& context) const {
    return ValueObject(context.valueType, context.holderSlot);
}

void SimpleValueHolder::storeValueImpl(ValueGetterContext& context, const TargetVariableReference& target) const {
    context.valueType->storeValue(getData(), target);
}

SharedPtr<IValueHolder> Detail::prepareCandidate(ValueSetterContext& context, SharedPtr<IValueHolder> candidate) {
    if (candidate->isControlled()) {
        ValueGetterContext evaluation(nullptr, context.valueType, candidate, {}, context.controllerContext,
                                      ContextFlag::Read);
        ValueObject evaluated = candidate->getValueImpl(evaluation);
        candidate = evaluated.getHolder();
    }
    if (context.validator != nullptr) {
        SharedPtr<IValueHolder> validated = candidate;
        ValueSetterContext validation(nullptr, context.valueType, validated, {}, context.controllerContext);
        // This clones whenever a validator is present: `candidate`, `validated` and the context's
        // saved reference make at least 3, and only 2 are accounted for. The source's holder is
        // therefore not written to.
        validation.makeHolderUnique();
        validated->validateValueImpl(validation, *context.validator);
        // When the validator changed nothing, the clone is dropped and the original holder goes on
        // being shared.
        if (validation.hasFlag(ContextFlag::Changed)) {
            candidate = validated;
        }
    }
    return candidate;
}

void SimpleValueHolder::setValueImpl(ValueSetterContext& context, const ValueObject& source) {
    if (source.getType().get() != context.valueType.get()) {
        TypeDefinition::throwIncompatibleTypesException(source.getType().get(), context.valueType.get());
    }
    // Most sources are plain values: they are compared as they are, without
    // taking a reference to their holder.
    const SharedPtr<IValueHolder>& holder = source.getHolder();
    SharedPtr<IValueHolder> prepared;
    if (context.validator != nullptr || holder->isControlled()) {
        prepared = Detail::prepareCandidate(context, holder);
    }
    const SharedPtr<IValueHolder>& candidate = prepared ? prepared : holder;
    context.setFlag(ContextFlag::Read);
    if (!areValuesEqualImpl(context, candidate)) {
        // The slot may hold the last reference to this holder, so no member may be used after this
        // call.
        context.replaceHolder(candidate);
    }
    source.markAsDependency();
}

void SimpleValueHolder::resetValueImpl(ValueSetterContext& context) {
    SharedPtr<IValueHolder> fresh = makeValueHolder(context.valueType);
    context.setFlag(ContextFlag::Read);
    // A value already equal to the default keeps its holder, and no change is reported.
    if (!areValuesEqualImpl(context, fresh)) {
        context.replaceHolder(std::move(fresh));
    }
}

void SimpleValueHolder::loadValueImpl(ValueSetterContext& context, const SourceVariableReference& source) {
    const TypeDefinition& type = *context.valueType;
    bool changed = false;
    if (context.validator != nullptr) {
        // The source is loaded into a scratch value first, so the validator sees it before this
        // holder's data is touched; the destructor disposes of it even when loading or validating
        // throws.
        struct Temporary {
            const TypeDefinition& type;
            void* value;
            ~Temporary() { type.disposeValue(value); }
        } temporary{type, type.allocValue(nullptr)};
        (void)type.loadValue(temporary.value, source);
        changed = context.validator->validateAndCopyValue(getMutableData(), temporary.value, type);
    } else {
        changed = type.loadValue(getMutableData(), source);
    }
    if (changed) {
        context.setFlag(ContextFlag::Changed);
    }
}

void SimpleValueHolder::validateValueImpl(ValueSetterContext& context, const IValueValidator& validator) {
    if (validator.validateAndCopyValue(getMutableData(), getData(), *context.valueType)) {
        context.setFlag(ContextFlag::Changed);
    }
}

void SimpleValueHolder::visitPropertyImpl(ValueGetterContext&, const Function<void(ValueGetterContext&)>&) const {
    NORIX_STOP();
}

void SimpleValueHolder::mutatePropertyImpl(ValueSetterContext&, const Function<void(ValueSetterContext&)>&) {
    NORIX_STOP();
}

void SimpleValueHolder::serializeImpl(ValueGetterContext& context, ISerializer& serializer) const {
    context.valueType->serializeValue(getData(), serializer);
}

void SimpleValueHolder::deserializeImpl(ValueSetterContext& context, IDeserializer& deserializer) {
    context.valueType->deserializeValue(getMutableData(), deserializer);
}

bool SimpleValueHolder::areValuesEqualImpl(ValueGetterContext& context, const SharedPtr<IValueHolder>& other) const {
    if (other.get() == this) {
        return true;
    }
    // A holder of another kind counts as different, whatever it would evaluate to.
    const SimpleValueHolder* simple = Detail::asSimpleHolder(other.get());
    return simple != nullptr && context.valueType->areValuesEqual(getData(), simple->getData());
}

void SimpleValueHolder::collectMemoryUsageImpl(ValueGetterContext& context, IMemoryUsageCollector& collector) const {
    const TypeDefinition& type = *context.valueType;
    collector.reportMemory(this, sizeof(SimpleValueHolder), this,
                           [this, &type, &collector] { type.collectMemoryUsage(getData(), collector); });
}

} // namespace Norix::DataObjects
