/*
 * Turns item names into the values of the UV mapping enumerations. Each public function passes its
 * list of names to one shared search, which answers the value or a message.
 */
#include "Tintwork/UvMapperEnums.h"

#include <array>

namespace Norix {
namespace {

template <class E, std::size_t N>
Expected<E, String> parseItem(std::string_view name, const char* enumName, const std::array<const char*, N>& items) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == items[i]) {
            // The position is the value, so each list must follow its enumeration from 0 without
            // gaps: "local" at index 2 gives UvMapperMode::Local. Case counts, so "World" is
            // refused.
            return E(int32_t(i));
        }
    }
    const String given = String::fromUtf8(name.data(), int(name.size()), '?');
    String text;
    // For "xy" the message reads: 'xy' is no UvPlaneSelection item (uv, vw, wu).
    text << "'" << given << "' is no " << enumName << " item (";
    for (std::size_t i = 0; i < N; ++i) {
        text << (i == 0 ? "" : ", ") << items[i];
    }
    text << ").";
    return Unexpected(std::move(text));
}

} // namespace

Expected<UvMapperMode, String> parseUvMapperMode(std::string_view name) {
    return parseItem<UvMapperMode>(name, "Mode", std::array{"uvw", "world", "local", "forceEnviro"});
}

Expected<UvWrapMode, String> parseUvWrapMode(std::string_view name) {
    return parseItem<UvWrapMode>(name, "WrapMode", std::array{"NoTiling", "Repeat", "Mirror", "Clamp"});
}

Expected<UvEnviroMapping, String> parseUvEnviroMapping(std::string_view name) {
    return parseItem<UvEnviroMapping>(name, "EnviroMapping",
                                      std::array{"Spherical", "Screen", "Dome", "Cross", "MirrorBall"});
}

Expected<UvPlaneSelection, String> parseUvPlaneSelection(std::string_view name) {
    return parseItem<UvPlaneSelection>(name, "UvPlaneSelection", std::array{"uv", "vw", "wu"});
}

} // namespace Norix
