#include "NorixLib/model/dataObjects/values/ObjectValueBridge.h"

namespace Norix::DataObjects::Detail {

void storeObjectValueInto(const TypeDefinition& objectType, const void*, const TargetVariableReference& target) {
    TypeDefinition::throwIncompatibleTypesException(&objectType, target.type);
}

void assignObjectValueFrom(const TypeDefinition& objectType, void*, const SourceVariableReference& source) {
    TypeDefinition::throwIncompatibleTypesException(source.type, &objectType);
}

void storeDeclaredObjectInto(const TypeDefinition& objectType, const void*, const TargetVariableReference& target) {
    TypeDefinition::throwIncompatibleTypesException(&objectType, target.type);
}

void assignDeclaredObjectFrom(const TypeDefinition& objectType, void*, const SourceVariableReference& source) {
    TypeDefinition::throwIncompatibleTypesException(source.type, &objectType);
}

} // namespace Norix::DataObjects::Detail
