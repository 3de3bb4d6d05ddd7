#pragma once
// The address of a value nested inside an object value: a sequence of
// property definitions, each a property of the object type of the one
// before. Text form: the names joined by "."; numeric form: a mixed-radix
// number, first element in the least significant digit, radix (property
// count + 1) per level, digit (value index + 1).

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix::DataObjects {

class PropertyDefinition;
class TypeDefinition;

class NORIX_API PropertyPath {
public:
    using Elements = ArrayView<const PropertyDefinition* const>;
    enum class Enumerate : int32_t { Children = 0, Leaves = 1, All = 2 };

    PropertyPath() noexcept = default;
    PropertyPath(Elements elements);

    operator Elements() const noexcept { return {m_elements.data(), m_elements.size()}; }
    int32_t size() const noexcept { return m_elements.size(); }
    bool isEmpty() const noexcept { return m_elements.isEmpty(); }
    const PropertyDefinition* operator[](int32_t index) const noexcept { return m_elements[index]; }
    void add(const PropertyDefinition* element) { m_elements.add(element); }
    void pop() noexcept { m_elements.pop(); }
    bool operator==(const PropertyPath& other) const { return m_elements == other.m_elements; }

    static String toString(Elements path);
    /// Errors name the elements parsed so far: `a: Unknown property "b".`
    static Expected<PropertyPath, String> fromString(const TypeDefinition& type, StringView text);
    /// The path must be valid for the type. `radix`, when given, receives the
    /// product of the radices, or 0 when that product (and so the code)
    /// does not fit in 64 bits.
    static uint64_t encode(const TypeDefinition& type, Elements path, Optional<uint64_t&> radix = {});
    static Expected<PropertyPath, String> decode(const TypeDefinition& type, uint64_t code);
    static bool checkValidity(const TypeDefinition& type, Elements path);
    /// `type` is the type at the end of the prefix; the callback returns
    /// false to end the whole enumeration.
    static void enumeratePaths(const TypeDefinition& type, Function<bool(const PropertyPath&)> callback,
                               Enumerate mode, PropertyPath prefix = PropertyPath());

private:
    Stack<const PropertyDefinition*, HybridAllocator<const PropertyDefinition*, 4>> m_elements;
};

} // namespace Norix::DataObjects
