/*
 * A thin layer over one ValueObject: it checks objects and paths, then leaves storage and access
 * to the value object. Value and animation operations first call throwIfInvalid with their path,
 * then pass a variable reference to storeValue or loadValue, or a callback to visit or mutate.
 * Definition queries do not throw for a missing property; they answer null, NONE or an invalid
 * object. Animation results leave the callback through a captured local, and a TimeScope has to
 * live through the call that uses its context.
 */
#include "NorixLib/model/dataObjects/native/GenericObject.h"

#include "NorixLib/string/StringUtils.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix {

using namespace DataObjects;

namespace {

// The last property of a non-empty path.
const PropertyDefinition& lastOf(const PropertyPath& path) { return *path[path.size() - 1]; }

// The time context of an optional time, or none (the default context).
class TimeScope {
public:
    // Without a time the context stays unset, so get() later answers null; a time of 0 is still a
    // given time and builds a context.
    explicit TimeScope(GenericObject::Time time) {
        if (time) {
            m_context.emplace(makeTimeContext(*time));
        }
    }
    // The pointer leads into this scope, so callers keep the scope in a named local until visit or
    // mutate has returned.
    const ControllerContext* get() const { return m_context ? &*m_context : nullptr; }

private:
    Optional<ControllerContext> m_context;
};

} // namespace

GenericObject& GenericObject::operator=(const GenericObject& other) {
    m_value.assignObject(other.m_value, ValueObject::Slicing::Disallow);
    return *this;
}

// The source is passed as an lvalue under the same no-slicing rule as in copy assignment. Unlike
// the move constructor, this operator is not declared noexcept.
GenericObject& GenericObject::operator=(GenericObject&& other) {
    m_value.assignObject(other.m_value, ValueObject::Slicing::Disallow);
    return *this;
}

GenericObject::~GenericObject() = default;

GenericObject GenericObject::construct(SharedPtr<ObjectDefinition> type) {
    if (!type) {
        throw Exception(u"Unable to construct object from null object definition.");
    }
    // Converts to the general type pointer first, handing the caller's reference on, so that both
    // overloads build the ValueObject from the same kind of pointer.
    return GenericObject(ValueObject(SharedPtr<TypeDefinition>(std::move(type))));
}

GenericObject GenericObject::construct(SharedPtr<TypeDefinition> type) {
    if (!type) {
        throw Exception(u"Unable to construct object from null type definition.");
    }
    return GenericObject(ValueObject(std::move(type)));
}

GenericObject GenericObject::construct(StringView typeName) {
    // The lookup answers null for an unknown name; that must be caught here, because the name is
    // needed for the message.
    SharedPtr<TypeDefinition> type = TypeDatabase::lookupTypeDefinition(String(typeName));
    if (!type) {
        throw Exception(String(u"Unable to construct object of type ") + typeName.quoted() + u".");
    }
    return GenericObject(ValueObject(std::move(type)));
}

Expected<PropertyPath, String> GenericObject::parsePropertyPath(StringView text) const {
    // Has to come first: the path is parsed against the object's type, which is dereferenced
    // below.
    if (!isValid()) {
        return Unexpected(String(u"The object is invalid."));
    }
    return PropertyPath::fromString(*m_value.getType(), text);
}

PropertyPath GenericObject::parseUnsafe(StringView text) const {
    Expected<PropertyPath, String> path = parsePropertyPath(text);
    if (!path) {
        Norix::Detail::throwUnexpected(path.error());
    }
    return std::move(path).value();
}

void GenericObject::throwIfInvalid(Optional<const PropertyPath&> path) const {
    if (!isValid()) {
        throw Exception(u"The object is not valid.");
    }
    // Runs after the validity test because it dereferences the type. Called without a path, the
    // function checks the object alone.
    if (path && !PropertyPath::checkValidity(*m_value.getType(), *path)) {
        throw Exception(String(u"The property path ") + PropertyPath::toString(*path).view().quoted() +
                        u" is not valid.");
    }
}

bool GenericObject::hasPropertyImpl(StringView text, TypeIndex type) const {
    if (!isValid()) {
        return false;
    }
    const Expected<PropertyPath, String> path = parsePropertyPath(text);
    if (!path) {
        return false;
    }
    // void stands for "of whatever type": a path that parses is then enough.
    if (type == TypeIndex::of<void>()) {
        return true;
    }
    const SharedPtr<TypeDefinition> actual = getTypeDefinition(*path);
    // Asks for the very definition registered for the type, so a merely convertible type does not
    // match. Testing `actual` first keeps a missing type from matching a native type that has no
    // registered definition, where both would be null.
    return actual && actual == TypeDatabase::lookupNativeTypeDefinition(type);
}

bool GenericObject::hasProperties() const { return isValid() && m_value.getType()->getKind() == TypeKind::Object; }

namespace {

/// The shared pointer that holds the type at the path, or null.
const SharedPtr<TypeDefinition>* typeHolderAt(const ValueObject& value, const PropertyPath& path) {
    // This test comes before lastOf, which reads through the path's last property. The returned
    // address is that of the shared pointer kept by the value or by the property definition, so
    // callers can choose between copying it and just looking through it.
    if (!value.hasProperty(path)) {
        return nullptr;
    }
    return path.isEmpty() ? &value.getType() : &lastOf(path).getType();
}

} // namespace

SharedPtr<TypeDefinition> GenericObject::getTypeDefinition(const PropertyPath& path) const {
    const SharedPtr<TypeDefinition>* holder = typeHolderAt(m_value, path);
    // Copies the shared pointer, so the result stays usable even if the object later changes its
    // type.
    return holder != nullptr ? *holder : nullptr;
}

const TypeDefinition* GenericObject::peekTypeDefinition(const PropertyPath& path) const {
    const SharedPtr<TypeDefinition>* holder = typeHolderAt(m_value, path);
    return holder != nullptr ? holder->get() : nullptr;
}

SharedPtr<ObjectDefinition> GenericObject::getObjectDefinition() const {
    if (!hasProperties()) {
        return nullptr;
    }
    const SharedPtr<TypeDefinition>& type = m_value.getType();
    // Shares ownership with `type` while pointing at the derived class. The static_cast relies on
    // hasProperties having found the kind Object.
    return SharedPtr<ObjectDefinition>(type, static_cast<ObjectDefinition*>(type.get()));
}

Optional<const PropertyDefinition&> GenericObject::getPropertyDefinition(const PropertyPath& path) const {
    // An empty path has no last property: lastOf would read index -1. The object's own type is
    // therefore not reachable through this function.
    if (path.isEmpty() || !m_value.hasProperty(path)) {
        return NONE;
    }
    return lastOf(path);
}

namespace {

// Shared body of the three limit getters; the member pointer selects which holder of the property
// is read. The holder is paired with the property's type, since a ValueObject needs both. A
// missing property and a null holder both give the invalid object.
GenericObject boundOf(const Optional<const PropertyDefinition&>& property,
                      const SharedPtr<IValueHolder>& (PropertyDefinition::*bound)() const noexcept) {
    if (!property) {
        return GenericObject();
    }
    const SharedPtr<IValueHolder>& holder = (*property.*bound)();
    return holder ? GenericObject(ValueObject(property->getType(), holder)) : GenericObject();
}

} // namespace

GenericObject GenericObject::getDefaultValue(const PropertyPath& path) const {
    const Optional<const PropertyDefinition&> property = getPropertyDefinition(path);
    // A default that was not declared explicitly is reported as none. The minimum and maximum need
    // no such test, as a null holder already says that they are absent.
    if (!property || !property->hasExplicitDefault()) {
        return GenericObject();
    }
    return boundOf(property, &PropertyDefinition::getDefaultValue);
}

GenericObject GenericObject::getMinimumValue(const PropertyPath& path) const {
    return boundOf(getPropertyDefinition(path), &PropertyDefinition::getMinimumValue);
}

GenericObject GenericObject::getMaximumValue(const PropertyPath& path) const {
    return boundOf(getPropertyDefinition(path), &PropertyDefinition::getMaximumValue);
}

const UserData& GenericObject::getUserData(const PropertyPath& path) const {
    // Guards both branches below: the type is dereferenced for the empty path and the last
    // property for any other. The returned reference belongs to the definition, not to this
    // object.
    throwIfInvalid(path);
    return path.isEmpty() ? m_value.getType()->getUserData() : lastOf(path).getUserData();
}

void GenericObject::enumerateChildProperties(Function<bool(const PropertyPath&)> callback) const {
    throwIfInvalid();
    // Walks the type, not the stored value, so what is enumerated depends on the definition alone.
    PropertyPath::enumeratePaths(*m_value.getType(), std::move(callback), PropertyPath::Enumerate::Children);
}

void GenericObject::enumerateLeafProperties(Function<bool(const PropertyPath&)> callback) const {
    throwIfInvalid();
    PropertyPath::enumeratePaths(*m_value.getType(), std::move(callback), PropertyPath::Enumerate::Leaves);
}

bool GenericObject::makeAnimated(const PropertyPath& path, Time time) {
    throwIfInvalid(path);
    // Stays false unless the callback runs and reports a change.
    bool made = false;
    const TimeScope scope(time);
    // Uses mutate, the writing counterpart of visit, because adding a controller changes the
    // stored value.
    m_value.mutate([&](ValueSetterContext& context) { made = setAnimationController(context); }, path, scope.get());
    return made;
}

bool GenericObject::clearAnimated(const PropertyPath& path, Time time) {
    throwIfInvalid(path);
    bool cleared = false;
    const TimeScope scope(time);
    m_value.mutate([&](ValueSetterContext& context) { cleared = clearAnimationController(context); }, path,
                   scope.get());
    return cleared;
}

void GenericObject::setAnimationKey(const PropertyPath& path, Time time) {
    throwIfInvalid(path);
    const TimeScope scope(time);
    // The Norix:: prefix is needed: inside this member the plain name would find the member
    // function itself, which takes a path instead of a context.
    m_value.mutate([](ValueSetterContext& context) { Norix::setAnimationKey(context); }, path, scope.get());
}

void GenericObject::clearAnimationKey(const PropertyPath& path, Time time) {
    throwIfInvalid(path);
    const TimeScope scope(time);
    m_value.mutate([](ValueSetterContext& context) { Norix::clearAnimationKey(context); }, path, scope.get());
}

bool GenericObject::hasAnimationKey(const PropertyPath& path, Time time) const {
    throwIfInvalid(path);
    bool has = false;
    const TimeScope scope(time);
    // A query goes through visit, which hands out a getter context and is usable on a const
    // object. The time matters here, because the question is whether there is a key at that time.
    m_value.visit([&](ValueGetterContext& context) { has = Norix::hasAnimationKey(context); }, path, scope.get());
    return has;
}

bool GenericObject::isAnimated(const PropertyPath& path) const {
    throwIfInvalid(path);
    bool animated = false;
    // No time is passed: being animated is asked of the property as a whole, not of one moment.
    m_value.visit([&](ValueGetterContext& context) { animated = Norix::isAnimated(context); }, path);
    return animated;
}

bool GenericObject::hasAnimation(const PropertyPath& path) const {
    throwIfInvalid(path);
    bool animated = false;
    m_value.visit([&](ValueGetterContext& context) { animated = isAnimatedTransitively(context); }, path);
    return animated;
}

Stack<int64_t> GenericObject::getAnimationKeyTimes(const PropertyPath& path) const {
    throwIfInvalid(path);
    Stack<int64_t> times;
    m_value.visit([&](ValueGetterContext& context) { times = Norix::getAnimationKeyTimes(context); }, path);
    return times;
}

void GenericObject::getValueImpl(TypeIndex type, void* value, const PropertyPath& path) const {
    throwIfInvalid(path);
    // The local keeps the definition alive during the call, as the variable reference carries just
    // a raw pointer. If no native type is registered, that pointer is null.
    const SharedPtr<TypeDefinition> native = TypeDatabase::lookupNativeTypeDefinition(type);
    m_value.storeValue(TargetVariableReference{native.get(), value}, path);
}

void GenericObject::setValueImpl(TypeIndex type, const void* value, const PropertyPath& path, bool movable) {
    throwIfInvalid(path);
    const SharedPtr<TypeDefinition> native = TypeDatabase::lookupNativeTypeDefinition(type);
    // `value` is a pointer to const even when it may be moved from; the flag alone grants that.
    // Pass true just for a variable whose content may be lost.
    m_value.loadValue(SourceVariableReference{native.get(), value, movable}, path);
}

// Takes the definition without a reference, which saves the lookup of the overload above; the
// caller has to keep it alive until the call returns.
void GenericObject::getValueImpl(const TypeDefinition* native, void* value, const PropertyPath& path) const {
    throwIfInvalid(path);
    m_value.storeValue(TargetVariableReference{native, value}, path);
}

void GenericObject::setValueImpl(const TypeDefinition* native, const void* value, const PropertyPath& path,
                                 bool movable) {
    throwIfInvalid(path);
    m_value.loadValue(SourceVariableReference{native, value, movable}, path);
}

// Both directions act directly on the contained value object, so the stored form is that of the
// ValueObject, with nothing added here.
void defineSerialization(SerializationVisitor& visitor, GenericObject& value) {
    if (visitor.isWriting()) {
        value.getValueObject().serialize(*visitor.serializer());
    } else {
        value.getValueObject().deserialize(*visitor.deserializer());
    }
}

} // namespace Norix
