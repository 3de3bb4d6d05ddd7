/*
 * Announces a descriptor to a host and withdraws it again, asking the host for its interface on
 * each call.
 */
#include "frame/ZunoPluginDesc.h"

#include "zuno/ZunoPluginInterface.h"

namespace ZnUtils {

namespace {

ZunoPluginHostInterface *hostInterfaceOf(PluginBase *host) {
  if (!host)
    return nullptr;
  // A null answer stays null through the cast, so callers need a single check for both cases.
  return static_cast<ZunoPluginHostInterface *>(host->queryInterface(kZunoPluginHostInterfaceId));
}

} // namespace

void ZunoPluginDesc::registerWithHost(PluginBase *host) {
  ZunoPluginHostInterface *iface = hostInterfaceOf(host);
  if (!iface)
    return;
  iface->registerPlugin(this);
  // Without a complete description the descriptor is still registered, but no parameters follow.
  if (parameterListDesc)
    parameterListDesc->registerParameters(iface, this);
}

void ZunoPluginDesc::unregisterFromHost(PluginBase *host) {
  if (ZunoPluginHostInterface *iface = hostInterfaceOf(host))
    iface->unregisterPlugin(this);
}

} // namespace ZnUtils
