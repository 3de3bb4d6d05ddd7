/*
 * Builds an object path's key form in one pass over its characters, then corrects the two ends.
 */
#include "znutils/alembic/ObjectPath.h"

namespace ZnUtils {

std::string normaliseObjectPath(const std::string &path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i] == '\\' ? '/' : path[i];
    if (c == '/' && i > 0 && !out.empty() && out.back() == '/')
      continue;
    out += c;
  }
  if (out.empty() || out[0] != '/')
    out.insert(out.begin(), '/');
  // Coming after the insert, this turns an empty path into the empty text as well.
  if (!out.empty() && out.back() == '/')
    out.pop_back();
  return out;
}

} // namespace ZnUtils
