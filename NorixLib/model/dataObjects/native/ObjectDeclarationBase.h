#pragma once
// The first part of every declared structure. A root declaration (a
// structure constructed by itself) holds the whole object's value, bound to
// its type; a nested one (the value of an object-typed property) stays
// empty and reaches its value through the property declaration before it.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix {
class GenericObject;
class ISerializer;
class IDeserializer;
} // namespace Norix

namespace Norix::DataObjects {

class PropertyDeclarationBase;

class NORIX_API ObjectDeclarationBase {
public:
    ObjectDeclarationBase() noexcept = default;
    ObjectDeclarationBase(const ObjectDeclarationBase&) = delete;
    ObjectDeclarationBase& operator=(const ObjectDeclarationBase&) = delete;

    /// The value becomes the root value (assigned without slicing) and is
    /// bound to its type.
    void setup(ValueObject value);
    /// Binds a nested declaration to the property that holds its value.
    void setup(PropertyDeclarationBase& parent) noexcept { m_parentProperty = &parent; }

    bool isRoot() const noexcept { return m_parentProperty == nullptr; }
    /// A root structure is the generic object of its root value (a
    /// GenericObject is exactly that one ValueObject, at the structure's
    /// start). REQUIRES: isRoot().
    GenericObject& asGenericObject() noexcept;
    const GenericObject& asGenericObject() const noexcept;
    const PropertyDeclarationBase* getParentProperty() const noexcept { return m_parentProperty; }
    /// The root value; for a nested declaration `path` gains the path to it.
    ValueObject& locateObject(PropertyPath& path);
    const ValueObject& locateObject(PropertyPath& path) const;

    /// The value: the parent property's stored value, or a copy of the root.
    ValueObject getObject() const;
    void setObject(const ValueObject& value);
    /// Copies the other object's value (cut down to this type when it is of
    /// a derived type); nothing when both locate the same value.
    void assign(const ObjectDeclarationBase& other);
    void mutate(const Function<void(ValueSetterContext&)>& function, const ControllerContext* context = nullptr);
    void visit(const Function<void(ValueGetterContext&)>& function, const ControllerContext* context = nullptr) const;
    /// Some property at any depth is animated.
    bool hasAnimation() const;
    /// The declaration's own root value (ValueObject::serialize, no flags).
    void serializeObject(ISerializer& serializer) const;
    void deserializeObject(IDeserializer& deserializer);

protected:
    ~ObjectDeclarationBase() = default;

private:
    ValueObject m_root;
    PropertyDeclarationBase* m_parentProperty = nullptr;
};

} // namespace Norix::DataObjects
