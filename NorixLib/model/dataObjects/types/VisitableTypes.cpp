// Whether values of a nontrivial type may hold entity references: learned by
// inspecting the type's stored form.

#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeInspector.h"

namespace Norix::DataObjects {

namespace {

// Collects whether a type may hold entity references.
class VisitableTypesInspector final : public TypeInspector {
public:
    Flags<TypeDefinition::VisitableType> found;
    void inspectEntityReference(const EntityReferenceTypeInfo&) override {
        found.set(TypeDefinition::VisitableType::EntityReference);
    }
    void inspectTypeDefinition() override { found.set(TypeDefinition::VisitableType::EntityReference); }
};

} // namespace

Flags<TypeDefinition::VisitableType> NontrivialTypeDefinition::determineVisitableTypes() const {
    VisitableTypesInspector inspector;
    inspector.inspectType(*this);
    return inspector.found;
}

} // namespace Norix::DataObjects
