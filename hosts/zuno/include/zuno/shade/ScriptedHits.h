#pragma once
// The text form of the hits a HostShadeContext's traceRay answers: one hit a
// line, as KEY=VALUE words ("#" starts a comment line):
//
//   d=DISTANCE              the distance along the ray (required, finite)
//   n=X,Y,Z                 the shading normal (default 0,0,1)
//   g=X,Y,Z                 the geometric normal (default: the shading normal)
//   node=ID[,KIND]          the hit node (default 0,0)
//   material=NAME           the hit material's name (default empty)
//   t=R,G,B                 the transparency (default 0,0,0: opaque)
//   back=0|1                a back-side hit (default 0)

#include <string>
#include <string_view>
#include <vector>

#include "zuno/Export.h"
#include "zuno/shade/HostShadeContext.h"

namespace Zuno {

inline constexpr size_t kMaxScriptedHitBytes = size_t(1) << 20;

/// The hits of the text form; false with a message naming the line on a fault.
ZUNO_API bool parseScriptedHits(std::string_view text, std::vector<HostShadeContext::ScriptedHit>& hits,
                                std::string& error);
/// The same from a file (at most kMaxScriptedHitBytes).
ZUNO_API bool readScriptedHitsFile(const std::string& path, std::vector<HostShadeContext::ScriptedHit>& hits,
                                   std::string& error);

} // namespace Zuno
