/*
 * Keeps attached interfaces in a singly linked list of nodes owned by the object. New nodes go to
 * the front, so lookup and removal meet the newest first, while destruction works from the tail.
 */
#include "znutils/core/PluginBase.h"


void PluginInterface::release() {
  if (PluginBase *owner = getOwner())
    owner->onInterfaceReleased(this);
}

PluginBase::~PluginBase() {
  // Oldest attachment first: detach the last node each time.
  while (interfaces) {
    Node **link = &interfaces;
    while ((*link)->next)
      link = &(*link)->next;
    // Unlinked before release, so a call back into this object no longer finds the node.
    Node *node = *link;
    *link = nullptr;
    if (node->owned == 1 && node->iface)
      node->iface->release();
    delete node;
  }
}

PluginInterface *PluginBase::queryInterface(uint64_t id) {
  for (Node *node = interfaces; node; node = node->next) {
    if (node->iface && node->iface->getInterfaceId() == id)
      return node->iface;
  }
  return nullptr;
}

void PluginBase::onInterfaceReleased(PluginInterface *) {}

// Duplicates are not detected; each attachment needs its own removal.
bool PluginBase::addInterface(PluginInterface *iface, int owned) {
  interfaces = new Node{iface, owned, interfaces};
  return true;
}

bool PluginBase::removeInterface(PluginInterface *iface) {
  for (Node **link = &interfaces; *link; link = &(*link)->next) {
    if ((*link)->iface == iface) {
      Node *node = *link;
      *link = node->next;
      delete node;
      return true;
    }
  }
  return false;
}
