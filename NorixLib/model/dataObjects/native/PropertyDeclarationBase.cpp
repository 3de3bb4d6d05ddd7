/*
 * Runs the operations of a declared property on the root value that really holds the data. Nearly
 * each operation starts with an empty path, lets locateObject climb from the property through its
 * owners to the root while filling that path, and then calls the matching ValueObject operation
 * with it. The animation functions go one step further and work on the value's slot through visit
 * for reading and mutate for writing. The definition must be bound by setup before anything here
 * is called, since its offset is what leads to the owner.
 */
#include "NorixLib/model/dataObjects/native/PropertyDeclarationBase.h"

#include <utility>

#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/controllers/SimpleAnimationController.h"
#include "NorixLib/model/dataObjects/native/ObjectDeclarationBase.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"

namespace Norix::DataObjects {
namespace {

// A null holder means the definition sets no such value and gives an empty ValueObject, so callers
// can tell "none" from a value of the property's type.
ValueObject valueOf(const PropertyDefinition& definition, const SharedPtr<IValueHolder>& holder) {
    return holder ? ValueObject(definition.getType(), holder) : ValueObject();
}

// Follows the property's value and calls the observer when it differs from
// the value last seen.
struct PropertyObservation {
    // A plain pointer: the root must outlive this object. It does as long as the callback sits in
    // the root's own observer list, where addObserver puts it.
    const ValueObject* root;
    PropertyPath path;
    Function<void()> observer;
    ValueObject lastSeen;

    // Runs on any change of the root value and filters by comparison. If the property was 3 and
    // another property changes, 3 equals 3 and nothing happens; when it becomes 4, the observer is
    // called once and 4 becomes the value to compare with.
    void operator()() {
        ValueObject now = root->getProperty(path);
        if (now.areValuesEqual(lastSeen)) {
            return;
        }
        // Updated before the call, so that an observer which changes the root again is compared
        // with the new value and not called twice for the same change.
        lastSeen = std::move(now);
        observer();
    }
};

// One in-place edit of the value in the context's slot: out into the
// caller's variable, edited, moved back.
void editInPlace(ValueSetterContext& context, const TargetVariableReference& variable, const Function<void()>& edit) {
    context.setFlag(ContextFlag::Changed);
    context.holderSlot->storeValueImpl(context, variable);
    edit();
    // The holder may be shared with other values. It has to be unique before it is written, or the
    // edit would show up in them too.
    context.makeHolderUnique();
    context.holderSlot->loadValueImpl(context, SourceVariableReference{variable.type, variable.address, true});
}

// Calls `body` with the time context of `time`, or with none.
template <class Body>
void withTime(const Optional<int64_t>& time, Body&& body) {
    if (time) {
        // The context lives only until the body returns, so the body must not keep the pointer.
        // The test is for the presence of a time: time 0 still gets a context.
        const ControllerContext context = makeTimeContext(*time);
        body(&context);
    } else {
        body(nullptr);
    }
}

} // namespace

// Steps back from this member to the start of its structure: a property at address 0x1040 with
// offset 0x40 has its owner at 0x1000. This works only while the object declaration sits at that
// start.
ValueObject& PropertyDeclarationBase::locateObject(PropertyPath& path) {
    auto* owner = reinterpret_cast<ObjectDeclarationBase*>(reinterpret_cast<unsigned char*>(this) -
                                                           m_definition->getDeclarationOffset());
    ValueObject& root = owner->locateObject(path);
    // Added after the owner has added its own path, which keeps the path in order from the outside
    // in. For property b inside object property a, the path is a, then b.
    path.add(m_definition);
    return root;
}

const ValueObject& PropertyDeclarationBase::locateObject(PropertyPath& path) const {
    return const_cast<PropertyDeclarationBase*>(this)->locateObject(path);
}

PropertyPath PropertyDeclarationBase::getPath() const {
    PropertyPath path;
    locateObject(path);
    return path;
}

ValueObject PropertyDeclarationBase::getValue(const ControllerContext* context) const {
    PropertyPath path;
    return locateObject(path).getValue(path, context);
}

void PropertyDeclarationBase::setValue(const ValueObject& value, const ControllerContext* context) {
    PropertyPath path;
    locateObject(path).setValue(value, path, context);
}

void PropertyDeclarationBase::loadValue(const SourceVariableReference& source, const ControllerContext* context) {
    PropertyPath path;
    locateObject(path).loadValue(source, path, context);
}

void PropertyDeclarationBase::storeValue(const TargetVariableReference& target,
                                         const ControllerContext* context) const {
    PropertyPath path;
    locateObject(path).storeValue(target, path, context);
}

void PropertyDeclarationBase::resetValue() {
    PropertyPath path;
    locateObject(path).resetValue(path);
}

ValueObject PropertyDeclarationBase::getObject() const {
    PropertyPath path;
    return locateObject(path).getProperty(path);
}

void PropertyDeclarationBase::setObject(const ValueObject& value) {
    PropertyPath path;
    locateObject(path).setProperty(value, path);
}

void PropertyDeclarationBase::serializeValue(ISerializer& serializer, const ControllerContext* context) const {
    PropertyPath path;
    locateObject(path).serializeValue(serializer, path, context);
}

void PropertyDeclarationBase::deserializeValue(IDeserializer& deserializer, const ControllerContext* context) {
    PropertyPath path;
    locateObject(path).deserializeValue(deserializer, path, context);
}

void PropertyDeclarationBase::mutate(const Function<void(ValueSetterContext&)>& function,
                                     const ControllerContext* context) {
    PropertyPath path;
    locateObject(path).mutate(function, path, context);
}

void PropertyDeclarationBase::visit(const Function<void(ValueGetterContext&)>& function,
                                    const ControllerContext* context) const {
    PropertyPath path;
    locateObject(path).visit(function, path, context);
}

// The edit may run several times with the same variable, so it must not depend on running once.
// With keys holding 1 and 5, an edit that adds 2 is called twice and leaves 3 and 7.
void PropertyDeclarationBase::transform(const TargetVariableReference& variable, const Function<void()>& edit,
                                        const ControllerContext* context) {
    mutate(
        [&](ValueSetterContext& slot) {
            if (dynamic_cast<SimpleAnimationController*>(slot.holderSlot.get()) == nullptr) {
                editInPlace(slot, variable, edit);
                return;
            }
            // Every key gets the same edit, in time order.
            slot.makeHolderUnique();
            // Taken only after makeHolderUnique, which may put another holder in the slot; an
            // earlier reference could point to the shared controller.
            auto& controller = static_cast<SimpleAnimationController&>(*slot.holderSlot);
            controller.mutateKeys(slot, [&](int64_t, ValueSetterContext& key) { editInPlace(key, variable, edit); });
        },
        context);
}

void PropertyDeclarationBase::assign(const PropertyDeclarationBase& other) {
    PropertyPath theirs, mine;
    const ValueObject& source = other.locateObject(theirs);
    ValueObject& target = locateObject(mine);
    // Both conditions are needed: two different properties of one root share the root but not the
    // path, and still have to be copied.
    if (source.areObjectsSame(target) && theirs == mine) {
        return;
    }
    target.setProperty(source.getProperty(theirs), mine);
}

CallbackLifetime PropertyDeclarationBase::addObserver(Function<void()> observer) const {
    PropertyPath path;
    const ValueObject& root = locateObject(path);
    // Read before the path is moved into the observation. Starting from the current value keeps
    // the first notification from firing until the property really differs from its state at
    // registration.
    ValueObject current = root.getProperty(path);
    // The observer list lives on the root value; registering changes no value.
    return const_cast<ValueObject&>(root).addSimpleObserver(
        Function<void()>(PropertyObservation{&root, std::move(path), std::move(observer), std::move(current)}));
}

ValueObject PropertyDeclarationBase::getDefaultValue() const {
    // Every definition holds its type's default; only a declared one counts.
    if (!m_definition->hasExplicitDefault()) {
        return ValueObject();
    }
    return valueOf(*m_definition, m_definition->getDefaultValue());
}

ValueObject PropertyDeclarationBase::getMinimumValue() const {
    return valueOf(*m_definition, m_definition->getMinimumValue());
}

ValueObject PropertyDeclarationBase::getMaximumValue() const {
    return valueOf(*m_definition, m_definition->getMaximumValue());
}

bool PropertyDeclarationBase::isAnimated() const {
    bool result = false;
    // The qualifier selects the free function. Without it the member of the same name would be
    // found first and hide it; the same applies to the key functions below.
    visit([&result](ValueGetterContext& slot) { result = Norix::isAnimated(slot); });
    return result;
}

bool PropertyDeclarationBase::hasAnimationKey(Optional<int64_t> time) const {
    bool result = false;
    withTime(time, [&](const ControllerContext* context) {
        visit([&result](ValueGetterContext& slot) { result = Norix::hasAnimationKey(slot); }, context);
    });
    return result;
}

Stack<int64_t> PropertyDeclarationBase::getAnimationKeyTimes() const {
    Stack<int64_t> times;
    visit([&times](ValueGetterContext& slot) { times = Norix::getAnimationKeyTimes(slot); });
    return times;
}

// The result is carried out of the callback by reference, since mutate itself returns nothing.
// clearAnimated works the same way.
bool PropertyDeclarationBase::makeAnimated(Optional<int64_t> time) {
    bool result = false;
    withTime(time, [&](const ControllerContext* context) {
        mutate([&result](ValueSetterContext& slot) { result = setAnimationController(slot); }, context);
    });
    return result;
}

bool PropertyDeclarationBase::clearAnimated(Optional<int64_t> time) {
    bool result = false;
    withTime(time, [&](const ControllerContext* context) {
        mutate([&result](ValueSetterContext& slot) { result = clearAnimationController(slot); }, context);
    });
    return result;
}

// Without a time, mutate gets a null context, and the choice of the time is left to what lies
// below it.
void PropertyDeclarationBase::setAnimationKey(Optional<int64_t> time) {
    withTime(time, [&](const ControllerContext* context) {
        mutate([](ValueSetterContext& slot) { Norix::setAnimationKey(slot); }, context);
    });
}

void PropertyDeclarationBase::clearAnimationKey(Optional<int64_t> time) {
    withTime(time, [&](const ControllerContext* context) {
        mutate([](ValueSetterContext& slot) { Norix::clearAnimationKey(slot); }, context);
    });
}

} // namespace Norix::DataObjects
