#pragma once
// Internal helpers of the entity model: a group written or read only when
// the property filter accepts the value, closed with exitGroup, or with
// leaveGroup when the body throws.

#include <type_traits>

#include "NorixLib/io/Serialization.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::Detail {

/// `enterGroup(name)`, the body, `exitGroup(name)` (plain group) on either
/// side, unless the filter refuses `value` of `type`; true when entered.
template <class Side, class Body>
bool filteredGroup(Side& side, TypeIndex type, const char* name, const void* value, Body&& body) {
    if (!side.accepts(type, name, value)) {
        return false;
    }
    // A deserializer skips the calls of plain groups that read nothing.
    constexpr bool reading = std::is_base_of_v<IDeserializer, Side>;
    if constexpr (reading) {
        side.enterGroupInline(name);
    } else {
        side.enterGroup(name);
    }
    try {
        body();
    } catch (...) {
        side.leaveGroup(name, SerializerBase::GroupType::Group);
        throw;
    }
    if constexpr (reading) {
        side.exitGroupInline(name, SerializerBase::GroupType::Group);
    } else {
        side.exitGroup(name, SerializerBase::GroupType::Group);
    }
    return true;
}

} // namespace Norix::Detail
