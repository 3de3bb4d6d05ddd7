#pragma once
// What the geometry-object fuzz target and its seed program share: the
// input is a count byte (taken modulo 17), that many shading points to ask
// (12-byte records: a primitive index and two barycentric weights,
// little-endian), then the binary stored form of a triangle object's data
// object in a group "main".

#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace TintworkFuzz {

inline void writeGeometryData(Norix::ISerializer& serializer, const Norix::Entity& object) {
    serializer.enterGroup("main");
    object.getData()->getValueObject().serializeValue(serializer);
    serializer.exitGroup("main", Norix::ISerializer::GroupType::Group);
}

inline void readGeometryData(Norix::IDeserializer& deserializer, Norix::Entity& object) {
    deserializer.enterGroup("main");
    object.getData()->getValueObject().deserializeValue(deserializer);
    deserializer.exitGroup("main", Norix::IDeserializer::GroupType::Group);
}

} // namespace TintworkFuzz
