/*
 * Keeps one process-wide table, created and filled on the first getBuildInfo call, which the
 * namespace-scope constant at the end makes during start-up.
 */
#include "znutils/core/BuildInfo.h"

#include <string>

namespace ZnUtils {
namespace {

#ifdef ZN_BUILD_DATE
constexpr const char *kBuildDate = ZN_BUILD_DATE;
#else
constexpr const char *kBuildDate = __DATE__;
#endif
constexpr const char *kRevision = "";

} // namespace

const char *buildDate() { return kBuildDate; }

void initBuildInfo(BuildInfoMap &map) {
  const std::string value = std::string(kRevision) + " " + kBuildDate + " " + __TIME__;
  map.findOrInsert("zunorevision").value() = CharString(value.c_str());
}

BuildInfoMap &getBuildInfo() {
  static BuildInfoMap map(10, 0.8f, 0.25f);
  // A static initializer runs once, so the table is filled a single time, after map exists.
  static const bool filled = (initBuildInfo(map), true);
  (void)filled;
  return map;
}

namespace {
// Filled at start-up like the other tables of the process.
const bool kFilledAtStartup = (getBuildInfo(), true);
} // namespace

} // namespace ZnUtils
