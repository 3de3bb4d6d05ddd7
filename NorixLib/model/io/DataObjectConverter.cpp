/*
 * Converts a data object from one type definition to another and judges whether the outcome is
 * acceptable. handleConversion is the hub: it maps source properties onto target properties, lets
 * a handler registered with the target type take over, then asks m_decision. Single values go
 * through handleValueConversion, which recurses into lists and nested objects and falls back on
 * writing the value as XML and reading it back as the target type. Nested objects return through
 * convertDataObject, so the same decision applies to them. The target is changed before the
 * verdict is known, which is why convertDataObject and applyDataObject pass in a fresh or copied
 * one.
 */
#include "NorixLib/model/io/DataObjectConverter.h"

#include <map>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/controllers/PropertyControllerSerialization.h"
#include "NorixLib/model/dataObjects/types/Alias.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"

namespace Norix {

using DataObjects::PropertyPath;
using DataObjects::TypeDefinition;
using DataObjects::TypeKind;
using DataObjects::ValueObject;

namespace {

// What a value written to text refers to, kept as the objects themselves:
// entities by their index in the order met, type definitions by name.
class ValueConversionContext final
    : public DecoratorWrapperContext<IEntityReferenceSaver, IEntityReferenceLoader, DataObjects::ITypeDefinitionSaver,
                                     DataObjects::ITypeDefinitionLoader>,
      public IEntityReferenceSaver,
      public IEntityReferenceLoader,
      public DataObjects::ITypeDefinitionSaver,
      public DataObjects::ITypeDefinitionLoader {
public:
    // The object registers itself as all four savers and loaders, so what the writing half stores
    // is at hand for the reading half. One instance must therefore serve both halves of a round
    // trip.
    ValueConversionContext() : DecoratorWrapperContext(this, this, this, this) {}

    // Writes only a position in m_entities. The index is the size before the push, so the first
    // reference writes 0 and the second 1. A null entity is pushed as an empty holder and uses up
    // an index too, which keeps null distinct from an invalid index when reading.
    void serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                                  const EntityReferenceTypeInfo&) const override {
        int32_t index = m_entities.size();
        SerializationVisitor(serializer).namedValue("entity_reference", index);
        // The holder kept here is non-const because the loader must hand out a non-const one.
        m_entities.push(entity ? const_cast<Entity&>(*entity).getHolder() : EntityHolder<Entity>());
    }
    // Rejects an index outside the stored range and an entity whose class does not fit the
    // property being read. A stored null passes without the class check, since it has no class to
    // test. The exceptions end in convertThroughText, which turns them into a failed conversion.
    EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer,
                                                    const EntityReferenceTypeInfo& info) const override {
        int32_t index = 0;
        SerializationVisitor(deserializer).namedValue("entity_reference", index);
        if (index < 0 || index >= m_entities.size()) throw Exception(u"Invalid entity reference index.");
        EntityHolder<Entity> entity = m_entities[index];
        if (entity && !info.entityClass.isBaseClassOf(entity.get())) {
            throw Exception(u"Unexpected entity reference class.");
        }
        return entity;
    }
    // A null type is written as an empty name, which deserializeTypeDefinition reads back as null;
    // it needs no entry in m_types.
    void serializeTypeDefinition(ISerializer& serializer, const SharedPtr<TypeDefinition>& type) const override {
        const String name = type ? type->getName() : String();
        if (type) m_types.emplace(name.toStdString(), type);
        serializeObjectType(serializer, name.view(), "type_definition");
    }
    // Only types met while writing can be found. The name is looked up in m_types and not in any
    // wider registry, so the very same definition object comes back.
    SharedPtr<TypeDefinition> deserializeTypeDefinition(IDeserializer& deserializer) override {
        const String name = deserializeObjectType(deserializer, "type_definition");
        if (name.isEmpty()) return nullptr;
        const auto found = m_types.find(name.toStdString());
        if (found == m_types.end()) throw Exception(u"bad_optional_access");
        return found->second;
    }

private:
    // Mutable because the saver methods are const yet have to record what they write.
    mutable Stack<EntityHolder<Entity>> m_entities;
    mutable std::map<std::string, SharedPtr<TypeDefinition>> m_types; // the first type under a name stays
};

// Gives the type declared for the property, or the type of the whole value for the empty path.
// Null means that there is no such property or that the value has no type. The pointer is not
// owned, so it is good only while the object keeps its type.
const TypeDefinition* typeAt(const GenericObject& object, const PropertyPath& path) {
    if (path.isEmpty()) return object.getValueObject().getType().get();
    const Optional<const DataObjects::PropertyDefinition&> property = object.getPropertyDefinition(path);
    return property.hasValue() ? property->getType().get() : nullptr;
}

// Same lookup as typeAt, but shares ownership, for types that new values are constructed from.
SharedPtr<TypeDefinition> sharedTypeAt(const GenericObject& object, const PropertyPath& path) {
    if (path.isEmpty()) return object.getValueObject().getType();
    const Optional<const DataObjects::PropertyDefinition&> property = object.getPropertyDefinition(path);
    return property.hasValue() ? property->getType() : nullptr;
}

// Null for a type that is not a list, so callers use the result both as the test for a list and as
// its element type.
SharedPtr<TypeDefinition> listElementType(const TypeDefinition& type) {
    const auto* list = dynamic_cast<const DataObjects::ListTypeDefinition*>(&type);
    return list != nullptr ? list->getElementType() : nullptr;
}

// The kind is checked first, which is what makes the static_cast valid.
const DataObjects::ObjectDefinition* asObject(const TypeDefinition& type) {
    return type.getKind() == TypeKind::Object ? static_cast<const DataObjects::ObjectDefinition*>(&type) : nullptr;
}

/// An object value of either kind (a value object or an object declaration).
bool holdsObject(const TypeDefinition& type) {
    const DataObjects::UnderlyingValueKind kind = type.getUnderlyingValueKind();
    return kind == DataObjects::UnderlyingValueKind::ValueObject || kind == DataObjects::UnderlyingValueKind::ObjectDeclaration;
}

/// The property read as it stands, or set as given; the empty path is the whole value.
ValueObject readAt(const GenericObject& object, const PropertyPath& path) {
    return path.isEmpty() ? object.getValueObject() : object.getValueObject().getProperty(path);
}
void writeAt(GenericObject& object, const PropertyPath& path, const ValueObject& value) {
    if (path.isEmpty()) {
        // Disallowing slicing applies to replacing a whole value; a refusal surfaces as an
        // exception, which convertThroughSerialization catches and reports as false.
        object.getValueObject().assignObject(value, ValueObject::Slicing::Disallow);
    } else {
        object.getValueObject().setProperty(value, path);
    }
}

} // namespace

namespace Detail {

// Writes the value as XML and reads it back as the given type, so any two types with compatible
// text forms convert. Returns nothing when either half throws an Exception; other kinds of
// exception pass through.
Optional<ValueObject> convertThroughText(const ValueObject& value, const SharedPtr<TypeDefinition>& type) {
    try {
        const auto context = makeSharedPtr<ValueConversionContext>();
        // Decided once from the source and used for both halves, because the object form with
        // controllers and the plain value form must be read the way they were written.
        const bool controlled = value.isControlled();
        Io::ArrayOutputStream bytes;
        {
            XmlSerializer serializer(bytes, String(u"root"));
            serializer.contexts().addContext(SharedPtr<ISerializationContext>(context));
            if (controlled) {
                value.serializeObject(serializer, PropertyControllerSaver());
            } else {
                value.serializeValue(serializer);
            }
            // Finalizing ends the document before the block closes; the bytes are read only after
            // the serializer is gone.
            serializer.finalize();
        }
        ValueObject read(type);
        const ArrayView<const std::byte> written = bytes.data();
        // The stream is given a view of the buffer inside bytes, so bytes has to stay alive and
        // unchanged until reading is finished.
        Io::MemoryInputStream in(written.data(), int64_t(written.size()));
        XmlDeserializer deserializer(in);
        deserializer.contexts().addContext(SharedPtr<ISerializationContext>(context));
        if (controlled) {
            read.deserializeObject(deserializer, PropertyControllerLoader());
        } else {
            read.deserializeValue(deserializer);
        }
        deserializer.finalize();
        return read;
    } catch (const Exception&) {
        return NONE;
    }
}

} // namespace Detail

// Each policy flag excuses one kind of gap, but no flag excuses an error from a handler. With
// AcceptLostSourceValues alone, two lost source values pass, while one unfilled target value still
// refuses the conversion.
DataObjectConverter::DataObjectConverter(Flags<Policy> policy)
    : DecoratorWrapperContext(this), m_decision([policy](const Context& context) {
          return (policy.has(Policy::AcceptLostSourceValues) || context.lostSourceValues.isEmpty()) &&
                 (policy.has(Policy::AcceptUnfilledTargetValues) || context.unfilledTargetValues.isEmpty()) &&
                 !context.error.hasValue();
      }) {}

DataObjectConverter::DataObjectConverter(Decision decision)
    : DecoratorWrapperContext(this), m_decision(std::move(decision)) {}

// Climbs the parent chains of both types, one parent per call, until a name or alias matches or
// the parents run out. Two types X and Y with a common parent P are related: X against Y fails,
// then P against Y, then P against P matches. Aliases are read from b only, so the order of the
// arguments matters: the source type goes first and the target type second.
bool DataObjectConverter::areTypesRelated(const TypeDefinition& a, const TypeDefinition& b) {
    if (a.getName() == b.getName()) return true;
    if (const FlatSet<String>* aliases = Alias::getAliases(b.getUserData()); aliases && aliases->contains(a.getName())) {
        return true;
    }
    if (const auto* object = asObject(a); object && object->getLayout().getParentObject()) {
        if (areTypesRelated(*object->getLayout().getParentObject(), b)) return true;
    }
    if (const auto* object = asObject(b); object && object->getLayout().getParentObject()) {
        if (areTypesRelated(a, *object->getLayout().getParentObject())) return true;
    }
    return false;
}

// Fills the target and returns success or a message: the handler's error if there is one,
// otherwise a general text. On failure the target may hold a partly converted value, so callers
// should discard it.
Expected<std::monostate, String> DataObjectConverter::handleConversion(const GenericObject& source,
                                                                       GenericObject& target) const {
    Context context;
    context.source = &source;
    context.target = &target;
    const SharedPtr<TypeDefinition>& targetType = target.getValueObject().getType();
    const SharedPtr<TypeDefinition>& sourceType = source.getValueObject().getType();
    // An untyped target or an identical type needs no mapping. The issue lists stay empty, so a
    // policy-based decision accepts this case.
    if (!targetType || targetType.get() == sourceType.get()) {
        target.getValueObject().assignObject(source.getValueObject(), ValueObject::Slicing::Disallow);
    } else if (!sourceType) {
        // With no source type there is nothing to map, so each leaf property of the target counts
        // as unfilled.
        context.kind = ConversionKind::UnrelatedTypes;
        target.enumerateLeafProperties([&](const PropertyPath& path) {
            context.unfilledTargetValues.push({path, IssueReason::NoCounterpart});
            return true;
        });
    } else {
        // The property mapping runs before any handler, so a handler starts from a target that is
        // already filled where properties correspond.
        handleImplicitConversion(context);
        const bool related = areTypesRelated(*sourceType, *targetType);
        context.kind = related ? ConversionKind::RelatedTypes : ConversionKind::UnrelatedTypes;
        handleCustomConversion(context, related);
    }
    // An empty decision refuses every conversion.
    if (m_decision && m_decision(context)) return std::monostate();
    return Unexpected(context.error.hasValue() ? *context.error : String(u"Object conversion has failed."));
}

// Needs a type on both sides, which handleConversion has checked. The mapping calls back with both
// paths for a pair, or with null for the side that has no counterpart.
void DataObjectConverter::handleImplicitConversion(Context& context) const {
    const GenericObject& source = *context.source;
    GenericObject& target = *context.target;
    enumerateValueMappings(*source.getValueObject().getType(), *target.getValueObject().getType(),
                           [&](const PropertyPath* from, const PropertyPath* to) {
                               if (from != nullptr && to != nullptr) {
                                   // A failed attempt may already have written part of the value,
                                   // so the state from before this pair is put back. Pairs
                                   // converted earlier are kept.
                                   const ValueObject::Snapshot before = target.getValueObject().takeSnapshot();
                                   if (!handleValueConversion(source, *from, target, *to)) {
                                       context.lostSourceValues.push({*from, IssueReason::NotConverted});
                                       context.unfilledTargetValues.push({*to, IssueReason::NotConverted});
                                       target.getValueObject().restoreSnapshot(before);
                                   }
                               } else if (from != nullptr) {
                                   context.lostSourceValues.push({*from, IssueReason::NoCounterpart});
                               } else if (to != nullptr) {
                                   context.unfilledTargetValues.push({*to, IssueReason::NoCounterpart});
                               }
                           });
}

// An upgrade handler is considered only for related types and wins over a conversion handler,
// which serves as the fallback for related types and the only choice for unrelated ones. Both are
// looked up in the target type's user data.
void DataObjectConverter::handleCustomConversion(Context& context, bool related) const {
    const DataObjects::UserData& data = context.target->getValueObject().getType()->getUserData();
    const Detail::ConversionHandlerBase* handler = nullptr;
    if (related) {
        if (const UpgradeHandler* upgrade = data.getEntry<UpgradeHandler>(UpgradeHandler::kUserDataKey)) {
            handler = upgrade;
            context.kind = ConversionKind::UpgradeHandlerRan;
        }
    }
    if (handler == nullptr) {
        if (const ConversionHandler* conversion = data.getEntry<ConversionHandler>(ConversionHandler::kUserDataKey)) {
            handler = conversion;
            context.kind = ConversionKind::ConversionHandlerRan;
        }
    }
    if (handler == nullptr) return;
    Expected<std::monostate, String> result = handler->convert(*context.source, *context.target, *this);
    if (result) {
        // A handler that succeeds answers for the whole object, so the gaps left by the property
        // mapping no longer count against it. If it fails they remain, next to the error.
        context.lostSourceValues = {};
        context.unfilledTargetValues = {};
    } else {
        context.error = std::move(result).error();
    }
}

// Tries the most direct route first: plain copy for the same type, then list forms, then nested
// objects, and the text form last. Empty paths stand for whole values, which lets the method call
// itself on single elements. False may leave the target partly written; handleImplicitConversion
// restores it.
bool DataObjectConverter::handleValueConversion(const GenericObject& source, const PropertyPath& sourcePath,
                                                GenericObject& target, const PropertyPath& targetPath) const {
    const TypeDefinition* from = typeAt(source, sourcePath);
    const SharedPtr<TypeDefinition> to = sharedTypeAt(target, targetPath);
    if (from == nullptr || !to) return false;
    // Compares definition objects, not names: two definitions with the same name still take the
    // longer route.
    if (from == to.get()) {
        writeAt(target, targetPath, readAt(source, sourcePath));
        return true;
    }
    const SharedPtr<TypeDefinition> fromElement = listElementType(*from);
    const SharedPtr<TypeDefinition> toElement = listElementType(*to);
    TypeDefinition* const nativeObject = DataObjects::TypeDatabase::nativeTypeDefinitionOf<GenericObject>();
    if (fromElement && toElement) {
        // Element by element into a new list; one element that does not
        // convert sends the whole list through its text form.
        const GenericList list = source.getValue<GenericList>(sourcePath);
        const DataObjects::ListObject& elements = list.getListObject();
        DataObjects::ListObject converted(toElement, true);
        // Sized up front so that element i of the source lands in slot i; the order and count of
        // elements are kept.
        converted.resize(elements.getCount());
        GenericObject scratch = GenericObject::construct(toElement);
        for (int64_t i = 0; i < elements.getCount(); ++i) {
            GenericObject element;
            fromElement->storeValue(elements.getElement(i), {nativeObject, &element});
            if (!handleValueConversion(element, {}, scratch, {})) {
                // The new list is still local at this point, so the target has not been touched
                // when the text form takes over.
                return convertThroughSerialization(source, sourcePath, target, targetPath);
            }
            toElement->loadValue(converted.getElement(i), {nativeObject, &scratch});
        }
        GenericList result(std::move(converted));
        target.setValueMoved<GenericList>(result, targetPath);
        return true;
    }
    if (toElement) {
        // A single value becomes a list of one element.
        try {
            GenericObject element = GenericObject::construct(toElement);
            if (handleValueConversion(source, sourcePath, element, {})) {
                DataObjects::ListObject one(toElement, true);
                one.resize(1);
                toElement->loadValue(one.getElement(0), {nativeObject, &element});
                GenericList result(std::move(one));
                target.setValueMoved<GenericList>(result, targetPath);
                return true;
            }
        } catch (const Exception&) {
        }
        return convertThroughSerialization(source, sourcePath, target, targetPath);
    }
    if (fromElement) {
        // A list of one element becomes that element.
        const GenericList list = source.getValue<GenericList>(sourcePath);
        const DataObjects::ListObject& elements = list.getListObject();
        // Only a count of exactly one has a single obvious value. Lists of zero, two or more
        // elements go to the text form.
        if (elements.getCount() == 1) {
            GenericObject element;
            fromElement->storeValue(elements.getElement(0), {nativeObject, &element});
            if (handleValueConversion(element, {}, target, targetPath)) return true;
        }
        return convertThroughSerialization(source, sourcePath, target, targetPath);
    }
    if (holdsObject(*from) && holdsObject(*to)) {
        // Reading an object evaluates its controllers: a controlled object
        // goes through its text form, which keeps them.
        if (readAt(source, sourcePath).isControlled()) {
            return convertThroughSerialization(source, sourcePath, target, targetPath);
        }
        GenericObject sourceObject;
        GenericObject into;
        try {
            sourceObject = source.getValue<GenericObject>(sourcePath);
            into = target.getValue<GenericObject>(targetPath);
        } catch (const Exception&) {
            // A target that cannot be read as an object value (an animated
            // one without a time) takes the value through its text form.
            return convertThroughSerialization(source, sourcePath, target, targetPath);
        }
        const SharedPtr<TypeDefinition> intoType = into.getValueObject().getType();
        // A null object cannot supply a typed target, so this reports failure without trying the
        // text form.
        if (!sourceObject.getValueObject().getType() && intoType) return false;
        // The nested object is judged by m_decision as well. If it is refused, for instance over a
        // lost value under a strict policy, control falls through to the text form below.
        Expected<GenericObject, String> converted = convertDataObject(sourceObject, intoType);
        if (converted) {
            try {
                into.getValueObject().assignObject(converted->getValueObject(), ValueObject::Slicing::Disallow);
                target.setValueMoved(into, targetPath);
                return true;
            } catch (const Exception&) {
            }
        }
    }
    return convertThroughSerialization(source, sourcePath, target, targetPath);
}

// The target is written only once the text has been read completely as the target's type. False
// means that reading back or the final write failed.
bool DataObjectConverter::convertThroughSerialization(const GenericObject& source, const PropertyPath& sourcePath,
                                                      GenericObject& target, const PropertyPath& targetPath) const {
    const Optional<ValueObject> text =
        Detail::convertThroughText(readAt(source, sourcePath), sharedTypeAt(target, targetPath));
    if (!text.hasValue()) return false;
    try {
        writeAt(target, targetPath, *text);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// A null type gives an untyped target, which handleConversion fills with the source value as it
// is.
Expected<GenericObject, String> DataObjectConverter::convertDataObject(const GenericObject& source,
                                                                       const SharedPtr<TypeDefinition>& type) const {
    GenericObject target = type ? GenericObject::construct(type) : GenericObject();
    Expected<std::monostate, String> result = handleConversion(source, target);
    if (!result) return Unexpected(std::move(result).error());
    return target;
}

// Converts into a copy that starts with the target's present values, so properties without a
// counterpart in the source keep them. The target is assigned only after the decision accepts.
Expected<std::monostate, String> DataObjectConverter::applyDataObject(const GenericObject& source,
                                                                      GenericObject& target) const {
    GenericObject copy(target);
    Expected<std::monostate, String> result = handleConversion(source, copy);
    if (result) target.getValueObject().assignObject(copy.getValueObject(), ValueObject::Slicing::Disallow);
    return result;
}

// Returns an empty value on failure and drops the message; use convertDataObject where the reason
// is needed.
ValueObject DataObjectConverter::convertObject(const ValueObject& source, const SharedPtr<TypeDefinition>& type) const {
    Expected<GenericObject, String> converted = convertDataObject(GenericObject(source), type);
    return converted ? converted->getValueObject() : ValueObject();
}

} // namespace Norix
