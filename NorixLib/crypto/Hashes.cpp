/*
 * Computes SHA-256 and MD5 digests and HMAC-MD5 through OpenSSL and returns them as lower-case hex
 * text or, for SHA-256, also as raw bytes. The public functions turn their input into a pointer
 * and a byte count, and the one-shot digests share digestOf. Md5Accumulator does the same for data
 * that arrives in pieces. A failure in OpenSSL is reported by an empty result; empty input still
 * gives a full digest.
 */
#include "NorixLib/crypto/Hashes.h"

#include <cstring>
#include <utility>

#include <openssl/evp.h>
#include <openssl/hmac.h>


namespace Norix {

namespace {

// Writes two digits per byte, high half first: 0xA5 becomes "a5". The buffer fits the longest
// digest OpenSSL makes and has no terminator, so the length is passed along.
String toHex(const unsigned char* digest, unsigned int length) {
    static const char kDigits[] = "0123456789abcdef";
    char text[2 * EVP_MAX_MD_SIZE];
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return String::fromAscii(text, int(2 * length));
}

/// Digest of memory; false only when the library cannot allocate a context.
bool digestOf(const EVP_MD* md, const void* data, size_t count, unsigned char* out, unsigned int* length) {
    // Data may be null when count is 0, so a valid address takes its place; no byte is read from
    // it.
    return EVP_Digest(count != 0 ? data : "", count, out, length, md, nullptr) == 1;
}

String digestText(const EVP_MD* md, const void* data, size_t count) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    return digestOf(md, data, count, digest, &length) ? toHex(digest, length) : String();
}

Array<std::byte> sha256Binary(const void* data, size_t count) {
    Array<std::byte> result;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (digestOf(EVP_sha256(), data, count, digest, &length)) {
        result.resize(int32_t(length), false);
        std::memcpy(result.data(), digest, length);
    }
    return result;
}

// A negative count becomes 0 here; cast directly to size_t it would turn into a huge length.
size_t countOf(int count) { return count > 0 ? size_t(count) : 0; }

} // namespace

Array<std::byte> getIrrinHash256AsBinary(const char* text) {
    // Null text is hashed like empty text, and the terminator is not part of the input.
    return sha256Binary(text, text != nullptr ? std::strlen(text) : 0);
}

Array<std::byte> getIrrinHash256AsBinary(const std::byte* data, int count) {
    return sha256Binary(data, data != nullptr ? countOf(count) : 0);
}

String getIrrinHash256AsString(const char* text) {
    return digestText(EVP_sha256(), text, text != nullptr ? std::strlen(text) : 0);
}

String getIrrinHash256AsString(const std::byte* data, int count) {
    return digestText(EVP_sha256(), data, data != nullptr ? countOf(count) : 0);
}

String getMd5AsString(ArrayView<const std::byte> data) {
    return digestText(EVP_md5(), data.data(), size_t(data.size()));
}

String getMd5AsString(const char* text) {
    return digestText(EVP_md5(), text, text != nullptr ? std::strlen(text) : 0);
}

namespace Detail {

// A null m_context marks the failed or finished state, which update() and finish() both accept.
Md5Accumulator::Md5Accumulator() : m_context(EVP_MD_CTX_new()) {
    auto* context = static_cast<EVP_MD_CTX*>(m_context);
    if (context != nullptr && EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        m_context = nullptr;
    }
}

// EVP_MD_CTX_free ignores null, so this also holds after finish() or a failure.
Md5Accumulator::~Md5Accumulator() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context)); }

void Md5Accumulator::update(const void* data, size_t count) {
    auto* context = static_cast<EVP_MD_CTX*>(m_context);
    // After a failed step the context is dropped, so later pieces are ignored and finish() returns
    // an empty string rather than the digest of incomplete data.
    if (context != nullptr && count != 0 && EVP_DigestUpdate(context, data, count) != 1) {
        EVP_MD_CTX_free(context);
        m_context = nullptr;
    }
}

String Md5Accumulator::finish() {
    // Takes the context out of the object first: the destructor cannot free it again, and a second
    // finish() returns an empty string.
    auto* context = static_cast<EVP_MD_CTX*>(std::exchange(m_context, nullptr));
    if (context == nullptr) {
        return String();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool made = EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    return made ? toHex(digest, length) : String();
}

} // namespace Detail

String getHmacMd5AsString(ArrayView<const std::byte> key, ArrayView<const std::byte> message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Empty views may carry a null pointer, as the text overload makes them for null. This array
    // lends a valid address while the length passed stays 0, so its byte is not read.
    static const unsigned char kNoBytes[1] = {0};
    const void* keyData = key.size() != 0 ? static_cast<const void*>(key.data()) : kNoBytes;
    const unsigned char* messageData =
        message.size() != 0 ? reinterpret_cast<const unsigned char*>(message.data()) : kNoBytes;
    if (HMAC(EVP_md5(), keyData, int(key.size()), messageData, size_t(message.size()), digest, &length) == nullptr) {
        return String();
    }
    return toHex(digest, length);
}

String getHmacMd5AsString(const char* key, const char* message) {
    const auto view = [](const char* text) {
        return ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(text),
                                          text != nullptr ? int64_t(std::strlen(text)) : 0);
    };
    return getHmacMd5AsString(view(key), view(message));
}

} // namespace Norix
