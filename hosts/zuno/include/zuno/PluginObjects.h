#ifndef ZUNO_PLUGIN_OBJECTS_H
#define ZUNO_PLUGIN_OBJECTS_H

// The plug-in object model shared by the renderer core and its plug-in
// libraries. Both sides call these objects through their virtual tables, so
// the order of the virtual operations below is part of the contract and must
// not change. The bodies are inline: each library that derives from these
// classes carries its own copy.

#include <cstdint>
#include <cstring>

/// Interface ids of the object model itself.
inline constexpr uint64_t kPluginLibVersionInfoInterfaceId = 2022030201ull;
inline constexpr uint64_t kZunoPluginHostInterfaceId = 2022030901ull;
inline constexpr uint64_t kZunoPluginInterfaceId = 0x7776FFFFull;

class PluginBase;

/// An interface that can be attached to a `PluginBase`.
class PluginInterface {
public:
  virtual ~PluginInterface() = default;
  virtual uint64_t getInterfaceId() = 0;
  virtual PluginBase *getOwner() = 0;
  /// A static text, or null.
  virtual const char *getName() { return nullptr; }
  /// Tells the owner (when there is one) that this interface is released.
  virtual void forwardToOwner();
};

/// One attached interface.
struct InterfaceListNode {
  PluginInterface *iface;
  int32_t owned;
  InterfaceListNode *next;
};

/// Root of descriptors, instances and library descriptors: a list of
/// attached interfaces, newest first.
class PluginBase {
public:
  PluginBase() = default;
  PluginBase(const PluginBase &) = delete;
  PluginBase &operator=(const PluginBase &) = delete;

  /// Frees the list from its tail to its head; owned interfaces are
  /// released through `forwardToOwner` first.
  virtual ~PluginBase() {
    InterfaceListNode *reversed = nullptr;
    while (interfaces_) {
      InterfaceListNode *next = interfaces_->next;
      interfaces_->next = reversed;
      reversed = interfaces_;
      interfaces_ = next;
    }
    while (reversed) {
      InterfaceListNode *next = reversed->next;
      if (reversed->owned == 1 && reversed->iface)
        reversed->iface->forwardToOwner();
      delete reversed;
      reversed = next;
    }
  }

  /// The newest attached interface with this id, or null.
  virtual PluginInterface *queryInterface(uint64_t id) {
    for (InterfaceListNode *n = interfaces_; n; n = n->next)
      if (n->iface && n->iface->getInterfaceId() == id)
        return n->iface;
    return nullptr;
  }

  virtual void onInterfaceReleased(PluginInterface *) {}

  /// Attaches at the head of the list. Throws when the node cannot be
  /// allocated.
  virtual bool addInterface(PluginInterface *iface, int owned) {
    interfaces_ = new InterfaceListNode{iface, owned, interfaces_};
    return true;
  }

  /// Detaches the newest node holding exactly this pointer, without
  /// releasing the interface.
  virtual bool removeInterface(PluginInterface *iface) {
    for (InterfaceListNode **link = &interfaces_; *link; link = &(*link)->next) {
      if ((*link)->iface == iface) {
        InterfaceListNode *gone = *link;
        *link = gone->next;
        delete gone;
        return true;
      }
    }
    return false;
  }

private:
  InterfaceListNode *interfaces_ = nullptr;
};

inline void PluginInterface::forwardToOwner() {
  if (PluginBase *owner = getOwner())
    owner->onInterfaceReleased(this);
}

class PluginDesc;

/// Base of plug-in instances.
class Plugin : public PluginBase {
public:
  Plugin() = default;
  ~Plugin() override { delete[] name_; }

  virtual PluginDesc *getDesc() { return nullptr; }

  /// Stores an owned copy of the text; null leaves no name.
  virtual void setName(const char *text) {
    delete[] name_;
    name_ = nullptr;
    if (text) {
      size_t size = std::strlen(text) + 1;
      name_ = new char[size];
      std::memcpy(name_, text, size);
    }
  }

  /// The owned name, or null.
  const char *name() const { return name_; }

private:
  int64_t reserved_ = -1; // never read; kept for the layout
  char *name_ = nullptr;
};

/// Base of plug-in descriptors.
class PluginDesc : public PluginBase {
public:
  virtual uint64_t getClassId() = 0;
  virtual Plugin *createInstance() = 0;
  virtual void deleteInstance(Plugin *instance) = 0;
  virtual bool supportsInterface(uint64_t id) = 0;
  virtual const char *getTypeName() = 0;
  virtual void registerWithHost(PluginBase *) {}
  virtual void unregisterFromHost(PluginBase *) {}
  virtual intptr_t reservedQueryA() { return 0; }
  virtual const char *getInfoText() = 0;
  virtual intptr_t reservedQueryB() { return 0; }
  virtual intptr_t reservedQueryC() { return 0; }
};

/// What `PluginLibDesc::enumerateDescs` calls: its first virtual operation
/// receives each descriptor and answers 0 to stop.
class PluginDescVisitor {
public:
  virtual int visit(PluginDesc *desc) = 0;

protected:
  ~PluginDescVisitor() = default;
};

/// The descriptor of a whole plug-in library.
class PluginLibDesc : public PluginBase {
public:
  virtual const char *getName() = 0;
  virtual const char *getDescription() = 0;
  /// With null answers the number of descriptors; otherwise visits them and
  /// answers how many were handed to the visitor.
  virtual int enumerateDescs(PluginDescVisitor *visitor) = 0;
};

/// The version-info interface of a plug-in library descriptor.
class PluginLibVersionInfoInterface : public PluginInterface {
public:
  virtual int getApiMajorVersion() = 0;
};

/// The one export of a plug-in library.
extern "C" {
typedef PluginLibDesc *(*GetLibDescFunction)();
}

#endif // ZUNO_PLUGIN_OBJECTS_H
