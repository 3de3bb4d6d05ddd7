#pragma once
// What the map-data fuzz target and its seed program share: a class byte
// (taken modulo the class count) chooses the map, the rest of the input is
// that map's data object in the binary stored form.

#include <cstdint>

namespace TintworkFuzz {

inline constexpr const char16_t* kMapClasses[] = {
    u"Pellam.CheckerMap",     u"Pellam.FalloffMap",   u"Pellam.FresnelMap", u"Pellam.FrontBackMap",
    u"Pellam.RaySwitcherMap", u"Pellam.ColorMathMap", u"Pellam.NoiseMap",   u"Pellam.MixMap",
};
inline constexpr int32_t kMapClassCount = int32_t(sizeof kMapClasses / sizeof kMapClasses[0]);

} // namespace TintworkFuzz
