/*
 * Generates type definitions for plain C++ types from one operator template and enters them in the
 * type database. registerStandInValueTypes goes through registerStandIn for each type, which asks
 * the database for the name, builds a definition with makeStandInType when there is none, and
 * records the canonical name either way. StandInOperators chooses stored form and supported
 * operations from T at compile time, so supporting another type means checking its if constexpr
 * chains.
 */
#pragma once
// Stand-ins for five built-in value types ("bool", "int32", "flt32",
// "flt64", "string") with their stored forms (serializeBool, serializeInt of
// width 4, serializeFloat of width 4 and 8, serializeString), for tests, fuzz
// targets, benchmarks and the probe until the library registers its own
// built-in types; then this file goes. registerStandInValueTypes registers
// each one whose name the database lacks.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/string/String.h"

namespace NorixTest {

// Holds no state: results depend only on T and the addresses passed in, which must point to values
// of exactly that type.
template <class T>
class StandInOperators final : public Norix::DataObjects::NontrivialTypeDefinition::ITypeOperators {
public:
    using Operation = Norix::DataObjects::TypeDefinition::Operation;

    void serializeValue(const void* value, Norix::ISerializer& out) const override {
        const T& v = *static_cast<const T*>(value);
        // The last branch takes whatever is left and needs text() and length(), so an unhandled
        // type such as int64_t fails to compile rather than being stored wrongly.
        if constexpr (std::is_same_v<T, bool>) {
            out.serializeBool(v);
        } else if constexpr (std::is_same_v<T, int32_t>) {
            out.serializeInt(v, 4);
        } else if constexpr (std::is_floating_point_v<T>) {
            // The size of T selects the stored width: a float is widened to double without loss
            // and written with width 4, a double with width 8.
            out.serializeFloat(double(v), int32_t(sizeof(T)));
        } else {
            out.serializeString(v.text(), v.length());
        }
    }
    // The branches and widths must mirror serializeValue, or stored values would not read back.
    void deserializeValue(void* value, Norix::IDeserializer& in) const override {
        T& v = *static_cast<T*>(value);
        if constexpr (std::is_same_v<T, bool>) {
            v = in.deserializeBool();
        } else if constexpr (std::is_same_v<T, int32_t>) {
            v = int32_t(in.deserializeInt(4));
        } else if constexpr (std::is_floating_point_v<T>) {
            v = T(in.deserializeFloat(int32_t(sizeof(T))));
        } else {
            in.deserializeString(v);
        }
    }
    bool areValuesEqual(const void* a, const void* b) const override {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    }
    Norix::DataObjects::UnderlyingValueKind getUnderlyingValueKind() const override {
        return Norix::DataObjects::UnderlyingValueKind::None;
    }
    Norix::Flags<Operation> getSupportedOperations() const override {
        // bool counts as arithmetic in C++, so it has to be excluded by name; the same condition
        // guards the Lerp case below.
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            return Operation::Min | Operation::Max | Operation::Less | Operation::Lerp;
        } else {
            return Operation::Min | Operation::Max | Operation::Less;
        }
    }
    // a and b are dereferenced for every operation, c only for Lerp.
    void performOperation(Operation operation, void* result, const void* a, const void* b,
                          const void* c) const override {
        const T& x = *static_cast<const T*>(a);
        const T& y = *static_cast<const T*>(b);
        switch (operation) {
        // On a tie the first operand wins, here and in Max. With a NaN on either side the
        // comparison is false, so the result is again x.
        case Operation::Min:
            *static_cast<T*>(result) = y < x ? y : x;
            return;
        case Operation::Max:
            *static_cast<T*>(result) = x < y ? y : x;
            return;
        // The result is written as a bool whatever T is, so the caller must pass the address of a
        // bool.
        case Operation::Less:
            *static_cast<bool*>(result) = x < y;
            return;
        case Operation::Lerp:
            if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
                // The weight is read as a float even for int32 and double. For int32 with x = 10,
                // y = 20 and t = 0.25 the sum is 7.5 + 5 = 12.5, which the conversion cuts to 12.
                const double t = *static_cast<const float*>(c);
                *static_cast<T*>(result) = T((1.0 - t) * double(x) + t * double(y));
                return;
            }
            // Reached for types that do not offer Lerp, such as bool.
            throw Norix::Exception(u"Operator 'lerp' not supported!");
        }
        throw Norix::Exception(u"Unsupported operation.");
    }
    // The parentheses value-initialize: numbers start at zero and bool at false instead of being
    // indeterminate.
    void constructDefaultValue(void* address) const override { ::new (address) T(); }
    void constructCopyValue(void* address, const void* source) const override {
        ::new (address) T(*static_cast<const T*>(source));
    }
    // Does nothing for the arithmetic types; for a class type it releases what the value owns.
    void destructValue(void* address) const noexcept override { static_cast<T*>(address)->~T(); }
    void copyValue(void* destination, const void* source) const override {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    }
    void moveValue(void* destination, void* source) const override {
        *static_cast<T*>(destination) = std::move(*static_cast<T*>(source));
    }
    void collectMemoryUsage(const void*, Norix::DataObjects::IMemoryUsageCollector&) const override {}
};

/// The stand-in definition of T under `name` (not registered).
template <class T>
Norix::SharedPtr<Norix::DataObjects::TypeDefinition> makeStandInType(const char16_t* name) {
    using namespace Norix::DataObjects;
    // Decided by the language trait, not by name: bool, int32_t, float and double take this
    // branch.
    if constexpr (std::is_trivially_copyable_v<T>) {
        return Norix::makeSharedPtr<TrivialTypeDefinition>(Norix::String(name), sizeof(T), alignof(T),
                                                           Norix::makeAutoPtr<StandInOperators<T>>(), nullptr);
    } else {
        return Norix::makeSharedPtr<NontrivialTypeDefinition>(Norix::String(name), sizeof(T), alignof(T),
                                                              Norix::makeAutoPtr<StandInOperators<T>>(), nullptr);
    }
}

template <class T>
void registerStandIn(const char16_t* name) {
    using Norix::DataObjects::TypeDatabase;
    const Norix::String canonical(name);
    if (!TypeDatabase::lookupTypeDefinition(canonical)) {
        TypeDatabase::registerNativeType(makeStandInType<T>(name), Norix::TypeIndex::of<T>());
    }
    // Runs outside the condition, so the C++ type is tied to the name even when the definition
    // came from elsewhere.
    TypeDatabase::registerCanonicalTypeName(Norix::TypeIndex::of<T>(), canonical);
}

/// Registers the five stand-ins the database lacks, with their canonical names.
inline void registerStandInValueTypes() {
    registerStandIn<bool>(u"bool");
    registerStandIn<int32_t>(u"int32");
    // makeSampleType looks up "flt32" and "string", so those registrations must come before it is
    // called.
    registerStandIn<float>(u"flt32");
    registerStandIn<double>(u"flt64");
    registerStandIn<Norix::String>(u"string");
}

} // namespace NorixTest
