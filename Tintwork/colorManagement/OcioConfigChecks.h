#pragma once
// What a colour configuration may make the OpenColorIO-backed manager load,
// checked before the library reads more than the configuration's text: the
// text's size and its number of objects (colour spaces, looks, view and named
// transforms, aliases of them), and the files its file transforms name.

#include <OpenColorIO/OpenColorIO.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "NorixLib/base/Optional.h"

namespace Norix::OcioConfigChecks {

/// The largest configuration text read (bytes).
inline constexpr int64_t kMaxConfigBytes = 16 << 20;
/// The most tagged objects and aliases a configuration may hold.
inline constexpr int32_t kMaxConfigObjects = 4096;
/// The largest file a file transform may name (bytes).
inline constexpr int64_t kMaxTransformFileBytes = int64_t(256) << 20;

/// The number of YAML tags ("!<") and alias references ("*name" after a
/// blank, a dash or a colon) in the text: an upper bound of the objects the
/// library makes of it.
int64_t countConfigObjects(std::string_view text);

/// The text of the regular file at the UTF-8 path when it is at most
/// kMaxConfigBytes long and holds at most kMaxConfigObjects objects.
Optional<std::string> readConfigText(const std::string& path);

/// True when every file transform of the configuration's colour spaces,
/// looks, view transforms and named transforms (inside groups too) that the
/// context resolves names a regular file of at most kMaxTransformFileBytes.
/// Names the context cannot resolve are left to the library, which fails
/// their conversions.
bool fileTransformsAreSound(const OCIO_NAMESPACE::Config& config, const OCIO_NAMESPACE::Context& context);

} // namespace Norix::OcioConfigChecks
