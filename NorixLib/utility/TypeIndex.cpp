/*
 * Derives names and a hash from a type's run-time type information; the hash and the internal name
 * share one decorated form, without a leading mark.
 */
#include "NorixLib/utility/TypeIndex.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

namespace Norix {

String TypeIndex::getName() const {
    int status = 0;
    char* demangled = abi::__cxa_demangle(m_info->name(), nullptr, nullptr, &status);
    String name = String::fromUtf8(status == 0 && demangled != nullptr ? demangled : m_info->name(), '?');
    // The demangler allocates with malloc; after a failure this frees null, which is allowed.
    std::free(demangled);
    return name;
}

namespace {
const char* decoratedName(const std::type_info& info) noexcept {
    const char* name = info.name();
    return (name[0] == '*' || name[0] == '.') ? name + 1 : name;
}
} // namespace

uint64_t TypeIndex::getHash() const noexcept {
    const char* name = decoratedName(*m_info);
    return Detail::hashBytes(name, std::strlen(name));
}

String TypeIndex::getInternalName() const { return String::fromAscii(decoratedName(*m_info)); }

uint64_t Detail::hashBytes(const void* bytes, uint64_t size) noexcept {
    const auto* b = static_cast<const unsigned char*>(bytes);
    uint64_t state = 0xcbf29ce484222325ull;
    for (uint64_t i = 0; i < size; ++i) {
        // The multiplication puts the byte into both 32-bit halves: 0x41 becomes
        // 0x0000004100000041.
        state ^= uint64_t(b[i]) * 0x100000001ull;
        state *= 0x100000001b3ull;
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
    }
    return state;
}

} // namespace Norix
