/*
 * Makes RSA keys and self-signed X.509 certificates with OpenSSL and writes both as PEM files;
 * small owning wrappers for a big number, a key pair and an MD5 digest stand beside that. The
 * calls have an order: generate the key, then the certificate, then save. Bit 1 of flags_ records
 * that a key is held and bit 2 that a certificate is, and later steps refuse to run without the
 * bits they need. Each step also returns false at once when the Err passed in already holds a
 * code.
 */
#include "pellam_certificates.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "pellam_utils.h"

namespace Pellam::OpenSSL {

static const char kPnSourceFile[] = "pellam_networking/certificates";

// The source is left null so that only one of the two destructors frees the number.
BigNum::BigNum(BigNum &&other) noexcept : bn_(other.bn_) { other.bn_ = nullptr; }

BigNum::~BigNum() {
  if (bn_) BN_free(bn_);
}

// The number is allocated on first use; false means that either the allocation or the assignment
// failed.
bool BigNum::setWord(uint64_t value) {
  if (!bn_) bn_ = BN_new();
  return bn_ && BN_set_word(bn_, value) == 1;
}

void KeyPair::reset() {
  if (key_) EVP_PKEY_free(key_);
  key_ = nullptr;
}

// Takes ownership of the key. The one held before is freed first.
void KeyPair::take(EVP_PKEY *key) {
  reset();
  key_ = key;
}

// reset() starts the digest here, so update() can follow at once. If the context could not be
// allocated, the other methods do nothing.
HashMD5::HashMD5() : ctx_(EVP_MD_CTX_new()) { reset(); }

HashMD5::~HashMD5() { EVP_MD_CTX_free(ctx_); }

void HashMD5::update(const void *bytes, unsigned length) {
  if (length && ctx_) EVP_DigestUpdate(ctx_, bytes, length);
}

// out16 must have room for the 16 bytes of an MD5 digest. Finalising ends the computation, so
// reset() has to come before any further update().
void HashMD5::getHash(unsigned char *out16) {
  if (!out16 || !ctx_) return;
  unsigned n = 0;
  EVP_DigestFinal_ex(ctx_, out16, &n);
}

void HashMD5::reset() {
  if (ctx_) EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr);
}

void HashMD5::calculate(const void *bytes, unsigned length, unsigned char *out16) {
  HashMD5 h;
  h.update(bytes, length);
  h.getHash(out16);
}

X509Certificate::~X509Certificate() {
  if (cert_) X509_free(cert_);
}

// The old key and its flag go before the new one is made, so a failure past the size check leaves
// the object without a key.
bool X509Certificate::generateRSAPrivateKey(Err &err, int bits) {
  if (err.code) return false;
  const int minimum = legacy_ ? 1024 : kMinimumRsaBits;
  if (bits < minimum)
    return PN_SET_ERROR(err, kErrInvalidArgument, "RSA keys need at least %d bits (%d asked)", minimum, bits);
  keyPair_.reset();
  flags_ &= ~1u;
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  EVP_PKEY *key = nullptr;
  BigNum exponent;
  // The chain stops at the first step that fails. OpenSSL's set1 call copies the exponent, so the
  // local BigNum may free its own on return.
  const bool ok = ctx && exponent.setWord(65537) && EVP_PKEY_keygen_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) == 1 &&
                  EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, exponent.get()) == 1 && EVP_PKEY_keygen(ctx, &key) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    EVP_PKEY_free(key);
    return PN_SET_ERROR(err, kErrOpenSSL, "RSA_generate_key_ex failed with code %u",
                        static_cast<unsigned>(ERR_get_error()));
  }
  keyPair_.take(key);
  flags_ |= 1u;
  return true;
}

namespace {

// Turns text in OpenSSL's configuration syntax into an extension. The certificate is passed as
// both issuer and subject because it signs itself. X509_add_ext stores a copy, so the local
// extension is freed whether or not adding worked.
bool addExtension(X509 *cert, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

bool isIpText(const char *text) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, text, buffer) == 1 || inet_pton(AF_INET6, text, buffer) == 1;
}

} // namespace

bool X509Certificate::generateSelfSignedX509ServerCert(Err &err, int days, const char *country,
                                                       const char *organisation, const char *commonName) {
  if (err.code) return false;
  if (!(flags_ & 1u)) return PN_SET_ERROR(err, kErrInvalidArgument, "a private key must be generated first");
  if (flags_ & 2u) return PN_SET_ERROR(err, kErrInvalidArgument, "the object already contains a x509 certificate");
  X509 *cert = X509_new();
  bool ok = cert != nullptr;
  if (ok && legacy_) {
    // The legacy form has the fixed serial 1 and keeps the version X509_new() sets, v1, which has
    // no extensions; they are skipped further down for the same reason.
    ok = ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) == 1;
  } else if (ok) {
    // 159 random bits: positive and at most 20 bytes.
    BIGNUM *serial = BN_new();
    // The number is written straight into the certificate's own serial field, so only the BIGNUM
    // needs freeing.
    ok = serial && BN_rand(serial, 159, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
         BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert)) != nullptr;
    BN_free(serial);
    ok = ok && X509_set_version(cert, X509_VERSION_3) == 1;
  }
  // The validity starts now and is given in seconds: 365 days become 31,536,000.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert), 0) && X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(days) * 86400L);
  ok = ok && X509_set_pubkey(cert, keyPair_.get()) == 1;
  if (ok) {
    // This pointer belongs to the certificate, so the entries added below change it directly.
    // Using the same name as issuer is what makes the certificate self-issued.
    X509_NAME *name = X509_get_subject_name(cert);
    ok = X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(country ? country : ""), -1, -1, 0) == 1 &&
         X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(organisation ? organisation : ""), -1, -1, 0) == 1 &&
         X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName ? commonName : ""), -1, -1, 0) == 1 &&
         X509_set_issuer_name(cert, name) == 1;
  }
  if (ok && !legacy_ && commonName && *commonName) {
    const std::string san = std::string(isIpText(commonName) ? "IP:" : "DNS:") + commonName;
    ok = addExtension(cert, NID_subject_alt_name, san.c_str()) &&
         addExtension(cert, NID_basic_constraints, "critical,CA:FALSE") &&
         addExtension(cert, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         addExtension(cert, NID_ext_key_usage, "serverAuth");
  }
  // Signing comes last because the signature covers every field and extension set above. X509_sign
  // returns the signature's length, hence the test for more than zero.
  ok = ok && X509_sign(cert, keyPair_.get(), legacy_ ? EVP_sha1() : EVP_sha256()) > 0;
  if (!ok) {
    X509_free(cert);
    return PN_SET_ERROR(err, kErrOpenSSL, "X509_sign failed with code %u", static_cast<unsigned>(ERR_get_error()));
  }
  // Only a finished certificate is stored, so a failure above leaves cert_ and flags_ as they
  // were. The destructor frees it from here on.
  cert_ = cert;
  flags_ |= 2u;
  return true;
}

namespace {

// Opens a temporary file beside path with the given mode (0600 for keys).
FILE *openTemporaryBeside(const char *path, mode_t mode, std::string &tempPath) {
  // mkstemp replaces the six X in place. Staying in the target's directory keeps the later rename
  // within one file system.
  tempPath = std::string(path) + ".tmpXXXXXX";
  const int fd = mkstemp(tempPath.data());
  if (fd < 0) return nullptr;
  // mkstemp creates the file readable by its owner only; fchmod sets the wanted mode without
  // regard to the umask.
  fchmod(fd, mode);
  FILE *f = fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    unlink(tempPath.c_str());
  }
  return f;
}

// Writes one PEM file through a temporary file and renames it into place.
template <class WriteFn>
bool writePemFile(Err &err, const char *path, mode_t mode, const char *failText, WriteFn write) {
  std::string temp;
  FILE *f = openTemporaryBeside(path, mode, temp);
  if (!f) return PN_SET_ERROR(err, kErrFileIO, "Could not open %s for writing", path);
  const int written = write(f);
  // fclose flushes what is still buffered, so a full disk may show up only here.
  const bool closed = std::fclose(f) == 0;
  if (written != 1 || !closed) {
    ZnUtils::deleteFile(temp.c_str());
    return PN_SET_ERROR(err, kErrOpenSSL, failText, static_cast<unsigned>(ERR_get_error()));
  }
  if (ZnUtils::ErrorCode e = ZnUtils::moveFile(temp.c_str(), path)) {
    ZnUtils::deleteFile(temp.c_str());
    return PN_SET_ERROR(err, kErrFileIO, "Could not open %s for writing", path);
  }
  return true;
}

} // namespace

// Both conditions are checked before anything is written, so a missing certificate does not leave
// a lone key file behind. A null file name skips that part.
bool X509Certificate::saveToPEMFiles(Err &err, const char *keyFile, const char *passPhrase,
                                     const char *certificateFile) {
  if (err.code) return false;
  if (keyFile && !(flags_ & 1u))
    return PN_SET_ERROR(err, kErrInvalidArgument, "the object does not contain the server key pair");
  if (certificateFile && !(flags_ & 2u))
    return PN_SET_ERROR(err, kErrInvalidArgument, "the object does not contain underlying OpenSSL X509 certificate");
  const bool encrypt = passPhrase && *passPhrase;
  if (keyFile) {
    EVP_PKEY *key = keyPair_.get();
    // Without a pass phrase the cipher is null, which makes OpenSSL write the key unencrypted.
    const EVP_CIPHER *cipher = encrypt ? (legacy_ ? EVP_des_ede3_cbc() : EVP_aes_256_cbc()) : nullptr;
    const int length = encrypt ? static_cast<int>(std::strlen(passPhrase)) : 0;
    if (!writePemFile(err, keyFile, 0600, "PEM_write_PrivateKey failed with code %u", [&](FILE *f) {
          return PEM_write_PrivateKey(f, key, cipher,
                                      encrypt ? reinterpret_cast<unsigned char *>(const_cast<char *>(passPhrase)) : nullptr,
                                      length, nullptr, nullptr);
        }))
      return false;
  }
  if (certificateFile) {
    X509 *cert = cert_;
    if (!writePemFile(err, certificateFile, 0644, "PEM_write_X509 failed with code %u",
                      [&](FILE *f) { return PEM_write_X509(f, cert); }))
      return false;
  }
  return true;
}

} // namespace Pellam::OpenSSL
