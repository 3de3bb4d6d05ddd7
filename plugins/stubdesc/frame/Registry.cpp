#include "frame/Registry.h"

namespace StubDesc {

void Registry::push(PluginDesc *desc) {
  // Allocate before counting, so a failed registration leaves the count
  // equal to the length of the list.
  head_ = new PluginDescListNode{desc, head_};
  ++count_;
}

void Registry::freeNodes() {
  while (head_) {
    PluginDescListNode *next = head_->next;
    delete head_;
    head_ = next;
  }
}

} // namespace StubDesc
