#pragma once
// Lists in serialised form: a list group whose elements are groups named
// "item". Writing gives the element count; reading takes the count, or reads
// until the list ends when the format stores none (-1). Elements that the
// property filter refuses are skipped when writing and left at their
// default when reading.

#include <algorithm>
#include <cstdint>

#include "NorixLib/common/Exception.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Serialization.h"

namespace Norix::Detail {

/// Room reserved ahead of reading: a stored count is only a claim.
inline constexpr int32_t kListReserveLimit = 4096;

template <class T, class MakeDefault>
void visitList(SerializationVisitor& visitor, Stack<T>& items, MakeDefault&& makeDefault) {
    if (ISerializer* out = visitor.serializer()) {
        out->enterList(nullptr, items.size());
        for (T& item : items) {
            if (!out->accepts(TypeIndex::of<T>(), "item", &item)) {
                continue;
            }
            out->enterGroup("item");
            defineSerialization(visitor, item);
            out->exitGroup("item", SerializerBase::GroupType::Plain);
        }
        out->exitGroup(nullptr, SerializerBase::GroupType::List);
        return;
    }
    IDeserializer& in = *visitor.deserializer();
    items.clear();
    const int32_t count = in.enterList(nullptr);
    if (count < -1) {
        throw Exception(u"Invalid list length in the stored data");
    }
    items.reserve(std::min(count, kListReserveLimit));
    for (int32_t i = 0; count < 0 ? !in.isEndOfGroup(nullptr) : i < count; ++i) {
        T item = makeDefault();
        if (in.accepts(TypeIndex::of<T>(), "item", &item)) {
            in.enterGroup("item");
            defineSerialization(visitor, item);
            in.exitGroup("item", SerializerBase::GroupType::Plain);
        }
        items.add(std::move(item));
    }
    in.exitGroup(nullptr, SerializerBase::GroupType::List);
    items.setCapacity(items.size());
}

} // namespace Norix::Detail
