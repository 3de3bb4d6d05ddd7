// The file-system entry points of CppParser: hints files read from disk and
// the formatter program's path.

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/platform/FileAccess.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/utility/parsers/CppParser.h"

namespace Norix {

void CppParser::addCppHintsFile(const Io::Path& file) {
    const Platform::FileBytes read = Platform::readWholeFile(file.genericStr().toStdString());
    if (!read.bytes) {
        // As the text reader does: the error text stands in for the content.
        addCppHintsFile(Exception::fileAccess(file).whatString());
        return;
    }
    addCppHintsFile(Detail::decodeText(read.bytes->data(), int64_t(read.bytes->size())));
}

void CppParser::setClangFormatPath(const Io::Path& path) { m_clangFormatPath = path.genericStr(); }

} // namespace Norix
