#pragma once
// The data objects of the library's entities: a fresh type-bound object of
// a declared Data type with its defaults, and typed reads and writes of a
// property given by its path text.

#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"

namespace Norix::DeclaredData {

/// A new type-bound value of the declared type D with its defaults.
template <class D>
GenericObject makeValue() {
    GenericObject data = GenericObject::construct(D::getDefinition());
    data.getValueObject().makeTypeBound();
    return data;
}

/// The same as an entity's data object (the data factory of an entity class).
template <class D>
Entity::DataObjectPtr makeData() {
    Entity::DataObjectPtr data(new GenericObject(GenericObject::construct(D::getDefinition())));
    data->getValueObject().makeTypeBound();
    return data;
}

template <class T>
T read(const GenericObject& data, const char16_t* path) {
    return data.getValue<T>(data.parseUnsafe(path));
}

template <class T>
void write(GenericObject& data, const char16_t* path, const T& value) {
    data.setValue(value, data.parseUnsafe(path));
}

} // namespace Norix::DeclaredData
