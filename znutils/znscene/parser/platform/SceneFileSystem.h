#pragma once
// What the scene parser needs of the operating system (files, the working
// directory and the environment): a thin adapter over the core platform
// layer.

#include <cstdint>
#include <memory>

#include "znutils/core/CharString.h"
#include "znutils/znscene/parser/TextSource.h"

namespace ZnUtils::SceneFileSystem {

/// Why a file source could not be made.
enum class OpenFailure {
  None,
  Missing,    ///< no such file, or a folder
  NotRegular, ///< a FIFO, a device or a link to one: reading could block or never end
  Other,      ///< it exists but cannot be opened (errorText says why: rights, too many open files, ...)
};

/// A file source that is already open for reading, or null with the reason.
/// The source may be closed and opened again by its name later (kept scene
/// files are closed once read); it then opens only while the name still
/// denotes the same, unchanged file.
std::unique_ptr<TextSource> openFile(const CharString &path, OpenFailure &failure, CharString &errorText);
/// The process's working directory, empty when unknown.
CharString currentDirectory();
/// True when the variable is set to "1".
bool environmentFlag(const char *name);
/// The variable's text, null when it is not set.
const char *environmentText(const char *name);

} // namespace ZnUtils::SceneFileSystem
