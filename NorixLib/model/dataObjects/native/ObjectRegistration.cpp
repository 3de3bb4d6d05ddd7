/*
 * Turns one throw-away construction of a declared structure into a registered object type.
 * registerObject installs a handler, constructs the prototype and destroys it; during construction
 * the handler receives the declared parts and uses two depth counters to tell the structure's own
 * properties from inherited and nested ones. completeRegistration then compares the result with
 * what the database already holds, or builds a layout and registers it. A separate process-wide
 * map holds the options handlers, which affect a type only if they are set before it is
 * registered.
 */
#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"

#include <unordered_map>
#include <utility>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/model/dataObjects/native/PropertyDeclarationBase.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"

namespace Norix::DataObjects {

DeclarationRegistrationHandler::DeclarationRegistrationHandler(void* prototype, uint64_t prototypeSize) noexcept
    : m_prototype(prototype), m_prototypeSize(prototypeSize) {}

// Records an object part only outside properties, so the type of an object-valued property never
// enters m_objects. The stack keeps the order of announcement, and completeRegistration relies on
// it: index 0 is the structure itself, index 1 its direct base.
void DeclarationRegistrationHandler::preConstructObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache) {
    if (m_propertyDepth == 0) {
        m_objects.add(ObjectEntry{type, &cache});
    }
    // Counts parts still under construction. With a structure and its base both announced the
    // depth is 2; after one postConstructObject it is 1 and properties are still skipped as
    // inherited; at 0 the structure's own properties are collected.
    ++m_objectDepth;
}

void DeclarationRegistrationHandler::preConstructProperty(TypeIndex type, TypeRegistrationFunction registerType,
                                                          const PropertyDeclarationArgs* args) {
    if (m_objectDepth == 0 && m_propertyDepth == 0) {
        SharedPtr<TypeDefinition> definition = TypeDatabase::lookupNativeTypeDefinition(type);
        // An unknown type gets one attempt to register itself. The lookup is repeated because
        // registerType only reports success; if it still finds nothing, the exception below ends
        // the prototype's construction.
        if (!definition && registerType != nullptr && registerType()) {
            definition = TypeDatabase::lookupNativeTypeDefinition(type);
        }
        if (!definition) {
            throw UnknownTypeException(String(u"Unknown type ") + type.getName().view().quoted() + u" of property " +
                                       String::fromUtf8(args->name, 0).view().quoted() + u".");
        }
        // The definition is stored before its options run, so args->setup edits the stored one,
        // and handleProperty can later find it as the last entry.
        SharedPtr<PropertyDefinition>& property =
            m_properties.add(makeSharedPtr<PropertyDefinition>(String::fromUtf8(args->name, 0), std::move(definition)));
        if (args->setup != nullptr) {
            args->setup(*args, *property);
        }
    }
    ++m_propertyDepth;
}

void DeclarationRegistrationHandler::handleProperty(PropertyDeclarationBase* property) {
    // A direct property arrives here with property depth 1, since preConstructProperty has already
    // counted it. Deeper or inherited ones have no entry in m_properties; without this check they
    // would overwrite the offset of the last collected property.
    if (m_objectDepth != 0 || m_propertyDepth != 1) {
        return;
    }
    int64_t offset = PropertyDefinition::kNoDeclarationOffset;
    if (m_prototype != nullptr && property != nullptr) {
        // The distance in bytes from the structure's start: a property 48 bytes into the prototype
        // records 48. PropertyDeclarationBase::locateObject subtracts the same number to get from
        // a property back to its owner.
        offset = reinterpret_cast<const unsigned char*>(property) - static_cast<const unsigned char*>(m_prototype);
    }
    m_properties.back()->setupDeclarationOffset(offset);
}

namespace {

// The registered definition of the entry's structure, which its cache then
// holds. The database decides, not the cache: a cache can still hold the
// definition of an earlier database (a structure kept alive across a
// shut-down), whose property types are not the registered ones any more.
SharedPtr<ObjectDefinition> lookupRegistered(const DeclarationRegistrationHandler::ObjectEntry& entry) {
    SharedPtr<ObjectDefinition> definition = TypeDatabase::lookupNativeObjectDefinition(entry.type);
    if (definition) {
        Detail::writeDefinitionCache(*entry.cache, definition);
    }
    return definition;
}

// Compares position by position, so the same properties declared in another order count as a
// different layout. Names, types and offsets decide; options such as defaults are not compared.
bool hasSameLayout(const ObjectDefinition& registered, const SharedPtr<ObjectDefinition>& parent,
                   const Stack<SharedPtr<PropertyDefinition>>& properties) {
    const ObjectLayout& layout = registered.getLayout();
    if (layout.getParentObject() != parent) {
        return false;
    }
    const auto local = layout.getLocalProperties();
    if (local.size() != properties.size()) {
        return false;
    }
    for (int32_t i = 0; i < properties.size(); ++i) {
        const PropertyDefinition& mine = *local[i];
        const PropertyDefinition& theirs = *properties[i];
        if (!(mine.getName() == theirs.getName()) || mine.getType() != theirs.getType() ||
            mine.getDeclarationOffset() != theirs.getDeclarationOffset()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Works only on what the handler collected, so it can run after the prototype is destroyed. It
// returns false before changing anything in the database when no object part was seen or the base
// is not registered.
bool DeclarationRegistrationHandler::completeRegistration(const ObjectDefinition::DeclarationDescriptor& descriptor) {
    if (m_objects.isEmpty()) {
        return false; // the structure declared no object part
    }
    const ObjectEntry& own = m_objects[0];
    String name = Detail::getTypeNameFromTypeIndex(own.type, Detail::TypeNameFormat::Canonical);
    int32_t version = 1;

    SharedPtr<ObjectDefinition> parent;
    if (m_objects.size() >= 2) {
        parent = lookupRegistered(m_objects[1]);
        if (!parent) {
            return false;
        }
    }
    // Registering the same structure again is harmless when the layouts agree. Otherwise existing
    // declarations and the new ones would disagree about offsets, for example 48 against 56, so it
    // throws. The message uses the canonical name, as the options handler has not run yet.
    if (const SharedPtr<ObjectDefinition> registered = lookupRegistered(own)) {
        if (hasSameLayout(*registered, parent, m_properties)) {
            return true;
        }
        throw Exception(String(u"Data object ") + name.view().quoted() +
                        u" is already registered but with different layout!");
    }

    ObjectLayout layout;
    layout.beginLayout(parent);
    for (const SharedPtr<PropertyDefinition>& property : m_properties) {
        layout.addProperty(property);
    }
    layout.endLayout();
    const Detail::ObjectOptionsHandler options = Detail::getObjectOptionsHandler(own.type);
    if (options) {
        // The hook refers to the local name and version, so this call must come before the
        // definition is made from them. The second call needs the finished definition, because the
        // user data lives there.
        options(Detail::ObjectRegistrationHook{name, version}, nullptr);
    }
    SharedPtr<ObjectDefinition> definition =
        makeSharedPtr<ObjectDefinition>(name, version, std::move(layout), descriptor);
    if (options) {
        options(NONE, &definition->getMutableUserData());
    }
    Detail::writeDefinitionCache(*own.cache, definition);
    return TypeDatabase::registerNativeType(definition, own.type);
}

namespace Detail {

// The guards unwind in reverse order: the previous handler is put back first, the memory is freed
// last. That also holds when construct throws, in which case destroy is skipped. Restoring the
// previous handler lets registrations nest.
bool registerObject(const ObjectDefinition::DeclarationDescriptor& descriptor) {
    struct Prototype {
        void* memory;
        ~Prototype() { Norix::Detail::norixFreeNonNull(memory); }
    } prototype{norixMalloc(descriptor.size, descriptor.alignment)};

    DeclarationRegistrationHandler handler(prototype.memory, descriptor.size);
    struct Installation {
        DeclarationRegistrationHandler& handler;
        explicit Installation(DeclarationRegistrationHandler& h) : handler(h) {
            handler.previous = IDeclarationHandler::install(&handler);
        }
        ~Installation() { IDeclarationHandler::install(handler.previous); }
    } installation(handler);

    descriptor.construct(prototype.memory);
    descriptor.destroy(prototype.memory);
    return handler.completeRegistration(descriptor);
}

bool registerList(const SharedPtr<TypeDefinition>& element, TypeIndex list) {
    const SharedPtr<ListTypeDefinition> type = ListTypeDefinition::makeListType(element);
    if (!type) {
        return false;
    }
    return TypeDatabase::registerNativeType(type, list);
}

namespace {

struct TypeIndexHash {
    size_t operator()(const TypeIndex& type) const noexcept { return size_t(type.getHash()); }
};
using OptionsHandlers = std::unordered_map<TypeIndex, ObjectOptionsHandler, TypeIndexHash>;

// Filled from static initialisers and emptied as modules unload; leaky, so
// that a module unloading at exit never finds it destroyed.
OptionsHandlers& optionsHandlers() {
    static OptionsHandlers* const handlers = new OptionsHandlers();
    return *handlers;
}

} // namespace

bool setObjectOptionsHandler(TypeIndex type, ObjectOptionsHandler handler) {
    return optionsHandlers().try_emplace(type, std::move(handler)).second;
}

// Returns a copy, so the caller can go on using the handler even if the map entry is erased in the
// meantime.
ObjectOptionsHandler getObjectOptionsHandler(TypeIndex type) {
    const OptionsHandlers& handlers = optionsHandlers();
    const auto found = handlers.find(type);
    return found != handlers.end() ? found->second : ObjectOptionsHandler();
}

void unsetObjectOptionsHandler(TypeIndex type) { optionsHandlers().erase(type); }

} // namespace Detail

} // namespace Norix::DataObjects
