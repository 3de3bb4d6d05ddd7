#include "NorixLib/utility/TypeIndex.h"

#include <cxxabi.h>

#include <cstdlib>

namespace Norix {

String TypeIndex::getName() const {
    int status = 0;
    char* demangled = abi::__cxa_demangle(m_info->name(), nullptr, nullptr, &status);
    String name = String::fromUtf8(status == 0 && demangled != nullptr ? demangled : m_info->name(), '?');
    std::free(demangled);
    return name;
}

} // namespace Norix
