#pragma once
// The receiver of declaration construction. While a declared structure is
// constructed, each of its object and property declarations reports to the
// calling thread's current handler through six hooks: the registration
// handler (Detail::registerObject) turns one prototype into an object type,
// the thread's default handler binds every other construction to the
// registered type. Handler state is per thread.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

class ObjectDeclarationBase;
class ObjectDefinition;
namespace Detail {
class DeclarationHooks;
}
class PropertyDeclarationBase;
class PropertyDefinition;

/// Built on the stack by each property declaration while it is constructed.
/// A declaring template derives from it to carry its options, which its
/// `setup` applies to the new definition during registration.
struct PropertyDeclarationArgs {
    /// NUL-terminated UTF-8.
    const char* name = nullptr;
    void (*setup)(const PropertyDeclarationArgs& args, PropertyDefinition& definition) = nullptr;
};

namespace Detail {
/// The cached definition of a declared structure, read and replaced under a
/// lock of its own (structures are declared and constructed on any thread).
NORIX_API SharedPtr<ObjectDefinition> readDefinitionCache(const WeakPtr<ObjectDefinition>& cache);
NORIX_API void writeDefinitionCache(WeakPtr<ObjectDefinition>& cache, const SharedPtr<ObjectDefinition>& definition);
} // namespace Detail

/// Registers the value type of a property when it is not registered yet;
/// true when it did.
using TypeRegistrationFunction = bool (*)();

class NORIX_API IDeclarationHandler : public Polymorphic {
public:
    /// Makes the handler the thread's current one (null: the thread's
    /// default handler) and returns the previous one.
    static IDeclarationHandler* install(IDeclarationHandler* handler) noexcept;
    /// The thread's current handler.
    static IDeclarationHandler& current();

    virtual void preConstructObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache) = 0;
    virtual void postConstructObject() noexcept = 0;
    virtual void handleObject(ObjectDeclarationBase* object) = 0;
    virtual void preConstructProperty(TypeIndex type, TypeRegistrationFunction registerType,
                                      const PropertyDeclarationArgs* args) = 0;
    virtual void postConstructProperty() noexcept = 0;
    virtual void handleProperty(PropertyDeclarationBase* property) = 0;
    /// The three property slots at once, for a property without a nested
    /// object (nothing is constructed between them); post also runs when
    /// handle throws. Handlers may bind such a property more directly.
    virtual void constructProperty(PropertyDeclarationBase* property, TypeIndex type,
                                   TypeRegistrationFunction registerType, const PropertyDeclarationArgs* args);

private:
    friend class Detail::DeclarationHooks;

    static void onPreConstructObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache);
    static void onPostConstructObject() noexcept;
    static void onHandleObject(ObjectDeclarationBase* object);
    static void onPreConstructProperty(TypeIndex type, TypeRegistrationFunction registerType,
                                       const PropertyDeclarationArgs* args);
    static void onPostConstructProperty() noexcept;
    static void onHandleProperty(PropertyDeclarationBase* property);
    static void onConstructProperty(PropertyDeclarationBase* property, TypeIndex type,
                                    TypeRegistrationFunction registerType, const PropertyDeclarationArgs* args);
    /// A construction is unwinding: the thread's default handler forgets
    /// the structure it was binding, so the next one starts clean.
    static void onAbandonConstruction() noexcept;
};

namespace Detail {
/// The hooks as the declaration templates call them.
class DeclarationHooks {
public:
    static void preObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache) {
        IDeclarationHandler::onPreConstructObject(type, cache);
    }
    static void postObject() noexcept { IDeclarationHandler::onPostConstructObject(); }
    static void handleObject(ObjectDeclarationBase* object) { IDeclarationHandler::onHandleObject(object); }
    static void preProperty(TypeIndex type, TypeRegistrationFunction registerType,
                            const PropertyDeclarationArgs* args) {
        IDeclarationHandler::onPreConstructProperty(type, registerType, args);
    }
    static void postProperty() noexcept { IDeclarationHandler::onPostConstructProperty(); }
    static void handleProperty(PropertyDeclarationBase* property) { IDeclarationHandler::onHandleProperty(property); }
    static void constructProperty(PropertyDeclarationBase* property, TypeIndex type,
                                  TypeRegistrationFunction registerType, const PropertyDeclarationArgs* args) {
        IDeclarationHandler::onConstructProperty(property, type, registerType, args);
    }
    static void abandon() noexcept { IDeclarationHandler::onAbandonConstruction(); }
};
} // namespace Detail

} // namespace Norix::DataObjects
