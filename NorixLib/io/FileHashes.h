#pragma once
// The path form of the file digest of crypto/Hashes.h, read through the io
// layer's file streams.

#include "NorixLib/base/Export.h"
#include "NorixLib/crypto/Hashes.h"
#include "NorixLib/io/Path.h"

namespace Norix {

/// MD5 of the file's content, 32 hex digits: the file's size is taken first
/// and exactly that many bytes are read, in blocks of 64 KiB. The empty
/// String when the file cannot be opened, its size is unknown (a folder) or
/// a read fails or ends early; nothing is thrown.
NORIX_API String getMd5AsString(const Io::Path& file);

} // namespace Norix
