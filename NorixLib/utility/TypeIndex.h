#pragma once
// Identity of a native type, with its readable name. The general utilities
// extend it; the foundation core needs identity and the name only.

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
    bool operator==(const TypeIndex& other) const noexcept { return *m_info == *other.m_info; }

private:
    const std::type_info* m_info;
};

} // namespace Norix
