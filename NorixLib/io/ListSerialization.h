#pragma once
// Lists in serialised form: a list group whose elements are groups named
// "item". Writing gives the element count; reading takes the count, or reads
// until the list ends when the format stores none (-1). Elements that the
// property filter refuses are skipped when writing and left at their
// default when reading.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "NorixLib/common/Exception.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Serialization.h"

namespace Norix::Detail {

/// Room reserved ahead of reading: a stored count is only a claim.
inline constexpr int32_t kListReserveLimit = 4096;

/// The list group and each element's group are closed as named values
/// close theirs: with exitGroup once done, with leaveGroup, innermost first,
/// while an exception passes.
template <class T, class MakeDefault>
void visitList(SerializationVisitor& visitor, Stack<T>& items, MakeDefault&& makeDefault) {
    constexpr auto list = SerializerBase::GroupType::List;
    if (ISerializer* out = visitor.serializer()) {
        SerializerBase::GroupScope<ISerializer> scope(*out, nullptr, list, false);
        out->enterList(nullptr, items.size());
        scope.markOpen();
        for (T& item : items) {
            visitor.namedValue("item", item);
        }
        scope.close();
        return;
    }
    IDeserializer& in = *visitor.deserializer();
    items.clear();
    SerializerBase::GroupScope<IDeserializer> scope(in, nullptr, list, false);
    const int64_t count = in.enterList(nullptr);
    scope.markOpen();
    if (count < -1 || count > std::numeric_limits<int32_t>::max()) {
        throw Exception(u"Invalid list length in the stored data");
    }
    items.reserve(int32_t(std::min<int64_t>(count, kListReserveLimit)));
    for (int64_t i = 0; count < 0 ? !in.isEndOfGroup(nullptr) : i < count; ++i) {
        T item = makeDefault();
        visitor.namedValue("item", item);
        items.add(std::move(item));
    }
    scope.close();
    items.setCapacity(items.size());
}

} // namespace Norix::Detail
