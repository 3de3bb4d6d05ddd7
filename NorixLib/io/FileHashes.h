#pragma once
// The path form of the file digests of crypto/Hashes.h.

#include "NorixLib/crypto/Hashes.h"
#include "NorixLib/io/Path.h"

namespace Norix {

/// MD5 of the file's content, 32 hex digits; the empty String on failure.
inline String getMd5AsString(const Io::Path& file) { return getMd5OfFileAsString(file.str()); }

} // namespace Norix
