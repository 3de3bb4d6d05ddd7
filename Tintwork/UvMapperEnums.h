#pragma once
// The enumerations of UV mapping with their registered item names, and the
// lookup of an item by name (the refusal names the enumeration and its items).

#include <cstdint>
#include <string_view>

#include "NorixLib/base/Expected.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"

namespace Norix {

/// Where the uvw of a point comes from: "uvw", "world", "local", "forceEnviro".
enum class UvMapperMode : int32_t { Uvw = 0, World = 1, Local = 2, ForceEnviro = 3 };
/// How one coordinate folds into [0, 1]: "NoTiling", "Repeat", "Mirror", "Clamp".
enum class UvWrapMode : int32_t { NoTiling = 0, Repeat = 1, Mirror = 2, Clamp = 3 };
/// The projection of a ray direction: "Spherical", "Screen", "Dome", "Cross", "MirrorBall".
enum class UvEnviroMapping : int32_t { Spherical = 0, Screen = 1, Dome = 2, Cross = 3, MirrorBall = 4 };
/// The uvw plane of the placement: "uv", "vw", "wu".
enum class UvPlaneSelection : int32_t { Uv = 0, Vw = 1, Wu = 2 };

TINTWORK_API Expected<UvMapperMode, String> parseUvMapperMode(std::string_view name);
TINTWORK_API Expected<UvWrapMode, String> parseUvWrapMode(std::string_view name);
TINTWORK_API Expected<UvEnviroMapping, String> parseUvEnviroMapping(std::string_view name);
TINTWORK_API Expected<UvPlaneSelection, String> parseUvPlaneSelection(std::string_view name);

/// True when the stored value is one of the enumeration's items.
inline bool isValid(UvMapperMode v) { return uint32_t(v) <= 3u; }
inline bool isValid(UvWrapMode v) { return uint32_t(v) <= 3u; }
inline bool isValid(UvEnviroMapping v) { return uint32_t(v) <= 4u; }
inline bool isValid(UvPlaneSelection v) { return uint32_t(v) <= 2u; }

} // namespace Norix
