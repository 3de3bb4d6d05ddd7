#pragma once
// Owning wrappers around OpenSSL objects and the self-signed server
// certificate writer.
//
// Certificates made here are X.509 v3, signed with SHA-256, with a random
// serial number and a subject alternative name for the common name; keys are
// RSA with at least 2048 bits. Key files are created with mode 0600,
// encrypted (AES-256-CBC) under a pass phrase when one is given, else clear.
// setLegacyForm(true) makes the old v1 / SHA-1 / 1024-bit / Triple DES form
// for peers that still need it.

#include <cstdint>

#include "pellam_err.h"

typedef struct bignum_st BIGNUM;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct x509_st X509;

namespace Pellam::OpenSSL {

class PELLAM_API BigNum {
public:
  BigNum() = default;
  BigNum(BigNum &&other) noexcept;
  BigNum(const BigNum &) = delete;
  BigNum &operator=(const BigNum &) = delete;
  ~BigNum();
  bool setWord(uint64_t value);
  BIGNUM *get() const { return bn_; }

private:
  BIGNUM *bn_ = nullptr;
};

class PELLAM_API KeyPair {
public:
  KeyPair() = default;
  KeyPair(const KeyPair &) = delete;
  KeyPair &operator=(const KeyPair &) = delete;
  ~KeyPair() { reset(); }
  void reset();
  void take(EVP_PKEY *key);
  EVP_PKEY *get() const { return key_; }

private:
  EVP_PKEY *key_ = nullptr;
};

class PELLAM_API HashMD5 {
public:
  HashMD5();
  ~HashMD5();
  HashMD5(const HashMD5 &) = delete;
  HashMD5 &operator=(const HashMD5 &) = delete;
  void update(const void *bytes, unsigned length);
  /// Finishes into 16 bytes; reset before using the object again.
  void getHash(unsigned char *out16);
  void reset();
  static void calculate(const void *bytes, unsigned length, unsigned char *out16);

private:
  EVP_MD_CTX *ctx_;
};

class PELLAM_API X509Certificate {
public:
  static constexpr int kMinimumRsaBits = 2048;
  X509Certificate() = default;
  ~X509Certificate();
  X509Certificate(const X509Certificate &) = delete;
  X509Certificate &operator=(const X509Certificate &) = delete;

  /// The old v1 / SHA-1 / Triple DES form, for peers that need it.
  void setLegacyForm(bool legacy) { legacy_ = legacy; }

  bool generateRSAPrivateKey(Err &err, int bits);
  bool generateSelfSignedX509ServerCert(Err &err, int days, const char *country, const char *organisation,
                                        const char *commonName);
  /// Either path may be null. Each file is written to a temporary file
  /// beside it and renamed over it, so a failure never leaves a half file.
  bool saveToPEMFiles(Err &err, const char *keyFile, const char *passPhrase, const char *certificateFile);

  EVP_PKEY *key() const { return keyPair_.get(); }
  X509 *certificate() const { return cert_; }

private:
  KeyPair keyPair_;
  uint32_t flags_ = 0; ///< bit 0 key generated, bit 1 certificate made
  X509 *cert_ = nullptr;
  bool legacy_ = false;
};

} // namespace Pellam::OpenSSL
