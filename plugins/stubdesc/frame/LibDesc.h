#ifndef STUBDESC_FRAME_LIB_DESC_H
#define STUBDESC_FRAME_LIB_DESC_H

#include "frame/Registry.h"
#include "zuno/PluginObjects.h"

namespace StubDesc {

inline constexpr int kApiMajorVersion = 6;

namespace detail {

/// The library-descriptor part, so that its `getName` and the one of the
/// version-info part stay two operations.
class LibDescPart : public PluginLibDesc {
public:
  const char *getName() override { return "Dummy Library"; }
  const char *getDescription() override { return ""; }
};

class VersionInfoPart : public PluginLibVersionInfoInterface {
public:
  uint64_t getInterfaceId() override { return kPluginLibVersionInfoInterfaceId; }
  PluginBase *getOwner() override { return nullptr; }
  const char *getName() override { return "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE"; }
  int getApiMajorVersion() override { return kApiMajorVersion; }
};

} // namespace detail

/// The library descriptor: enumerates the registration list and answers the
/// version-info interface. Its destruction frees the list's nodes.
class LibDesc final : public detail::LibDescPart, public detail::VersionInfoPart {
public:
  explicit LibDesc(Registry &registry) : registry_(registry) {}
  ~LibDesc() override { registry_.freeNodes(); }

  PluginInterface *queryInterface(uint64_t id) override;
  /// Null: the count. Otherwise visits from the head until the visitor
  /// answers 0 and answers how many it visited, that one included.
  int enumerateDescs(PluginDescVisitor *visitor) override;

private:
  Registry &registry_;
};

} // namespace StubDesc

#endif // STUBDESC_FRAME_LIB_DESC_H
