#include "Tintwork/maps/MapPreparation.h"

#include <cstdio>

namespace Norix {

Expected<UvMapperEvaluation, String> prepareMapUvMapper(const Optional<UvMapperSettings>& uvMapper) {
    return UvMapperEvaluation::prepare(uvMapper ? *uvMapper : UvMapperSettings());
}

String enumRefusal(const char* map, const char* property, int32_t value, const char* enumName) {
    // snprintf, not std::to_string, whose digit table would keep the library from unloading.
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(value));
    String text;
    text << "The " << map << "'s \"" << property << "\" holds " << number << ", which is no " << enumName
         << " item.";
    return text;
}

} // namespace Norix
