#pragma once
// The stream both the fuzz target and its seed program speak: a mode byte
// (even: binary, odd: XML), then a group "main" with a strong reference to
// the root entity and a group "entities" with the entity data stream (XML:
// in a root element "model").

#include <cstdint>

#include "NorixLib/model/EntityReferenceSerialization.h"

namespace NorixFuzz {

inline const Norix::EntityReferenceTypeInfo& rootReference() {
    static const Norix::EntityReferenceTypeInfo info = Norix::EntityReferenceTypeInfo::of<Norix::Entity>(
        Norix::EntityReferenceTypeInfo::Strong, Norix::EntityClassInfo::root());
    return info;
}

} // namespace NorixFuzz
