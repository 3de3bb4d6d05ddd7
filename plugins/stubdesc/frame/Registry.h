#ifndef STUBDESC_FRAME_REGISTRY_H
#define STUBDESC_FRAME_REGISTRY_H

#include <cstdint>

#include "zuno/PluginObjects.h"

namespace StubDesc {

/// One registered descriptor.
struct PluginDescListNode {
  PluginDesc *desc;
  PluginDescListNode *next;
};

/// The registration list: every descriptor goes in at the front, so the list
/// holds them in the reverse of the registration order. Filled while the
/// library loads and only read afterwards, so it takes no lock.
class Registry {
public:
  Registry() = default;
  ~Registry() { freeNodes(); }
  Registry(const Registry &) = delete;
  Registry &operator=(const Registry &) = delete;

  /// Puts `desc` at the head. Throws when the node cannot be allocated; the
  /// count then stays as it was.
  void push(PluginDesc *desc);

  /// Frees every node from the head on; the count keeps its value.
  void freeNodes();

  const PluginDescListNode *head() const { return head_; }
  uint32_t count() const { return count_; }

private:
  PluginDescListNode *head_ = nullptr;
  uint32_t count_ = 0;
};

} // namespace StubDesc

#endif // STUBDESC_FRAME_REGISTRY_H
