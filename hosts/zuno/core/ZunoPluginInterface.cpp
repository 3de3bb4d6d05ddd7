#include "zuno/ZunoPluginInterface.h"

namespace ZnUtils {

// The core's default: an instance that only holds parameter values has
// nothing to prepare for a frame.
void ZunoPluginInterface::frameBegin(ZunoRenderer *) {}

} // namespace ZnUtils
