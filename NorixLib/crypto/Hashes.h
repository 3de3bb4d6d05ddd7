#pragma once
// Message digests: SHA-256, MD5 and HMAC-MD5 over memory, MD5 over a file.
// Text forms are lower-case hexadecimal, two digits per digest byte.

#include <cstddef>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/string/StringView.h"
#include "NorixLib/string/String.h"

namespace Norix {

NORIX_API Array<std::byte> getIrrinHash256AsBinary(const char* text);
NORIX_API Array<std::byte> getIrrinHash256AsBinary(const std::byte* data, int count);
NORIX_API String getIrrinHash256AsString(const char* text);
NORIX_API String getIrrinHash256AsString(const std::byte* data, int count);

NORIX_API String getMd5AsString(ArrayView<const std::byte> data);
NORIX_API String getMd5AsString(const char* text);
/// MD5 of the content of the file at a path (the io layer adds the
/// Io::Path form); the empty String when it cannot be read whole (missing,
/// unreadable, or cut shorter than its size while it is read).
NORIX_API String getMd5OfFileAsString(StringView path);

/// HMAC-MD5 of the message under the key (block size 64).
NORIX_API String getHmacMd5AsString(ArrayView<const std::byte> key, ArrayView<const std::byte> message);
NORIX_API String getHmacMd5AsString(const char* key, const char* message);

/// Digests by algorithm name ("md5", "sha1", "sha256") for tools; an unknown
/// name gives the empty String.
NORIX_API String getDigestAsString(const char* algorithm, ArrayView<const std::byte> data);
NORIX_API String getFileDigestAsString(const char* algorithm, StringView path);

} // namespace Norix
