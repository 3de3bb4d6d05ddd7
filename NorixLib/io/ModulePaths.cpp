// The path forms of the module files of platform/SystemHelpers.h, defined
// here beside Io::Path.

#include "NorixLib/io/Path.h"
#include "NorixLib/platform/SystemHelpers.h"

namespace Norix {

Io::Path getExecutableFilePath() { return Io::Path(Detail::executableFilePathText()); }

Io::Path getModuleFilePath(const void* address) { return Io::Path(Detail::moduleFilePathText(address)); }

} // namespace Norix
