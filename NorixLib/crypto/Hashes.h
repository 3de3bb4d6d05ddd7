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
namespace Detail {

/// MD5 fed in pieces, for the file form (`io/FileHashes.h`), which reads
/// the file through the io layer's streams.
class NORIX_API Md5Accumulator {
public:
    Md5Accumulator();
    ~Md5Accumulator();
    Md5Accumulator(const Md5Accumulator&) = delete;
    Md5Accumulator& operator=(const Md5Accumulator&) = delete;

    void update(const void* data, size_t count);
    /// The digest's text; the empty String when the digest could not be
    /// made. Ends the accumulation.
    String finish();

private:
    void* m_context;
};

} // namespace Detail

/// HMAC-MD5 of the message under the key (block size 64).
NORIX_API String getHmacMd5AsString(ArrayView<const std::byte> key, ArrayView<const std::byte> message);
NORIX_API String getHmacMd5AsString(const char* key, const char* message);

} // namespace Norix
