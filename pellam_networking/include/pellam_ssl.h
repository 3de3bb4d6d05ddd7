#pragma once
// TLS settings: ClientSSLConfiguration (outgoing HTTPS around one OpenSSL
// client context) and ServerSSLConfiguration (the certificate files of an
// HTTPS server, kept in libevhtp's TLS configuration record). Both refuse
// protocol versions below TLS 1.2.

#include <cstdint>

#include "pellam_err.h"
#include "znutils/core/CharString.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;
struct evhtp_ssl_cfg;

namespace Pellam::Networking {

class PELLAM_API ClientSSLConfiguration {
public:
  enum Options : uint32_t {
    kRemotePlain = 0x1,     ///< no TLS, no context
    kRemoteTls = 0x2,       ///< TLS required
    kRemoteTlsOrPlain = 0x4, ///< TLS first, plain as fallback
    kVerifyPeer = 0x8,      ///< check the server certificate after the handshake
    kAcceptSelfSigned = 0x10, ///< accept a self-signed certificate that verifies
    kRemoteTypeMask = 0x7,
  };

  ClientSSLConfiguration(Err &err, unsigned options);
  ~ClientSSLConfiguration();
  ClientSSLConfiguration(const ClientSSLConfiguration &) = delete;
  ClientSSLConfiguration &operator=(const ClientSSLConfiguration &) = delete;
  static void Delete(ClientSSLConfiguration *&configuration);

  bool setOptions(Err &err, unsigned options);
  /// False without an error when there is no context or both are null.
  pmbool setCALocations(Err &err, const char *caFile, const char *caDirectory);
  pmbool addCACertificate(const char *pem);
  void setVerifyDepth(unsigned depth);
  pmbool verifySelfSignedCert(X509 *peer) const;
  /// A copy; resolve >= 0 fixes type 4 to 2 (non-zero) or 1 (zero).
  ClientSSLConfiguration *makeCopy(int resolve) const;

  SSL_CTX *context() const { return context_; }
  unsigned options() const { return options_; }
  unsigned verifyDepth() const { return verifyDepth_; }
  const ZnUtils::CharString &caFile() const { return caFile_; }
  const ZnUtils::CharString &caDirectory() const { return caDirectory_; }

private:
  ClientSSLConfiguration() = default;
  bool makeContext(Err &err);
  SSL_CTX *context_ = nullptr;
  unsigned options_ = 0;
  unsigned verifyDepth_ = 0;
  ZnUtils::CharString caFile_;
  ZnUtils::CharString caDirectory_;
};

class PELLAM_API ServerSSLConfiguration {
public:
  enum Selector : unsigned { kCertificateFile = 1, kPrivateKeyFile = 2, kCAFile = 3 };
  ServerSSLConfiguration();
  ~ServerSSLConfiguration();
  ServerSSLConfiguration(const ServerSSLConfiguration &) = delete;
  ServerSSLConfiguration &operator=(const ServerSSLConfiguration &) = delete;
  bool setCertificate(Err &err, unsigned selector, const char *path);
  /// libevhtp's record (pemfile, privfile, cafile, ssl_opts filled).
  evhtp_ssl_cfg *evhtpConfig() const { return cfg_; }

private:
  evhtp_ssl_cfg *cfg_;
};

} // namespace Pellam::Networking
