/*
 * Reads and writes the quantity entry of a property and ties tables of notes to type registration.
 * filePropertyNotes hands a callback to the TypeDatabase and returns the id that
 * removePropertyNotes later needs. The callback leads to applyPropertyNotes, which looks up each
 * note's property in the type's layout and lets the note change it.
 */
#include "Tintwork/PropertyMetadata.h"

#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix {

const Quantity* getQuantity(const DataObjects::PropertyDefinition& property) {
    return property.getUserData().getEntry<Quantity>(kQuantityKey);
}

bool isSceneLength(const DataObjects::PropertyDefinition& property) {
    const Quantity* quantity = getQuantity(property);
    // The order matters: null first, then the unit type, and only then get<LengthUnit>(). A length
    // with a named unit gives false.
    return quantity != nullptr && quantity->is<LengthUnit>() &&
           quantity->get<LengthUnit>().kind == LengthUnit::Kind::None;
}

void noteSceneLength(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kQuantityKey), Quantity(LengthUnit()));
}

namespace Tintwork::Detail {

using DataObjects::TypeDatabase;

bool applyPropertyNotes(bool (*registerObject)(), SharedPtr<DataObjects::ObjectDefinition> (*definition)(),
                        ArrayView<const PropertyNote> notes) {
    // Registration comes before the definition is asked for, and a failure leaves every note
    // unapplied.
    if (!registerObject()) {
        return false;
    }
    const SharedPtr<DataObjects::ObjectDefinition> object = definition();
    if (!object) {
        return false;
    }
    for (const PropertyNote& note : notes) {
        const SharedPtr<DataObjects::PropertyDefinition> property =
            object->getLayout().lookupProperty(StringView(note.property));
        if (property) { // a key the type no longer declares is no reason to fail the start-up
            note.apply(*property);
        }
    }
    return true;
}

uint32_t filePropertyNotes(Function<bool()> callback, TypeIndex tag) {
    return TypeDatabase::addRegistrationCallback(TypeDatabase::RegistrationKind::DeclaredObject, std::move(callback),
                                                 tag);
}

void removePropertyNotes(uint32_t id) { TypeDatabase::removeRegistrationCallback(id); }

} // namespace Tintwork::Detail
} // namespace Norix
