/*
 * Keeps the value of a declared object in one place: a root declaration holds it in m_root, while
 * one with a parent property reaches it through that parent. Whole-object reads and writes choose
 * between the two by testing m_parentProperty; assign, mutate and visit instead call locateObject,
 * which yields the holding object and the path inside it.
 */
#include "NorixLib/model/dataObjects/native/ObjectDeclarationBase.h"

#include <new>
#include <utility>

#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/PropertyDeclarationBase.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"

namespace Norix::DataObjects {

static_assert(sizeof(GenericObject) == sizeof(ValueObject) && alignof(GenericObject) == alignof(ValueObject),
              "a root declaration is used as the GenericObject of its first part");

// The result is m_root itself under another type, not a copy, so writes through it change the
// declaration.
GenericObject& ObjectDeclarationBase::asGenericObject() noexcept { return *reinterpret_cast<GenericObject*>(&m_root); }

const GenericObject& ObjectDeclarationBase::asGenericObject() const noexcept {
    return *reinterpret_cast<const GenericObject*>(&m_root);
}

void ObjectDeclarationBase::setup(ValueObject value) {
    if (!m_root.isValid() && !m_root.isTypeBound()) {
        // A fresh root has no type, observers or readers yet: take the value
        // over in place.
        m_root.~ValueObject();
        // Placement new needs the explicit destructor call just above; reversed, it would destroy
        // the new value.
        new (&m_root) ValueObject(std::move(value));
    } else {
        m_root.assignObject(value, ValueObject::Slicing::Disallow);
    }
    m_root.makeTypeBound();
}

// A root leaves the path untouched, so callers pass an empty one; empty afterwards means the whole
// object.
ValueObject& ObjectDeclarationBase::locateObject(PropertyPath& path) {
    return m_parentProperty != nullptr ? m_parentProperty->locateObject(path) : m_root;
}

const ValueObject& ObjectDeclarationBase::locateObject(PropertyPath& path) const {
    return m_parentProperty != nullptr ? m_parentProperty->locateObject(path) : m_root;
}

// A cast from void* adjusts nothing: the pointer must have been made from an
// ObjectDeclarationBase*, not from a derived class whose base sits at another offset.
ValueObject Detail::declaredObjectOf(const void* declaration) {
    return static_cast<const ObjectDeclarationBase*>(declaration)->getObject();
}

void Detail::setDeclaredObject(void* declaration, const ValueObject& value) {
    static_cast<ObjectDeclarationBase*>(declaration)->setObject(value);
}

ValueObject ObjectDeclarationBase::getObject() const {
    return m_parentProperty != nullptr ? m_parentProperty->getObject() : m_root;
}

void ObjectDeclarationBase::setObject(const ValueObject& value) {
    if (m_parentProperty != nullptr) {
        m_parentProperty->setObject(value);
    } else {
        m_root.assignObject(value, ValueObject::Slicing::Disallow);
    }
}

void ObjectDeclarationBase::assign(const ObjectDeclarationBase& other) {
    PropertyPath theirs, mine;
    const ValueObject& source = other.locateObject(theirs);
    ValueObject& target = locateObject(mine);
    // The same object alone is not enough: two members of one structure share it and differ only
    // by path.
    if (source.areObjectsSame(target) && theirs == mine) {
        return;
    }
    // With an empty path the target is the whole object; otherwise the last property on the path
    // gives the type.
    const SharedPtr<TypeDefinition>& targetType = mine.isEmpty() ? target.getType() : mine[mine.size() - 1]->getType();
    const ValueObject value = source.getProperty(theirs);
    if (value.getType() == targetType) {
        target.setProperty(value, mine);
        return;
    }
    // The types differ, so the value is first cut to the target's type in a temporary, and the
    // target is written once, with a value of its own type.
    ValueObject cut(targetType);
    cut.makeTypeBound();
    cut.assignObject(value, ValueObject::Slicing::Allow);
    target.setProperty(cut, mine);
}

void ObjectDeclarationBase::mutate(const Function<void(ValueSetterContext&)>& function,
                                   const ControllerContext* context) {
    PropertyPath path;
    // The object expression is evaluated before the arguments (C++17), so locateObject has filled
    // the path by the time mutate receives it.
    locateObject(path).mutate(function, path, context);
}

void ObjectDeclarationBase::visit(const Function<void(ValueGetterContext&)>& function,
                                  const ControllerContext* context) const {
    PropertyPath path;
    locateObject(path).visit(function, path, context);
}

bool ObjectDeclarationBase::hasAnimation() const {
    // Stays false if the visit never calls back.
    bool result = false;
    visit([&result](ValueGetterContext& slot) { result = isAnimatedTransitively(slot); });
    return result;
}

void ObjectDeclarationBase::serializeObject(ISerializer& serializer) const { m_root.serialize(serializer); }

void ObjectDeclarationBase::deserializeObject(IDeserializer& deserializer) { m_root.deserialize(deserializer); }

} // namespace Norix::DataObjects
