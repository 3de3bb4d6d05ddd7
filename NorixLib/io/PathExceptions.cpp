// The exceptions of common/Exception.h that name a path: they are built
// here, beside the path type, because common/ lies below io/.

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

Exception Exception::fileAccess(const Io::Path& path) {
    return Exception(String(u"Cannot open/read/write file ") << StringView(path.nativeStr()).quoted());
}

} // namespace Norix
