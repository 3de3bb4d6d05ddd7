/*
 * Copying, the check before a list is viewed under another element type, and the stored form of a
 * run-time-typed list, with the elements themselves left to ListObject.
 */
#include "NorixLib/model/dataObjects/native/GenericList.h"

#include "NorixLib/common/Exception.h"

namespace Norix {

GenericList::GenericList(const GenericList& other) : m_list() { m_list = other.m_list; }

GenericList::~GenericList() = default;

void GenericList::throwIfCannotView(const SharedPtr<DataObjects::TypeDefinition>& actual,
                                    const SharedPtr<DataObjects::TypeDefinition>& requested) {
    // Compares the definitions by identity, so two separate definitions with the same name are
    // refused, while two null types pass.
    if (actual == requested) {
        return;
    }
    const auto nameOf = [](const SharedPtr<DataObjects::TypeDefinition>& type) {
        // A null type is possible here, since the default list has no element type.
        return type ? type->getName().view().quoted() : StringView(u"(null)").quoted();
    };
    throw Exception(String(u"List of type ") + nameOf(actual) + u" cannot be viewed as a list of type " +
                    nameOf(requested) + u".");
}

void defineSerialization(SerializationVisitor& visitor, GenericList& value) {
    if (visitor.isWriting()) {
        value.getListObject().serialize(*visitor.serializer());
    } else if (visitor.contexts().getDecorator<ITypeInspector>() == nullptr) {
        // Read in place: a read that fails keeps the elements read before it.
        value.getListObject().deserialize(*visitor.deserializer());
    }
}

} // namespace Norix
