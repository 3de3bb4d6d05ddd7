#pragma once
// Whether a path names a regular file before it is opened: a FIFO would
// block the opening thread, a device such as /dev/zero never ends, and a
// file of /proc reports 0 bytes and then reads data. Paths that come from
// outside (LUT settings, colour configurations and the files they name)
// open only when this answers true.

#include <cstdint>
#include <string>

#include "NorixLib/base/Optional.h"
#include "NorixLib/io/VirtualFileSystem.h"

namespace Norix::ColorFiles {

/// Why the entry at the UTF-8 path (links followed) cannot be read as a
/// regular file of at most maxBytes bytes: "\"PATH\" is not a regular file"
/// (a missing entry, a folder, a FIFO, a device or a socket), "\"PATH\"
/// reports 0 bytes but does not read as empty" or "\"PATH\" holds N bytes,
/// more than the limit of MAX bytes". Empty when it can; its size then in
/// `size`.
std::string regularFileRefusal(const std::string& path, int64_t maxBytes, int64_t* size = nullptr);

/// The size of the regular file at the UTF-8 path; none when
/// regularFileRefusal refuses it at any size.
Optional<int64_t> regularFileSize(const std::string& path);

/// True when the file system is not the operating system's own (its entries
/// are bytes it holds) or when the path names a regular file there.
bool opensAsRegularFile(const Io::IVirtualFileSystem& fileSystem, const Io::Path& path);

} // namespace Norix::ColorFiles
