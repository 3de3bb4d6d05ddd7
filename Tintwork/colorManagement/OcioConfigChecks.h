#pragma once
// What a colour configuration may make the OpenColorIO-backed manager load,
// checked before the library reads more than the configuration's text: the
// text's size, its number of spaces and other objects, and the files its
// file transforms name.

#include <OpenColorIO/OpenColorIO.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "NorixLib/base/Expected.h"

namespace Norix::OcioConfigChecks {

/// The largest configuration text read (bytes).
inline constexpr int64_t kMaxConfigBytes = 16 << 20;
/// The most colour spaces, looks, view and named transforms (with alias
/// references, which may repeat any of them) a configuration may hold: the
/// library adds each in a time that grows with those before it, so that
/// 2048 take about a second and 10,000 some twenty.
inline constexpr int64_t kMaxConfigSpaces = 2048;
/// The most tagged objects of any kind (transforms included).
inline constexpr int64_t kMaxConfigObjects = 65536;
/// The largest file a file transform may name (bytes): real LUT texts
/// are at most tens of megabytes, and the library takes some seven times a
/// file's size to read it.
inline constexpr int64_t kMaxTransformFileBytes = int64_t(32) << 20;

struct ConfigObjectCount {
    int64_t spaces = 0;   ///< colour-space, look, view- and named-transform tags and alias references
    int64_t objects = 0;  ///< every tag and alias reference
};

/// The YAML tags ("!<Name>") and alias references ("*name" after a blank,
/// a dash, a colon, a bracket or a comma) of the text: upper bounds of what
/// the library makes of it.
ConfigObjectCount countConfigObjects(std::string_view text);

/// The text of the regular file at the UTF-8 path when it is at most
/// kMaxConfigBytes long and its counts are within the limits above;
/// otherwise why not (the file's refusal of RegularFile.h, or "the
/// configuration holds more than N colour spaces, looks and transforms" /
/// "... more than N objects").
Expected<std::string, std::string> readConfigText(const std::string& path);

/// Empty when every file transform of the configuration's colour spaces,
/// looks, view transforms and named transforms (inside groups too) that the
/// context resolves names a regular file of at most kMaxTransformFileBytes;
/// otherwise "the file transform of colour space NAME: " (or look, view
/// transform, named transform) and the file's refusal. Names the context
/// cannot resolve are left to the library, which fails their conversions.
std::string fileTransformRefusal(const OCIO_NAMESPACE::Config& config, const OCIO_NAMESPACE::Context& context);

} // namespace Norix::OcioConfigChecks
