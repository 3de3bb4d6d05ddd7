#pragma once
// Extensible objects: interfaces attached at run time and found again by a
// 64-bit identifier. The newest attachment is found first.

#include <cstdint>

class PluginBase;

/// An extension interface of a PluginBase.
class PluginInterface {
public:
  virtual ~PluginInterface() = default;
  virtual uint64_t getInterfaceId() = 0;
  virtual PluginBase *getOwner() = 0;
  /// Null unless the interface names itself.
  virtual const char *getInterfaceName() { return nullptr; }
  /// Tells the owner; interfaces that own their memory delete themselves.
  virtual void release();
};

class PluginBase {
public:
  PluginBase() = default;
  PluginBase(const PluginBase &) = delete;
  PluginBase &operator=(const PluginBase &) = delete;
  /// Frees the attachments oldest first, releasing the owned ones.
  virtual ~PluginBase();

  /// First attached interface with the identifier, or null.
  virtual PluginInterface *queryInterface(uint64_t id);
  /// Called by an interface being released; does nothing here.
  virtual void onInterfaceReleased(PluginInterface *iface);
  /// owned 1: the object releases the interface when destroyed.
  virtual bool addInterface(PluginInterface *iface, int owned);
  /// Detaches the first attachment of iface without releasing it.
  virtual bool removeInterface(PluginInterface *iface);

private:
  struct Node {
    PluginInterface *iface;
    int32_t owned;
    Node *next;
  };
  Node *interfaces = nullptr;
};

namespace ZnUtils {
using ::PluginBase;
using ::PluginInterface;
} // namespace ZnUtils
