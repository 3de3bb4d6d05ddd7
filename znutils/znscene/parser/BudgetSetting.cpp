/*
 * Turns a decimal environment setting in MiB into a byte count that fits int64_t.
 */
#include "znutils/znscene/parser/BudgetSetting.h"

#include "znutils/znscene/parser/platform/SceneFileSystem.h"

namespace ZnUtils {

std::optional<int64_t> budgetFromEnvironment(const char *variable) {
  const char *text = SceneFileSystem::environmentText(variable);
  if (!text || !*text)
    return std::nullopt;
  int64_t mebibytes = 0;
  for (const char *c = text; *c; ++c) {
    // Tested before multiplying, so the product cannot overflow; signs and spaces are refused too.
    if (*c < '0' || *c > '9' || mebibytes > (INT64_MAX >> 20) / 10)
      return std::nullopt;
    mebibytes = mebibytes * 10 + (*c - '0');
  }
  // The digit loop can end slightly above the limit, hence this second test. "512" gives
  // 536870912.
  if (mebibytes <= 0 || mebibytes > (INT64_MAX >> 20))
    return std::nullopt;
  return mebibytes << 20;
}

} // namespace ZnUtils
