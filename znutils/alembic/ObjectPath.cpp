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
  if (!out.empty() && out.back() == '/')
    out.pop_back();
  return out;
}

ZnAbc::IObject findObject(const ZnAbc::IObject &top, const std::string &path, ObjectChain &ancestors) {
  ancestors.clear();
  if (path.empty())
    return {};
  ZnAbc::IObject current = top;
  size_t pos = 1;
  while (pos <= path.size()) {
    const size_t next = path.find('/', pos);
    const std::string name = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    if (!current.getChildHeader(name))
      return {};
    ancestors.push_back(current);
    current = ZnAbc::IObject(current, name);
    if (next == std::string::npos)
      break;
    pos = next + 1;
  }
  return current;
}

} // namespace ZnUtils
