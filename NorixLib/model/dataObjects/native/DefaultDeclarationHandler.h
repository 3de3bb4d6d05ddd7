#pragma once
// The handler that binds an ordinarily constructed declared structure to its
// registered object type: the root declaration gets a value of the type,
// each property declaration the definition at its position (base members
// first), each nested object declaration the property declaration that
// encloses it. One per thread, idle between constructions.

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/native/IDeclarationHandler.h"

namespace Norix::DataObjects {

class DefaultDeclarationHandler final : public IDeclarationHandler {
public:
    using Range = ArrayView<const SharedPtr<PropertyDefinition>>;

    void preConstructObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache) override;
    void postConstructObject() noexcept override {}
    void handleObject(ObjectDeclarationBase* object) override;
    void preConstructProperty(TypeIndex type, TypeRegistrationFunction registerType,
                              const PropertyDeclarationArgs* args) override;
    void postConstructProperty() noexcept override {}
    void handleProperty(PropertyDeclarationBase* property) override;
    /// Binds the property to the next definition and moves on.
    void constructProperty(PropertyDeclarationBase* property, TypeIndex type, TypeRegistrationFunction registerType,
                           const PropertyDeclarationArgs* args) override;

    /// Forgets a construction that unwound.
    void reset() noexcept;
    bool isIdle() const noexcept { return !m_pending && m_cursors.isEmpty() && m_pendingObjects.isEmpty(); }

private:
    /// Drops exhausted ranges from the top.
    void popExhausted() noexcept;
    /// Consumes the current definition.
    void advance() noexcept;
    const SharedPtr<PropertyDefinition>& currentDefinition() const;

    SharedPtr<ObjectDefinition> m_pending;
    Stack<Range, HybridAllocator<Range, 4>> m_cursors;
    Stack<ObjectDeclarationBase*, HybridAllocator<ObjectDeclarationBase*, 4>> m_pendingObjects;
};

} // namespace Norix::DataObjects
