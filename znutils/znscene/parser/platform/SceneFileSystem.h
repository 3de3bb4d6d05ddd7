#pragma once
// What the scene parser needs of the operating system (files, the working
// directory and the environment): a thin adapter over the core platform
// layer.

#include <memory>

#include "znutils/core/CharString.h"
#include "znutils/znscene/parser/TextSource.h"

namespace ZnUtils::SceneFileSystem {

/// A file source that is already open for reading, or null when the file
/// cannot be opened (a folder counts as not openable). A name that exists
/// but is no regular file (a FIFO, a device, a link to one) is not opened,
/// since reading it could block or never end: null with notRegular set.
std::unique_ptr<TextSource> openFile(const CharString &path, bool &notRegular);
/// The process's working directory, empty when unknown.
CharString currentDirectory();
/// True when the variable is set to "1".
bool environmentFlag(const char *name);
/// The variable's text, null when it is not set.
const char *environmentText(const char *name);

} // namespace ZnUtils::SceneFileSystem
