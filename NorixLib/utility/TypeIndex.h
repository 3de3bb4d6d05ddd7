#pragma once
// Identity of a native type: a 64-bit hash of its decorated name that is
// the same in every module and every run of a build (the key of typed maps),
// its readable name and its decorated name. The hash alone does not prove
// that two indices name one type. On this platform the decorated name is the
// Itanium-ABI mangled name (less the "*" that marks local types).

#include <cstdint>
#include <typeinfo>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API TypeIndex {
public:
    template <class T>
    static TypeIndex of() noexcept {
        return TypeIndex(typeid(T));
    }
    explicit TypeIndex(const std::type_info& info) noexcept : m_info(&info) {}

    /// The demangled type name.
    String getName() const;
    /// hashBytes of the decorated name.
    uint64_t getHash() const noexcept;
    /// The decorated name, one unit per byte.
    String getInternalName() const;
    bool operator==(const TypeIndex& other) const noexcept { return *m_info == *other.m_info; }
    /// The run-time type information; its hash_code agrees with operator==.
    const std::type_info& getTypeInfo() const noexcept { return *m_info; }

private:
    const std::type_info* m_info;
};

namespace Detail {
/// The library's 64-bit byte hash: FNV-1a steps with extra mixing after every byte.
NORIX_API uint64_t hashBytes(const void* bytes, uint64_t size) noexcept;
} // namespace Detail

} // namespace Norix
