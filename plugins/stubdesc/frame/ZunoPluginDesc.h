#ifndef STUBDESC_FRAME_ZUNO_PLUGIN_DESC_H
#define STUBDESC_FRAME_ZUNO_PLUGIN_DESC_H

#include "zuno/PluginObjects.h"
#include "zuno/ZunoParameterListDesc.h"

namespace ZnUtils {

/// Base of every renderer plug-in descriptor: the embedded parameter-list
/// description and the operations shared by all types.
class ZunoPluginDesc : public PluginDesc {
public:
  ZunoPluginDesc() = default;

  /// Destroys the instance through its virtual destructor; null is ignored.
  void deleteInstance(Plugin *instance) override { delete instance; }
  /// Registers with the host interface (2022030901) of `host`, then hands the
  /// parameters over; nothing for a null host or one without that interface.
  void registerWithHost(PluginBase *host) override;
  void unregisterFromHost(PluginBase *host) override;
  const char *getInfoText() override { return "Dummy"; }

  /// Null until the description is complete, then `&ownParameterListDesc`.
  ZunoParameterListDesc *parameterListDesc = nullptr;
  ZunoParameterListDesc ownParameterListDesc;
};

} // namespace ZnUtils

#endif // STUBDESC_FRAME_ZUNO_PLUGIN_DESC_H
