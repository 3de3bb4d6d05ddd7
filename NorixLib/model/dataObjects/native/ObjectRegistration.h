#pragma once
// Registration of declared structures as object types. registerObject
// constructs one throw-away prototype of the structure under a registration
// handler, which collects a PropertyDefinition per declared property (name,
// type, options, the declaration's offset), and registers the resulting
// ObjectDefinition under the structure's TypeIndex. A client calls it from a
// declared-object registration callback (ObjectRegistration<D> queues one);
// options handlers, set from static initialisers, may rename, re-version and
// annotate a type before it is registered.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/native/IDeclarationHandler.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

class TypeDefinition;

/// Turns the construction of one prototype into an object type's layout.
class NORIX_API DeclarationRegistrationHandler final : public IDeclarationHandler {
public:
    /// A property's value type is not registered and cannot be.
    class NORIX_API UnknownTypeException : public Exception {
    public:
        using Exception::Exception;
    };
    struct ObjectEntry {
        TypeIndex type;
        WeakPtr<ObjectDefinition>* cache;
    };

    DeclarationRegistrationHandler(void* prototype, uint64_t prototypeSize) noexcept;

    void preConstructObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache) override;
    void postConstructObject() noexcept override { --m_objectDepth; }
    void handleObject(ObjectDeclarationBase*) override {}
    void preConstructProperty(TypeIndex type, TypeRegistrationFunction registerType,
                              const PropertyDeclarationArgs* args) override;
    void postConstructProperty() noexcept override { --m_propertyDepth; }
    void handleProperty(PropertyDeclarationBase* property) override;

    /// Registers what the prototype declared (see registerObject).
    bool completeRegistration(const ObjectDefinition::DeclarationDescriptor& descriptor);
    IDeclarationHandler* previous = nullptr;

private:
    void* m_prototype;
    uint64_t m_prototypeSize;
    Stack<ObjectEntry> m_objects;
    Stack<SharedPtr<PropertyDefinition>> m_properties;
    int32_t m_objectDepth = 0;
    int32_t m_propertyDepth = 0;
};

namespace Detail {

/// The name and version a registration under way will give its type.
struct ObjectRegistrationHook {
    String& name;
    int32_t& version;
};

/// Called twice per registration of a type: with the hook and no user data
/// before the definition is made, then with no hook and its user data.
using ObjectOptionsHandler = Function<void(Optional<ObjectRegistrationHook>, UserData*)>;

/// True when the structure is registered (now or before, with the same
/// layout); false when its base structure is not registered yet or the
/// database refuses the definition. Throws UnknownTypeException for a
/// property type that cannot be registered and Exception "Data object "…"
/// is already registered but with different layout!".
NORIX_API bool registerObject(const ObjectDefinition::DeclarationDescriptor& descriptor);
/// Registers the list type of the element type as the native type `list`.
NORIX_API bool registerList(const SharedPtr<TypeDefinition>& element, TypeIndex list);

/// The first handler of a type stays: false when it has one already.
NORIX_API bool setObjectOptionsHandler(TypeIndex type, ObjectOptionsHandler handler);
/// A copy of the type's handler, or an empty function.
NORIX_API ObjectOptionsHandler getObjectOptionsHandler(TypeIndex type);
NORIX_API void unsetObjectOptionsHandler(TypeIndex type);

} // namespace Detail

} // namespace Norix::DataObjects
