#include "Tintwork/maps/EnumRefusal.h"

#include <cstdio>

namespace Norix {

Unexpected<String> refuseEnumValue(const char* map, const char* property, int32_t value, const char* enumName) {
    // snprintf, not std::to_string: the latter's digit table is a unique
    // symbol, which would keep the library from unloading.
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(value));
    String text;
    text << "The " << map << "'s \"" << property << "\" holds " << number << ", which is no " << enumName
         << " item.";
    return Unexpected(std::move(text));
}

} // namespace Norix
