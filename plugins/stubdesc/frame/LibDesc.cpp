/*
 * Answers interface queries on the library descriptor and walks the registration list for a
 * visitor.
 */
#include "frame/LibDesc.h"

namespace StubDesc {

PluginInterface *LibDesc::queryInterface(uint64_t id) {
  if (id == kPluginLibVersionInfoInterfaceId)
    return static_cast<detail::VersionInfoPart *>(this);
  return PluginLibDesc::queryInterface(id);
}

int LibDesc::enumerateDescs(PluginDescVisitor *visitor) {
  if (!visitor)
    return static_cast<int>(registry_.count());
  int visited = 0;
  for (const PluginDescListNode *n = registry_.head(); n; n = n->next) {
    // Counted before the visit, so the descriptor that stops the walk is included: a 0 on the
    // second gives 2.
    ++visited;
    if (visitor->visit(n->desc) == 0)
      break;
  }
  return visited;
}

} // namespace StubDesc
