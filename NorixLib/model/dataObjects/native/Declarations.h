#pragma once
// The templates a native class declares its data with:
//
//   struct Data : ObjectDeclaration<Data> {
//       PropertyDeclaration<float> width{"width", 1.0f};
//       PropertyDeclaration<int32_t> count{"count", 3, 0, 10}; // default, range
//       PropertyDeclaration<float> intensity{"intensity", 1.0f, Alias{"power"}}; // options last
//       ObjectPropertyDeclaration<Margins> margins{"margins"};  // Margins declared alike
//   };
//   struct Extended : ObjectDeclaration<Extended, Data> { ... };
//   const ObjectRegistration<Data> g_data; // registered with its module's types
//
// Each declaration reports its construction to the thread's declaration
// handler (IDeclarationHandler.h), in the order the handlers expect: the
// structure first, then its base part, then its members in order, a nested
// structure inside the construction of its property.

#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/dataObjects/native/IDeclarationHandler.h"
#include "NorixLib/model/dataObjects/native/ObjectDeclarationBase.h"
#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "NorixLib/model/dataObjects/native/PropertyDeclarationBase.h"
#include "NorixLib/model/dataObjects/types/Alias.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

/// How a property declaration registers its value type when it is not
/// registered yet: by default it cannot (the type must be registered
/// already). A native list type specialises it to call Detail::registerList.
template <class T>
struct DeclaredTypeRegistration {
    static constexpr TypeRegistrationFunction function = nullptr;
};

namespace Detail {
/// Registers the reference type of class C of the given kind (true at once
/// when it is registered).
template <class C, EntityReferenceTypeInfo::Kind kind>
bool registerDeclaredEntityReference() {
    if constexpr (std::is_same_v<C, Entity>) {
        return registerEntityReference(EntityReferenceTypeInfo::of<C>(kind, EntityClassInfo::root()));
    } else {
        return registerEntityReference(EntityReferenceTypeInfo::of<C>(kind, EntityClassInfo::of<C>()));
    }
}
} // namespace Detail

/// A strong or weak entity reference is registered while the first property
/// declaring it is: the reference type of any entity class exists once a
/// declared structure holding one does.
template <class C>
struct DeclaredTypeRegistration<EntityHolder<C>> {
    static constexpr TypeRegistrationFunction function =
        &Detail::registerDeclaredEntityReference<C, EntityReferenceTypeInfo::Strong>;
};
template <class C>
struct DeclaredTypeRegistration<WeakEntityHolder<C>> {
    static constexpr TypeRegistrationFunction function =
        &Detail::registerDeclaredEntityReference<C, EntityReferenceTypeInfo::Weak>;
};

namespace Detail {

/// The structure's definition once registered or first constructed.
template <class D>
struct DefinitionCache {
    static inline WeakPtr<ObjectDefinition> value;
};

/// The first base of a declared structure: reports the structure before its
/// base part is constructed.
template <class D>
struct ObjectConstructionStart {
    ObjectConstructionStart() { DeclarationHooks::preObject(TypeIndex::of<D>(), DefinitionCache<D>::value); }
};

template <class D>
void constructDeclaration(void* address) {
    new (address) D();
}
template <class D>
void destroyDeclaration(void* address) {
    static_cast<D*>(address)->~D();
}

template <class D>
ObjectDefinition::DeclarationDescriptor makeDeclarationDescriptor() {
    return {sizeof(D), alignof(D), &constructDeclaration<D>, &destroyDeclaration<D>};
}

/// Registers the declared structure D; see registerObject.
template <class D>
bool registerObjectType() {
    return registerObject(makeDeclarationDescriptor<D>());
}

/// The registered definition of D, looked up once.
template <class D>
SharedPtr<ObjectDefinition> lookupDeclaredDefinition() {
    SharedPtr<ObjectDefinition> definition = readDefinitionCache(DefinitionCache<D>::value);
    if (!definition) {
        definition = TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<D>());
        if (definition) {
            writeDefinitionCache(DefinitionCache<D>::value, definition);
        }
    }
    return definition;
}

/// Runs the property part of the construction protocol for `property`, a
/// declaration without a nested object.
inline void constructProperty(PropertyDeclarationBase* property, TypeIndex type, TypeRegistrationFunction registerType,
                              const PropertyDeclarationArgs& args) {
    try {
        DeclarationHooks::constructProperty(property, type, registerType, &args);
    } catch (...) {
        DeclarationHooks::abandon();
        throw;
    }
}

} // namespace Detail

/// The base of a declared structure D; `Base` is ObjectDeclarationBase or
/// another declared structure that D extends. Its object part lies at the
/// start of D.
template <class D, class Base = ObjectDeclarationBase>
class ObjectDeclaration : private Detail::ObjectConstructionStart<D>, public Base {
public:
    ObjectDeclaration() try : Detail::ObjectConstructionStart<D>(), Base() {
        Detail::DeclarationHooks::handleObject(static_cast<ObjectDeclarationBase*>(this));
        Detail::DeclarationHooks::postObject();
    } catch (...) {
        Detail::DeclarationHooks::postObject();
        Detail::DeclarationHooks::abandon();
    }

    /// The object type D declares (null before it is registered).
    static SharedPtr<ObjectDefinition> getDefinition() { return Detail::lookupDeclaredDefinition<D>(); }
};

/// A declaration option: a value that puts itself into the user data of
/// the property definition being registered (Alias, for one).
template <class O>
concept DeclarationOption = requires(UserData& userData, const O& option) { O::handleDeclaration(userData, option); };

/// A property holding a value of the native type T (registered as a value
/// type, or registrable through DeclaredTypeRegistration<T>). Options follow
/// the default and range; each is applied once, in order, when the
/// property's definition is registered.
template <class T>
class PropertyDeclaration : public PropertyDeclarationBase {
public:
    template <DeclarationOption... Options>
    explicit PropertyDeclaration(const char* name, const Options&... options) {
        if constexpr (sizeof...(Options) == 0) {
            const PropertyDeclarationArgs args{name, nullptr};
            construct(args);
        } else {
            const OptionArgs<Options...> args{{name, &OptionArgs<Options...>::apply}, nullptr, nullptr, nullptr,
                                              {options...}};
            construct(args);
        }
    }
    template <DeclarationOption... Options>
    PropertyDeclaration(const char* name, const T& defaultValue, const Options&... options) {
        const OptionArgs<Options...> args{{name, &OptionArgs<Options...>::apply}, &defaultValue, nullptr, nullptr,
                                          {options...}};
        construct(args);
    }
    template <DeclarationOption... Options>
    PropertyDeclaration(const char* name, const T& defaultValue, const T& minimum, const T& maximum,
                        const Options&... options) {
        const OptionArgs<Options...> args{{name, &OptionArgs<Options...>::apply}, &defaultValue, &minimum, &maximum,
                                          {options...}};
        construct(args);
    }

    T get(const ControllerContext* context = nullptr) const {
        T value{};
        storeValue(TargetVariableReference{getDefinition()->getType().get(), &value}, context);
        return value;
    }
    /// The value at the animation time.
    T getAt(int64_t time) const {
        const ControllerContext context = makeTimeContext(time);
        return get(&context);
    }
    /// For an animated property, the key at the time.
    void setAt(const T& value, int64_t time) {
        const ControllerContext context = makeTimeContext(time);
        set(value, &context);
    }
    void set(const T& value, const ControllerContext* context = nullptr) {
        loadValue(SourceVariableReference{getDefinition()->getType().get(), &value}, context);
    }
    /// Edits the value in place (every key of an animated one).
    template <class Edit>
    void transform(Edit&& edit, const ControllerContext* context = nullptr) {
        T value{};
        PropertyDeclarationBase::transform(TargetVariableReference{getDefinition()->getType().get(), &value},
                                           Function<void()>([&] { edit(value); }), context);
    }

    using PropertyDeclarationBase::clearAnimated;
    using PropertyDeclarationBase::clearAnimationKey;
    using PropertyDeclarationBase::getAnimationKeyTimes;
    using PropertyDeclarationBase::hasAnimationKey;
    using PropertyDeclarationBase::isAnimated;
    using PropertyDeclarationBase::makeAnimated;
    using PropertyDeclarationBase::setAnimationKey;

private:
    template <class... Options>
    struct OptionArgs : PropertyDeclarationArgs {
        const T* defaultValue;
        const T* minimum;
        const T* maximum;
        std::tuple<const Options&...> options;

        static void apply(const PropertyDeclarationArgs& base, PropertyDefinition& definition) {
            const auto& args = static_cast<const OptionArgs&>(base);
            const TypeDefinition* type = definition.getType().get();
            if (args.defaultValue != nullptr) {
                definition.setupDefaultValue(SourceVariableReference{type, args.defaultValue});
            }
            if (args.minimum != nullptr) {
                definition.setupMinimumValue(SourceVariableReference{type, args.minimum});
                definition.setupMaximumValue(SourceVariableReference{type, args.maximum});
            }
            std::apply([&](const auto&... option) { (option.handleDeclaration(definition.getMutableUserData(), option), ...); },
                       args.options);
        }
    };

    void construct(const PropertyDeclarationArgs& args) {
        Detail::constructProperty(this, TypeIndex::of<T>(), DeclaredTypeRegistration<T>::function, args);
    }
};

/// A property whose value is an object of the declared structure N; the
/// nested structure follows the property declaration and reaches its value
/// through it. N is registered on the spot when it is not yet.
template <class N>
class ObjectPropertyDeclaration : public PropertyDeclarationBase {
public:
    explicit ObjectPropertyDeclaration(const char* name) : ObjectPropertyDeclaration(Args{name, nullptr}) {}

    N& operator*() noexcept { return m_object; }
    const N& operator*() const noexcept { return m_object; }
    N* operator->() noexcept { return &m_object; }
    const N* operator->() const noexcept { return &m_object; }

private:
    using Args = PropertyDeclarationArgs;
    // The property is reported before the nested structure is constructed.
    struct Start {
        explicit Start(const Args& args) {
            try {
                Detail::DeclarationHooks::preProperty(TypeIndex::of<N>(), &Detail::registerObjectType<N>, &args);
            } catch (...) {
                Detail::DeclarationHooks::abandon();
                throw;
            }
        }
    };

    explicit ObjectPropertyDeclaration(const Args& args) : m_start(args) {
        try {
            ::new (static_cast<void*>(&m_object)) N();
        } catch (...) {
            Detail::DeclarationHooks::postProperty();
            Detail::DeclarationHooks::abandon();
            throw;
        }
        try {
            Detail::DeclarationHooks::handleProperty(this);
        } catch (...) {
            m_object.~N();
            Detail::DeclarationHooks::postProperty();
            Detail::DeclarationHooks::abandon();
            throw;
        }
        Detail::DeclarationHooks::postProperty();
    }

    [[no_unique_address]] Start m_start;
    union {
        N m_object;
    };

public:
    ~ObjectPropertyDeclaration() { m_object.~N(); }
};

/// Queues D's registration (a declared-object callback of D's module) while
/// the module loads; its destructor removes it.
template <class D>
class ObjectRegistration {
public:
    ObjectRegistration()
        : m_id(TypeDatabase::addRegistrationCallback(TypeDatabase::RegistrationKind::DeclaredObject,
                                                     &Detail::registerObjectType<D>, TypeIndex::of<D>())) {}
    ObjectRegistration(const ObjectRegistration&) = delete;
    ObjectRegistration& operator=(const ObjectRegistration&) = delete;
    ~ObjectRegistration() { TypeDatabase::removeRegistrationCallback(m_id); }

private:
    uint32_t m_id;
};

} // namespace Norix::DataObjects
