#pragma once
// Whether a path names a regular file before it is opened: a FIFO would
// block the opening thread, a device such as /dev/zero never ends. Paths
// that come from outside (LUT settings, colour configurations and the files
// they name) open only when this answers true.

#include <cstdint>
#include <string>

#include "NorixLib/base/Optional.h"
#include "NorixLib/io/VirtualFileSystem.h"

namespace Norix::ColorFiles {

/// The size of the regular file at the UTF-8 path (links followed); none for
/// a missing entry, a folder, a FIFO, a device or a socket.
Optional<int64_t> regularFileSize(const std::string& path);

/// True when the file system is not the operating system's own (its entries
/// are bytes it holds) or when the path names a regular file there.
bool opensAsRegularFile(const Io::IVirtualFileSystem& fileSystem, const Io::Path& path);

} // namespace Norix::ColorFiles
