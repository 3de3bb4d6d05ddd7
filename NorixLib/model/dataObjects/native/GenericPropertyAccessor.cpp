/*
 * Lets generic code walk, describe, test and edit one property of a GenericObject through a pair
 * of object pointer and property path. The object is not owned and must outlive the accessor; an
 * optional holder supplies its name and id. Constructors given a path or a text check it once, and
 * navigation then derives further accessors from the type definitions without checking again. The
 * type found at the path decides which conversion a value function uses before it calls the
 * object's getValue or setValue. Mismatches noticed here come back as error texts, while those
 * found by the object itself can still throw.
 */
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/dataObjects/native/NumericValues.h"
#include "NorixLib/model/dataObjects/native/PropertyDeclarationBase.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

using namespace DataObjects;

using NumericValues::convertNumber;
using NumericValues::isNative;
using NumericValues::withNumericType;

namespace {

const char16_t kNotNumeric[] = u"This is not a numeric value.";
const char16_t kNotEnum[] = u"This is not an enumeration.";
const char16_t kNotList[] = u"This is not a list.";
const char16_t kNotObject[] = u"This is not an object.";
// Key under which OpaqueEntityReferenceTrait::get keeps its answer in a type definition; it has to
// differ from the keys of other entries cached there.
const char16_t kTraitEntry[] = u"Pellam.OpaqueEntityReferenceTrait";

Unexpected<String> failure(const char16_t* text) { return Unexpected(String(text)); }

// The accessor's type without a reference taken: for checks made before
// the value is written, while the object keeps its type.
const TypeDefinition* peekType(const GenericPropertyAccessor& accessor) {
    return accessor.getObject().peekTypeDefinition(accessor.getPath());
}

} // namespace

// --- construction ------------------------------------------------------------

GenericPropertyAccessor::GenericPropertyAccessor(GenericObject* object, PropertyPath path,
                                                 SharedPtr<IUserHolder> holder, bool checked)
    : m_object(object), m_path(std::move(path)), m_holder(std::move(holder)) {
    // `checked` promises that the path belongs to the object, as it does for a parent path or one
    // enumerated from the type. Passing true for any other path skips the only test made here.
    if (checked) {
        return;
    }
    const ValueObject& value = m_object->getValueObject();
    // Must precede the property test, whose message reads the name of the object's type.
    if (!value.isValid()) {
        throw Exception(String(u"The object is invalid."));
    }
    if (!value.hasProperty(m_path)) {
        throw Exception(String(u"The object of type ") << value.getType()->getName().view().quoted()
                                                       << u" does not have property "
                                                       << PropertyPath::toString(m_path).view().quoted() << u".");
    }
}

// Addresses the object itself by the empty path. Nothing is checked, so an accessor for an invalid
// object can be made this way.
GenericPropertyAccessor::GenericPropertyAccessor(GenericObject& object)
    : m_object(&object), m_path(), m_holder() {}

GenericPropertyAccessor::GenericPropertyAccessor(GenericObject& object, PropertyPath path,
                                                 SharedPtr<IUserHolder> holder)
    : GenericPropertyAccessor(&object, std::move(path), std::move(holder), false) {}

namespace {
// Runs while the arguments of the delegated constructor are evaluated, so an invalid object is
// already refused here, with the error of parsePropertyPath.
PropertyPath parseOrThrow(const GenericObject& object, StringView text) {
    Expected<PropertyPath, String> parsed = object.parsePropertyPath(text);
    if (!parsed) {
        Norix::Detail::throwUnexpected(parsed.error());
    }
    return std::move(parsed).value();
}

// locateObject returns the value object that contains the declaration and fills `path` with the
// way to it. The cast depends on GenericObject holding one ValueObject and nothing else; a further
// field or a virtual function there would break it.
GenericObject& objectOf(PropertyDeclarationBase& declaration, PropertyPath& path) {
    // A GenericObject is exactly its ValueObject.
    return *reinterpret_cast<GenericObject*>(&declaration.locateObject(path));
}
} // namespace

GenericPropertyAccessor::GenericPropertyAccessor(GenericObject& object, StringView pathText)
    : GenericPropertyAccessor(&object, parseOrThrow(object, pathText), nullptr, false) {}

GenericPropertyAccessor::GenericPropertyAccessor(PropertyDeclarationBase& declaration)
    : m_object(nullptr), m_path(), m_holder() {
    // Assigned in the body because the call writes into m_path, which has to be constructed by
    // then, whatever the order of the members.
    m_object = &objectOf(declaration, m_path);
}

// --- navigation --------------------------------------------------------------

Optional<GenericPropertyAccessor> GenericPropertyAccessor::getParent() const {
    // The object itself has no parent; pop below needs at least one property to remove.
    if (m_path.isEmpty()) {
        return NONE;
    }
    PropertyPath parent = m_path;
    parent.pop();
    // A prefix of a valid path is valid too, so the check is skipped. From a path of three
    // properties the parent keeps the first two.
    return GenericPropertyAccessor(m_object, std::move(parent), m_holder, true);
}

Optional<GenericPropertyAccessor> GenericPropertyAccessor::getChild(StringView text) const {
    const SharedPtr<TypeDefinition> type = getTypeDefinition();
    if (!type) {
        return NONE;
    }
    // The text is read relative to the type at this property, not to the whole object. A type
    // without such a property gives NONE rather than an error text.
    Expected<PropertyPath, String> relative = PropertyPath::fromString(*type, text);
    if (!relative) {
        return NONE;
    }
    PropertyPath path = m_path;
    // Appends the relative steps to this accessor's own path: two properties here and three in the
    // text give a path of five, counted from the object.
    for (int32_t i = 0; i < relative->size(); ++i) {
        path.add((*relative)[i]);
    }
    return GenericPropertyAccessor(m_object, std::move(path), m_holder, true);
}

void GenericPropertyAccessor::enumerate(Function<bool(GenericPropertyAccessor)>& callback,
                                        PropertyPath::Enumerate mode) const {
    const SharedPtr<TypeDefinition> type = getTypeDefinition();
    if (!type) {
        return;
    }
    // m_path goes in as the prefix, because the accessors built below need paths that start at the
    // object. `callback` is captured by reference, so it must stay alive until the enumeration
    // ends.
    PropertyPath::enumeratePaths(
        *type,
        Function<bool(const PropertyPath&)>([&](const PropertyPath& path) {
            // The callback's answer is passed on unchanged, so false stops the walk. The holder
            // goes along so that names and ids found below stay in line with this accessor's.
            return callback(GenericPropertyAccessor(m_object, path, m_holder, true));
        }),
        mode, m_path);
}

void GenericPropertyAccessor::enumerateChildren(Function<bool(GenericPropertyAccessor)> callback) const {
    enumerate(callback, PropertyPath::Enumerate::Children);
}

void GenericPropertyAccessor::enumerateLeaves(Function<bool(GenericPropertyAccessor)> callback) const {
    enumerate(callback, PropertyPath::Enumerate::Leaves);
}

// --- description -------------------------------------------------------------

Optional<StringView> GenericPropertyAccessor::getPropertyName() const {
    if (m_path.isEmpty()) {
        return NONE;
    }
    // The view points into the property definition and is valid no longer than that definition.
    return m_path[m_path.size() - 1]->getName().view();
}

String GenericPropertyAccessor::getPropertyPathName() const { return PropertyPath::toString(m_path); }

String GenericPropertyAccessor::getFullName() const {
    String name;
    // The holder's name for the object wins over the type name. With neither a holder nor a type,
    // the name stays empty.
    if (m_holder) {
        name = m_holder->getObjectName(*m_object);
    } else if (const SharedPtr<TypeDefinition>& type = m_object->getValueObject().getType()) {
        name = type->getName();
    }
    // For a type named Lamp and the path text Size this gives Lamp:Size; for the object itself
    // there is no colon.
    if (!m_path.isEmpty()) {
        name << u":" << PropertyPath::toString(m_path);
    }
    return name;
}

// The object's part comes first, then one number per property on the path. Without a holder, a
// path of two properties gives three numbers.
Stack<uint64_t> GenericPropertyAccessor::getUniqueId() const {
    Stack<uint64_t> id;
    if (m_holder) {
        id = m_holder->getObjectUniqueId(*m_object);
    } else {
        // Addresses serve as identity, so the id has meaning just within this process and while
        // the object and its definitions exist. It must not be stored.
        id.add(uint64_t(reinterpret_cast<uintptr_t>(m_object)));
    }
    for (int32_t i = 0; i < m_path.size(); ++i) {
        id.add(uint64_t(reinterpret_cast<uintptr_t>(m_path[i])));
    }
    return id;
}

SharedPtr<TypeDefinition> GenericPropertyAccessor::getTypeDefinition() const {
    return m_object->getTypeDefinition(m_path);
}

const UserData& GenericPropertyAccessor::getUserData() const { return m_object->getUserData(m_path); }

StringView GenericPropertyAccessor::getTypeName() const {
    const SharedPtr<TypeDefinition> type = getTypeDefinition();
    // The name lives as long as the definition, which the object's type keeps.
    return type ? type->getName().view() : StringView();
}

SharedPtr<ObjectDefinition> GenericPropertyAccessor::getRequiredObjectType() const {
    SharedPtr<TypeDefinition> type = getTypeDefinition();
    // dynamic_cast of a null pointer gives null, so a missing type needs no test of its own. The
    // class test also justifies the static cast below.
    if (dynamic_cast<const ObjectDefinition*>(type.get()) == nullptr) {
        return nullptr;
    }
    return staticPointerCast<ObjectDefinition>(std::move(type));
}

SharedPtr<TypeDefinition> GenericPropertyAccessor::getListElementType() const {
    // Goes by the class of the definition, whereas isList goes by the underlying value kind, so
    // the two tests need not agree for a given type.
    const auto* list = dynamic_cast<const ListTypeDefinition*>(peekType(*this));
    return list != nullptr ? list->getElementType() : nullptr;
}

Optional<ArrayView<const GenericEnumItem>> GenericPropertyAccessor::getEnumItems() const {
    const SharedPtr<TypeDefinition> type = getTypeDefinition();
    const auto* enumeration = dynamic_cast<const EnumTypeDefinition*>(type.get());
    if (enumeration == nullptr) {
        return NONE;
    }
    // The items are a view into the definition. The local reference ends with this function, so
    // the view relies on the object keeping its type.
    return enumeration->getItems();
}

Optional<EntityClassInfo> GenericPropertyAccessor::getRequiredEntityClass() const {
    const SharedPtr<TypeDefinition> type = getTypeDefinition();
    if (!type) {
        return NONE;
    }
    // A plain reference type names its entity class itself; other types are asked through the
    // trait, which looks inside them.
    if (const auto* reference = dynamic_cast<const EntityReferenceTypeDefinition*>(type.get())) {
        return reference->getEntityClass();
    }
    return OpaqueEntityReferenceTrait::get(*type);
}

// --- type tests --------------------------------------------------------------

bool GenericPropertyAccessor::isNumeric() const {
    // withNumericType reports whether it found a matching numeric type, so an empty callback turns
    // it into a plain test.
    return withNumericType(peekType(*this), [](auto) {});
}

bool GenericPropertyAccessor::isEnum() const {
    return dynamic_cast<const EnumTypeDefinition*>(getTypeDefinition().get()) != nullptr;
}

bool GenericPropertyAccessor::isList() const {
    const TypeDefinition* type = peekType(*this);
    return type != nullptr && type->getUnderlyingValueKind() == UnderlyingValueKind::List;
}

bool GenericPropertyAccessor::isObject() const {
    const SharedPtr<TypeDefinition> type = getTypeDefinition();
    if (!type) {
        return false;
    }
    const UnderlyingValueKind kind = type->getUnderlyingValueKind();
    // Accepts both kinds of object value, since either can be read and written as a GenericObject
    // by the two functions for object values.
    return kind == UnderlyingValueKind::ValueObject || kind == UnderlyingValueKind::ObjectDeclaration;
}

bool GenericPropertyAccessor::isDirectEntityReference() const {
    return dynamic_cast<const EntityReferenceTypeDefinition*>(getTypeDefinition().get()) != nullptr;
}

bool GenericPropertyAccessor::isOpaqueEntityReference() const {
    const SharedPtr<TypeDefinition> type = getTypeDefinition();
    if (!type) {
        return false;
    }
    // A direct reference also counts as opaque. It is answered before the trait, in the same order
    // as in getRequiredEntityClass.
    if (dynamic_cast<const EntityReferenceTypeDefinition*>(type.get()) != nullptr) {
        return true;
    }
    return OpaqueEntityReferenceTrait::get(*type).hasValue();
}

// --- values ------------------------------------------------------------------

Expected<double, String> GenericPropertyAccessor::getNumericValue() const {
    double result = 0.0;
    const bool numeric = withNumericType(peekType(*this), [&]<class T>(T) {
        // T is the property's own numeric type, so the value is read exactly and converted
        // afterwards. A double holds whole numbers exactly up to 2^53; beyond that, an integer
        // such as 9007199254740993 would read as 9007199254740992.
        result = double(m_object->getValue<T>(m_path));
    });
    if (!numeric) {
        return failure(kNotNumeric);
    }
    return result;
}

GenericPropertyAccessor::Done GenericPropertyAccessor::setNumericValue(double value) {
    // Tested before the type, so NaN gives this error even on a property that is not numeric.
    if (std::isnan(value)) {
        return failure(u"The value is not a number.");
    }
    // Carries a failed conversion out of the callback. The return inside the callback leaves just
    // the callback, and withNumericType still reports a numeric type, so `numeric` alone cannot
    // tell success from failure.
    Optional<String> error;
    const bool numeric = withNumericType(peekType(*this), [&]<class T>(T) {
        Expected<T, String> converted = convertNumber<T>(value);
        if (!converted) {
            error = std::move(converted.error());
            return;
        }
        // Reached just for a value that T can take, so a refused number leaves the property
        // unchanged.
        m_object->setValue<T>(*converted, m_path);
    });
    if (!numeric) {
        return failure(kNotNumeric);
    }
    if (error) {
        return Unexpected(std::move(*error));
    }
    return true;
}

String GenericPropertyAccessor::getTextValue() const {
    // Strings and paths as they are, the counterpart of setTextValue.
    const TypeDefinition* type = peekType(*this);
    // Strings and paths bypass the serializer, so they are returned as they are instead of in the
    // serializer's notation.
    if (isNative<String>(type)) {
        return m_object->getValue<String>(m_path);
    }
    if (isNative<Io::Path>(type)) {
        return m_object->getValue<Io::Path>(m_path).genericStr();
    }
    // Other types are written in the simple text form without variable names, their parts
    // separated by a space.
    SimpleTextSerializer serializer(u" ", SimpleTextSerializer::VariableNames::Omit);
    m_object->getValueObject().serializeValue(serializer, m_path);
    return serializer.getResult();
}

GenericPropertyAccessor::Done GenericPropertyAccessor::setTextValue(String text) {
    const TypeDefinition* type = peekType(*this);
    if (isNative<String>(type)) {
        // `text` is this function's own copy, so its content may be moved into the property.
        m_object->setValueMoved(text, m_path);
        return true;
    }
    if (isNative<Io::Path>(type)) {
        Io::Path path(std::move(text));
        m_object->setValueMoved(path, m_path);
        return true;
    }
    SimpleTextDeserializer deserializer(text);
    m_object->getValueObject().deserializeValue(deserializer, m_path);
    // Leftover input means that the text held more than one value of this type. The read has
    // already run at this point, so this failure does not promise that the property kept its
    // earlier value.
    if (deserializer.hasMoreData()) {
        return failure(u"Incompletely set value.");
    }
    return true;
}

Expected<int64_t, String> GenericPropertyAccessor::getEnumValueIndex() const {
    const Optional<ArrayView<const GenericEnumItem>> items = getEnumItems();
    if (!items) {
        return failure(kNotEnum);
    }
    // Compares by text: an enumeration's text form is expected to be the name of its item.
    const String text = getTextValue();
    for (int64_t i = 0; i < int64_t(items->size()); ++i) {
        if ((*items)[i].name == text.view()) {
            // The index is the position in the item list, not the number behind the enumeration
            // value. With items A, B and C, a property set to B gives 1; with repeated names the
            // first one wins.
            return i;
        }
    }
    // Reached when the text matches none of the item names; the text is quoted in the error.
    return Unexpected(String(u"Invalid value ") << text.view().quoted() << u".");
}

GenericPropertyAccessor::Done GenericPropertyAccessor::setEnumValueIndex(int64_t index) {
    const Optional<ArrayView<const GenericEnumItem>> items = getEnumItems();
    if (!items) {
        return failure(kNotEnum);
    }
    // Three items allow the indices 0 to 2, so -1 and 3 are refused, and an empty list refuses
    // every index. The size is cast to a signed type so that the comparison with `index` stays
    // signed.
    if (index < 0 || index >= int64_t(items->size())) {
        return Unexpected(String(u"Invalid value index ") << std::to_string(index).c_str() << u".");
    }
    // Writes the item by its name, the reverse of the lookup in getEnumValueIndex, so an index set
    // here reads back the same as long as item names are distinct.
    return setTextValue(String((*items)[index].name));
}

Expected<GenericList, String> GenericPropertyAccessor::getListValue() const {
    // Tested first so that a property of another kind gives an error text instead of reaching the
    // typed read.
    if (!isList()) {
        return failure(kNotList);
    }
    return m_object->getValue<GenericList>(m_path);
}

GenericPropertyAccessor::Done GenericPropertyAccessor::setListValue(GenericList list) {
    // The value object refuses a list onto a property of another type, and
    // onto a list type of other elements, by an exception.
    m_object->setValueMoved(list, m_path);
    return true;
}

Expected<GenericObject, String> GenericPropertyAccessor::getObjectValue() const {
    if (!isObject()) {
        return failure(kNotObject);
    }
    return m_object->getValue<GenericObject>(m_path);
}

GenericPropertyAccessor::Done GenericPropertyAccessor::setObjectValue(GenericObject object) {
    if (!isObject()) {
        return failure(kNotObject);
    }
    // Moves from the parameter, which belongs to this call; a caller who passed a copy keeps the
    // original. The kind test above does not compare object types, so that is left to the value
    // object.
    m_object->setValueMoved(object, m_path);
    return true;
}

// --- opaque entity reference trait ---------------------------------------------

void OpaqueEntityReferenceTrait::Inspector::inspectEntityReference(const EntityReferenceTypeInfo& info) {
    // Adds up the weights of the references met during the walk and remembers the class of the
    // latest one. The class is meaningful just when the total ends at 1.
    m_total += m_weight;
    m_class = info.entityClass;
}

Optional<EntityClassInfo> OpaqueEntityReferenceTrait::Inspector::getResult() const {
    // At weight 1 each, no reference gives 0 and two give 2, and both answer NONE. One reference
    // with a greater weight is refused as well, so a class is returned just for a single reference
    // of weight 1.
    if (m_total != 1) {
        return NONE;
    }
    return m_class;
}

Optional<EntityClassInfo> OpaqueEntityReferenceTrait::get(const TypeDefinition& type) {
    // The result depends on the type alone, so it is kept with the definition. The cached type is
    // the Optional itself, which lets NONE be remembered like any other answer.
    return type.getCachedEntry<Optional<EntityClassInfo>>(String(kTraitEntry), [&] {
        Inspector inspector;
        // The walk reports each reference it meets to inspectEntityReference, so getResult has to
        // wait until it is over. A fresh inspector per walk starts the total anew.
        inspector.inspectType(type);
        return inspector.getResult();
    });
}

} // namespace Norix
