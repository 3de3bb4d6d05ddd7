/*
 * Reports an operation that a type's operator table does not offer, by throwing an exception that
 * names the operator. TypeOperators comes here when its own switch finds no branch compiled in for
 * the type.
 */
#include "NorixLib/model/dataObjects/native/builtin/TypeOperators.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"

namespace Norix::DataObjects::Detail {

void refuseOperation(TypeDefinition::Operation operation) {
    // There is no default case: a code such as 16 leaves the switch and reaches the stop below.
    switch (operation) {
    case TypeDefinition::Operation::Min:
        throw Exception(u"Operator 'min' not supported!");
    case TypeDefinition::Operation::Max:
        throw Exception(u"Operator 'max' not supported!");
    case TypeDefinition::Operation::Less:
        throw Exception(u"Operator '<' not supported!");
    case TypeDefinition::Operation::Lerp:
        throw Exception(u"Operator 'lerp' not supported!");
    }
    // Named like the template's own source, whatever the build folder.
    Norix::Detail::throwStopException("NorixLib/model/dataObjects/native/TypeOperators", 266);
}

} // namespace Norix::DataObjects::Detail
