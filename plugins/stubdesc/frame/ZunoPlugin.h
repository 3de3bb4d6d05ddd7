#ifndef STUBDESC_FRAME_ZUNO_PLUGIN_H
#define STUBDESC_FRAME_ZUNO_PLUGIN_H

#include "zuno/PluginObjects.h"
#include "zuno/ZunoPluginInterface.h"

namespace ZnUtils {

class ZunoPluginDesc;

/// Base of every renderer plug-in instance: a `Plugin` with the renderer
/// plug-in interface part. It holds the creating descriptor and, when that
/// descriptor's description is complete, a value list of its own.
class ZunoPlugin : public Plugin, public ZunoPluginInterface {
public:
  /// Throws what the core's `newParameterList` throws; nothing stays built.
  explicit ZunoPlugin(ZunoPluginDesc *creator);
  /// Hands the value list back to the description that made it.
  ~ZunoPlugin() override;

  /// 0x7776FFFF gives the plug-in interface part; other ids go to the
  /// attached interfaces.
  PluginInterface *queryInterface(uint64_t id) override;
  PluginDesc *getDesc() override;
};

} // namespace ZnUtils

#endif // STUBDESC_FRAME_ZUNO_PLUGIN_H
