#pragma once
// A data value whose type is known only at run time: exactly one
// ValueObject (a shared type and a copy-on-write holder), built from a type
// definition or a registered type name, with its properties reached by
// property paths. It is the value of the built-in type "object" and the
// data object of every entity. Copying shares the holder; a write copies
// it first. A GenericObject without a type is invalid: most operations
// refuse it ("The object is not valid.").
//
// Animation operations take an optional time: given, they run in
// makeTimeContext of it; absent, in the default controller context, which
// carries no time. No lock: one thread at a time.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

class NORIX_API GenericObject {
public:
    using PropertyPath = DataObjects::PropertyPath;
    using Time = Optional<const int64_t&>;

    /// The invalid object.
    GenericObject() noexcept = default;
    explicit GenericObject(DataObjects::ValueObject value) noexcept : m_value(std::move(value)) {}
    /// Shares the other's holder.
    GenericObject(const GenericObject& other) = default;
    GenericObject(GenericObject&& other) noexcept = default;
    /// ValueObject::assignObject without slicing.
    GenericObject& operator=(const GenericObject& other);
    GenericObject& operator=(GenericObject&& other);
    ~GenericObject();
    /// Value equality; objects of different types are unequal.
    bool operator==(const GenericObject& other) const { return m_value.areValuesEqual(other.m_value); }

    /// "Unable to construct object from null object definition." for null.
    static GenericObject construct(SharedPtr<DataObjects::ObjectDefinition> type);
    /// Any kind of type; "Unable to construct object from null type
    /// definition." for null.
    static GenericObject construct(SharedPtr<DataObjects::TypeDefinition> type);
    /// The registered type of that name; "Unable to construct object of
    /// type "NAME"." when there is none.
    static GenericObject construct(StringView typeName);

    bool isValid() const noexcept { return m_value.isValid(); }
    const DataObjects::ValueObject& getValueObject() const noexcept { return m_value; }
    DataObjects::ValueObject& getValueObject() noexcept { return m_value; }

    // Paths and checks
    /// The parsed path, the parser's error, or "The object is invalid.".
    Expected<PropertyPath, String> parsePropertyPath(StringView text) const;
    /// parsePropertyPath, throwing its error.
    PropertyPath parseUnsafe(StringView text) const;
    /// "The object is not valid." without a type; "The property path "P" is
    /// not valid." for a path that does not belong to the type.
    void throwIfInvalid(Optional<const PropertyPath&> path = NONE) const;
    /// The text parses and, unless `type` is void, addresses a property of
    /// the type registered for `type` (the empty text: the object itself).
    bool hasPropertyImpl(StringView text, TypeIndex type) const;
    template <class T>
    bool hasProperty(StringView text) const {
        return hasPropertyImpl(text, TypeIndex::of<T>());
    }
    /// The object has an object type.
    bool hasProperties() const;

    // Definitions and limits at a path
    /// Null for a missing property; the object's type for the empty path.
    SharedPtr<DataObjects::TypeDefinition> getTypeDefinition(const PropertyPath& path) const;
    /// The same without taking a reference: the object's type keeps the
    /// definition, so the pointer is valid while the object keeps its type.
    const DataObjects::TypeDefinition* peekTypeDefinition(const PropertyPath& path) const;
    /// The object's type when it is an object type, else null.
    SharedPtr<DataObjects::ObjectDefinition> getObjectDefinition() const;
    /// The last property of a non-empty existing path.
    Optional<const DataObjects::PropertyDefinition&> getPropertyDefinition(const PropertyPath& path) const;
    /// The declared default, minimum and maximum of the property, sharing
    /// their holders; the invalid object where there is none.
    GenericObject getDefaultValue(const PropertyPath& path) const;
    GenericObject getMinimumValue(const PropertyPath& path) const;
    GenericObject getMaximumValue(const PropertyPath& path) const;
    /// Of the object's type for the empty path, else of the last property.
    const DataObjects::UserData& getUserData(const PropertyPath& path) const;

    // Enumeration; the callback answers false to stop.
    void enumerateChildProperties(Function<bool(const PropertyPath&)> callback) const;
    void enumerateLeafProperties(Function<bool(const PropertyPath&)> callback) const;

    // Animation by path (AnimationFunctions.h on the property's slot)
    bool makeAnimated(const PropertyPath& path, Time time = NONE);
    bool clearAnimated(const PropertyPath& path, Time time = NONE);
    void setAnimationKey(const PropertyPath& path, Time time = NONE);
    void clearAnimationKey(const PropertyPath& path, Time time = NONE);
    bool hasAnimationKey(const PropertyPath& path, Time time = NONE) const;
    bool isAnimated(const PropertyPath& path) const;
    /// The property or any property below it is animated.
    bool hasAnimation(const PropertyPath& path) const;
    /// Ascending; empty when the property is not animated.
    Stack<int64_t> getAnimationKeyTimes(const PropertyPath& path) const;

    // Typed access through the native type definition registered for T.
    template <class T>
    T getValue(const PropertyPath& path) const {
        T value{};
        getValueImpl(DataObjects::TypeDatabase::nativeTypeDefinitionOf<T>(), &value, path);
        return value;
    }
    template <class T>
    void setValue(const T& value, const PropertyPath& path) {
        setValueImpl(DataObjects::TypeDatabase::nativeTypeDefinitionOf<T>(), &value, path, false);
    }
    /// The value may be moved out of `value`.
    template <class T>
    void setValueMoved(T& value, const PropertyPath& path) {
        setValueImpl(DataObjects::TypeDatabase::nativeTypeDefinitionOf<T>(), &value, path, true);
    }
    /// The bodies of getValue and setValue: `value` is a variable of the
    /// native type `type`.
    void getValueImpl(TypeIndex type, void* value, const PropertyPath& path) const;
    void setValueImpl(TypeIndex type, const void* value, const PropertyPath& path, bool movable);
    /// The same with the native definition itself (null: none registered).
    void getValueImpl(const DataObjects::TypeDefinition* native, void* value, const PropertyPath& path) const;
    void setValueImpl(const DataObjects::TypeDefinition* native, const void* value, const PropertyPath& path,
                      bool movable);

private:
    DataObjects::ValueObject m_value;
};

/// Under a name: the filter is asked with the type GenericObject, then the
/// value object's stored form in a group of that name.
NORIX_API void defineSerialization(SerializationVisitor& visitor, GenericObject& value);

} // namespace Norix
