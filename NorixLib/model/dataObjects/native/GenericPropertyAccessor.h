#pragma once
// A cursor on one property of a GenericObject for code that knows nothing of
// the value's type: it walks the object (parent, children, leaves),
// describes the property (names, type, enumeration items, required entity
// class, user data) and reads and writes the value as a number (double),
// text, an enumeration item index, a list, an object or an entity
// reference. Requests the property's type does not allow are answered with
// an error text and change nothing; failures of the value access itself are
// exceptions and pass through.
//
// The accessor does not own the object, which must outlive it. Copies share
// the user holder. The entity-reference reads and writes are defined with
// the entity model (model/entities/GenericPropertyAccessorEntities.cpp),
// which walks values for their references.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/common/EnumNames.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/types/TypeInspector.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

class Entity;

namespace DataObjects {
class PropertyDeclarationBase;
}

class NORIX_API GenericPropertyAccessor {
public:
    using PropertyPath = DataObjects::PropertyPath;
    /// The success value of the set operations (always true).
    using Done = Expected<bool, String>;

    /// What the accessor's creator may attach: the name and identity of the
    /// object. The library implements it nowhere; the accessor only asks it.
    class NORIX_API IUserHolder : public Polymorphic {
    public:
        virtual String getObjectName(const GenericObject& object) = 0;
        virtual Stack<uint64_t> getObjectUniqueId(const GenericObject& object) = 0;
    };

    /// The object itself.
    explicit GenericPropertyAccessor(GenericObject& object);
    /// Throws "The object is invalid." for an object without type, and
    /// "The object of type "T" does not have property "P"." for a path the
    /// object lacks.
    GenericPropertyAccessor(GenericObject& object, PropertyPath path, SharedPtr<IUserHolder> holder);
    /// The dotted path text; throws the parser's error.
    GenericPropertyAccessor(GenericObject& object, StringView pathText);
    /// The declared property in the object its declaration belongs to.
    explicit GenericPropertyAccessor(DataObjects::PropertyDeclarationBase& declaration);

    GenericObject& getObject() const noexcept { return *m_object; }
    const PropertyPath& getPath() const noexcept { return m_path; }

    // Navigation
    /// Empty for the object itself.
    Optional<GenericPropertyAccessor> getParent() const;
    /// A dotted path below this property; empty when this property has no
    /// type or the text does not parse.
    Optional<GenericPropertyAccessor> getChild(StringView text) const;
    /// The callback answers false to end the enumeration.
    void enumerateChildren(Function<bool(GenericPropertyAccessor)> callback) const;
    void enumerateLeaves(Function<bool(GenericPropertyAccessor)> callback) const;

    // Description
    /// Empty for the object itself.
    Optional<StringView> getPropertyName() const;
    String getPropertyPathName() const;
    /// The object's name (the user holder's, else its type's), then for a
    /// property ":" and the dotted path.
    String getFullName() const;
    /// The object's identity (the user holder's, else its address), then one
    /// entry per property of the path: identities within this process.
    Stack<uint64_t> getUniqueId() const;
    SharedPtr<DataObjects::TypeDefinition> getTypeDefinition() const;
    const DataObjects::UserData& getUserData() const;
    /// Empty when the property has no type.
    StringView getTypeName() const;
    SharedPtr<DataObjects::ObjectDefinition> getRequiredObjectType() const;
    SharedPtr<DataObjects::TypeDefinition> getListElementType() const;
    Optional<ArrayView<const GenericEnumItem>> getEnumItems() const;
    /// The class of an entity-reference type, else the type's opaque entity
    /// reference trait.
    Optional<EntityClassInfo> getRequiredEntityClass() const;

    // Type tests; all false for a property without type.
    bool isNumeric() const;
    bool isEnum() const;
    bool isList() const;
    bool isObject() const;
    bool isDirectEntityReference() const;
    bool isOpaqueEntityReference() const;

    // Values
    Expected<double, String> getNumericValue() const;
    /// Integers round halves away from zero; every type checks its range.
    Done setNumericValue(double value);
    /// The simple text form (one-space separator, no names).
    String getTextValue() const;
    /// Strings and paths take the text as it is; other types read it in the
    /// simple text form. Text left over is the error "Incompletely set
    /// value." after the property has taken what was read.
    Done setTextValue(String text);
    Expected<int64_t, String> getEnumValueIndex() const;
    Done setEnumValueIndex(int64_t index);
    Expected<GenericList, String> getListValue() const;
    /// Refuses a property that is not a list, and a list whose element type
    /// is not the element type of the property's list type.
    Done setListValue(GenericList list);
    Expected<GenericObject, String> getObjectValue() const;
    Done setObjectValue(GenericObject object);
    /// The last strong reference in the value; null when it holds none.
    Expected<EntityHolder<Entity>, String> getEntityReferenceValue() const;
    /// Every strong reference in the value becomes `entity`, which must be
    /// null or of the required class.
    Done setEntityReferenceValue(EntityHolder<Entity> entity);

private:
    GenericPropertyAccessor(GenericObject* object, PropertyPath path, SharedPtr<IUserHolder> holder, bool checked);
    void enumerate(Function<bool(GenericPropertyAccessor)>& callback, PropertyPath::Enumerate mode) const;

    GenericObject* m_object;
    PropertyPath m_path;
    SharedPtr<IUserHolder> m_holder;
};

/// The entity class a type stands for when it holds exactly one entity
/// reference outside every list; cached in the type's user data under
/// "Pellam.OpaqueEntityReferenceTrait".
class NORIX_API OpaqueEntityReferenceTrait {
public:
    /// Walks a type's structure: a weight starts at 1, grows by one for each
    /// list entered and shrinks for each list left; each entity reference
    /// met adds the weight to the total and records its class.
    class NORIX_API Inspector : public DataObjects::TypeInspector {
    public:
        void enterList() override { ++m_weight; }
        void leaveList() override { --m_weight; }
        void inspectEntityReference(const EntityReferenceTypeInfo& info) override;
        /// The class met when the total is exactly 1.
        Optional<EntityClassInfo> getResult() const;

    private:
        int64_t m_weight = 1;
        int64_t m_total = 0;
        Optional<EntityClassInfo> m_class;
    };

    /// The trait of the type, computed once per type (a lock guards the
    /// cache, the walk runs outside it).
    static Optional<EntityClassInfo> get(const DataObjects::TypeDefinition& type);
};

} // namespace Norix
