#pragma once
// The operator table of a value type: TypeOperators<T> makes values of the
// native type T comparable, orderable, blendable and serializable through
// its type definition without knowing T. What the table does for T is given
// by ValueOperations<T>; the built-in types specialise it in
// BuiltInValueOperations.h, and a client specialises it for a value type of
// its own (deriving from DefaultValueOperations<T> and hiding what differs).

#include <new>
#include <type_traits>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects {

namespace Detail {
/// Throws Exception "Operator 'min' not supported!" (or 'max', '<', 'lerp');
/// an operation code outside the four stops.
[[noreturn]] NORIX_API void refuseOperation(TypeDefinition::Operation operation);
} // namespace Detail

/// Supported-operation sets of the operator tables.
namespace SupportedOperations {
inline constexpr int32_t None = 0;
inline constexpr int32_t MinMax = 3;
inline constexpr int32_t Ordered = 7;     ///< min, max, less
inline constexpr int32_t LerpOnly = 8;
inline constexpr int32_t Lanes = 11;      ///< min, max, lerp
inline constexpr int32_t All = 15;
} // namespace SupportedOperations

/// What a table does unless its type says otherwise: no operations, the
/// native equality, default construction for the default, the value's
/// defineSerialization as one unnamed element, no owned memory. Members a
/// type's supported set names must be given by the type (min, max, less,
/// lerp).
template <class T>
struct DefaultValueOperations {
    static constexpr int32_t kSupported = SupportedOperations::None;
    static constexpr UnderlyingValueKind kUnderlyingKind = UnderlyingValueKind::None;
    /// Values copied as bytes by a TrivialTypeDefinition.
    static constexpr bool kTrivial = std::is_trivially_copyable_v<T>;
    /// The registration makes the default from makeDefault when none is given.
    static constexpr bool kFillsDefault = false;

    static T makeDefault() { return T(); }
    static bool equal(const T& a, const T& b) { return a == b; }
    static void serialize(ISerializer& serializer, const T& value) {
        SerializationVisitor visitor(serializer);
        visitor.namedValue(nullptr, const_cast<T&>(value)); // a writing visitor leaves the value as it is
    }
    static void deserialize(IDeserializer& deserializer, T& value) {
        SerializationVisitor visitor(deserializer);
        visitor.namedValue(nullptr, value);
    }
    static void collectMemory(const T&, IMemoryUsageCollector&) {}
    /// The move assignment of the table (moveValue).
    static void move(T& destination, T& source) { destination = std::move(source); }
};

/// An ordered type: less-than from `Less`, minimum and maximum from it
/// (minimum(a, b) is a when a orders before b, else b; maximum the reverse).
template <class T, class Less>
struct OrderedValueOperations : DefaultValueOperations<T> {
    static constexpr int32_t kSupported = SupportedOperations::Ordered;
    static bool less(const T& a, const T& b) { return Less()(a, b); }
    static void min(T& result, const T& a, const T& b) { result = less(a, b) ? a : b; }
    static void max(T& result, const T& a, const T& b) { result = less(a, b) ? b : a; }
};

template <class T>
struct ValueOperations; // specialised per value type

template <class T>
class TypeOperators final : public NontrivialTypeDefinition::ITypeOperators {
public:
    using Ops = ValueOperations<T>;
    using Operation = TypeDefinition::Operation;

    void serializeValue(const void* value, ISerializer& serializer) const override {
        Ops::serialize(serializer, *static_cast<const T*>(value));
    }
    void deserializeValue(void* value, IDeserializer& deserializer) const override {
        Ops::deserialize(deserializer, *static_cast<T*>(value));
    }
    bool areValuesEqual(const void* a, const void* b) const override {
        return Ops::equal(*static_cast<const T*>(a), *static_cast<const T*>(b));
    }
    UnderlyingValueKind getUnderlyingValueKind() const override { return Ops::kUnderlyingKind; }
    Flags<Operation> getSupportedOperations() const override {
        return Flags<Operation>::fromRaw(Ops::kSupported);
    }
    void performOperation(Operation operation, void* result, const void* a, const void* b,
                          const void* c) const override {
        constexpr int32_t supported = Ops::kSupported;
        const T& x = *static_cast<const T*>(a);
        const T& y = *static_cast<const T*>(b);
        switch (operation) {
        case Operation::Min:
            if constexpr ((supported & 1) != 0) {
                Ops::min(*static_cast<T*>(result), x, y);
                return;
            }
            break;
        case Operation::Max:
            if constexpr ((supported & 2) != 0) {
                Ops::max(*static_cast<T*>(result), x, y);
                return;
            }
            break;
        case Operation::Less:
            if constexpr ((supported & 4) != 0) {
                *static_cast<bool*>(result) = Ops::less(x, y);
                return;
            }
            break;
        case Operation::Lerp:
            if constexpr ((supported & 8) != 0) {
                if (c == nullptr) {
                    NORIX_STOP(); // lerp is always ternary
                }
                Ops::lerp(*static_cast<T*>(result), x, y, *static_cast<const float*>(c));
                return;
            }
            break;
        }
        Detail::refuseOperation(operation);
    }
    void constructDefaultValue(void* address) const override { ::new (address) T(Ops::makeDefault()); }
    void constructCopyValue(void* address, const void* source) const override {
        ::new (address) T(*static_cast<const T*>(source));
    }
    void destructValue(void* address) const noexcept override { static_cast<T*>(address)->~T(); }
    void copyValue(void* destination, const void* source) const override {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    }
    void moveValue(void* destination, void* source) const override {
        Ops::move(*static_cast<T*>(destination), *static_cast<T*>(source));
    }
    void collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const override {
        Ops::collectMemory(*static_cast<const T*>(value), collector);
    }
};

} // namespace Norix::DataObjects
