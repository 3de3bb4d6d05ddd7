/*
 * Keeps the registered descriptors and, for each, a pointer to the parameter list it handed over.
 * A descriptor has to be registered before its parameters are accepted; unregistering drops both
 * entries.
 */
#include "HostObject.h"

#include <algorithm>

namespace ZunoHost {

int HostInterface::registerPlugin(PluginDesc *desc) {
  if (!desc || isRegistered(desc))
    return 0;
  registered_.push_back(desc);
  return 1;
}

int HostInterface::unregisterPlugin(PluginDesc *desc) {
  auto it = std::find(registered_.begin(), registered_.end(), desc);
  if (it == registered_.end())
    return 0;
  registered_.erase(it);
  parameters_.erase(desc);
  return 1;
}

// Keeps the address of params and no copy, so the list must live as long as its entry. A later
// call replaces it.
void HostInterface::acceptParameters(PluginDesc *desc, const ZnUtils::ZunoParameterListDesc &params) {
  if (isRegistered(desc))
    parameters_[desc] = &params;
}

bool HostInterface::isRegistered(PluginDesc *desc) const {
  return std::find(registered_.begin(), registered_.end(), desc) != registered_.end();
}

const ZnUtils::ZunoParameterListDesc *HostInterface::parameters(PluginDesc *desc) const {
  auto it = parameters_.find(desc);
  return it == parameters_.end() ? nullptr : it->second;
}

// The interface is a member, so it is attached without the owned flag.
HostObject::HostObject() : host_(*this) { addInterface(&host_, 0); }

} // namespace ZunoHost
