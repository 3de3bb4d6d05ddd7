#pragma once
// Decimal text of an integer. The library avoids std::to_string, whose digit
// table is a unique symbol that would keep the library from unloading.

#include <cstdint>
#include <cstdio>
#include <string>

namespace Norix::Detail {

inline std::string decimalText(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

} // namespace Norix::Detail
