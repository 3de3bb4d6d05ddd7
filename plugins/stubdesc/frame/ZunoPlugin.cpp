/*
 * Ties an instance's value list to the description that creates it and later takes it back.
 */
#include "frame/ZunoPlugin.h"

#include "frame/ZunoPluginDesc.h"

namespace ZnUtils {

ZunoPlugin::ZunoPlugin(ZunoPluginDesc *creator) {
  desc = creator;
  if (creator && creator->parameterListDesc)
    parameterList = creator->parameterListDesc->newParameterList();
}

ZunoPlugin::~ZunoPlugin() {
  // The descriptor must outlive its instances, because the list is released through the
  // descriptor's description.
  if (desc && parameterList && desc->parameterListDesc)
    desc->parameterListDesc->deleteParameterList(parameterList);
  parameterList = nullptr;
}

PluginInterface *ZunoPlugin::queryInterface(uint64_t id) {
  if (id == kZunoPluginInterfaceId)
    return static_cast<ZunoPluginInterface *>(this);
  return PluginBase::queryInterface(id);
}

PluginDesc *ZunoPlugin::getDesc() { return desc; }

} // namespace ZnUtils
