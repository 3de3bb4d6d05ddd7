/*
 * Holds TLS settings for client and server connections. The client side owns an OpenSSL SSL_CTX,
 * made in the constructor unless the remote type is plain, and its later setters work on that
 * context. CA paths and verify depth are also kept as members, because makeCopy builds a new
 * context and applies them again. The server side makes no context: it fills an evhtp_ssl_cfg with
 * protocol options and file paths. Setters that take an Err do nothing once it holds a code, so
 * the first error survives a run of calls.
 */
#include "pellam_ssl.h"

#include <cstdlib>
#include <cstring>

#include <evhtp/evhtp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "pellam_context.h"
#include "pellam_debug.h"
#include "pellam_utils.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/ssl";

namespace {
bool exactlyOneRemoteType(unsigned options) {
  // The types are single bits: 1, 2 or 4 passes, while 0 (none) and 3 (1 and 2 together) are
  // refused.
  const unsigned t = options & ClientSSLConfiguration::kRemoteTypeMask;
  return t == 1 || t == 2 || t == 4;
}
} // namespace

ClientSSLConfiguration::ClientSSLConfiguration(Err &err, unsigned options) {
  // Options come first, since they decide whether a context is needed; without one the CA and
  // depth setters return early.
  if (setOptions(err, options) && (options_ & kRemoteTypeMask) != kRemotePlain) makeContext(err);
}

ClientSSLConfiguration::~ClientSSLConfiguration() {
  if (context_) SSL_CTX_free(context_);
}

void ClientSSLConfiguration::Delete(ClientSSLConfiguration *&configuration) {
  delete configuration;
  configuration = nullptr;
}

bool ClientSSLConfiguration::makeContext(Err &err) {
  context_ = SSL_CTX_new(TLS_client_method());
  if (!context_) return PN_SET_ERROR(err, kErrOpenSSL, "SSL_CTX_new() failed for http client context");
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  return true;
}

bool ClientSSLConfiguration::setOptions(Err &err, unsigned options) {
  if (err.code) return false;
  if (!exactlyOneRemoteType(options))
    return PN_SET_ERROR(err, kErrInvalidArgument, "Exactly one remote type option must be provided");
  options_ = options;
  return true;
}

pmbool ClientSSLConfiguration::setCALocations(Err &err, const char *caFile, const char *caDirectory) {
  // Either path may be null, but not both; this early return leaves err as it was.
  if (err.code || !context_ || (!caFile && !caDirectory)) return false;
  caFile_ = caFile;
  caDirectory_ = caDirectory;
  if (SSL_CTX_load_verify_locations(context_, caFile, caDirectory) != 1)
    return PN_SET_ERROR(err, kErrOpenSSL, "SSL_CTX_load_verify_locations() failed for http client context.");
  return true;
}

pmbool ClientSSLConfiguration::addCACertificate(const char *pem) {
  if (!context_ || !pem) return false;
  // A length of -1 makes OpenSSL measure the text, so pem must end in a null byte; only its first
  // certificate is read.
  BIO *bio = BIO_new_mem_buf(pem, -1);
  if (!bio) return false;
  X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!cert) return false;
  const bool ok = X509_STORE_add_cert(SSL_CTX_get_cert_store(context_), cert) == 1;
  // The store holds its own reference, so ours is released whether or not the add succeeded.
  X509_free(cert);
  return ok;
}

void ClientSSLConfiguration::setVerifyDepth(unsigned depth) {
  if (!context_) return;
  verifyDepth_ = depth;
  SSL_CTX_set_verify_depth(context_, static_cast<int>(depth));
}

pmbool ClientSSLConfiguration::verifySelfSignedCert(X509 *peer) const {
  if (!(options_ & kAcceptSelfSigned) || !peer) return false;
  // The key is borrowed from peer and must not be freed here.
  EVP_PKEY *key = X509_get0_pubkey(peer);
  return key && X509_verify(peer, key) == 1;
}

ClientSSLConfiguration *ClientSSLConfiguration::makeCopy(int resolve) const {
  auto *copy = new ClientSSLConfiguration();
  Err local;
  if (exactlyOneRemoteType(options_) && (options_ & kRemoteTypeMask) != kRemotePlain) copy->makeContext(local);
  copy->options_ = options_;
  // A negative resolve keeps the undecided type; 0 turns it into plain and 1 into TLS, with the
  // other option bits unchanged.
  if ((options_ & kRemoteTypeMask) == kRemoteTlsOrPlain && resolve >= 0) {
    copy->options_ = (options_ & ~kRemoteTypeMask) | (resolve ? kRemoteTls : kRemotePlain);
  }
  if (copy->context_ && (!caFile_.empty() || !caDirectory_.empty())) {
    copy->caFile_ = caFile_;
    copy->caDirectory_ = caDirectory_;
    SSL_CTX_load_verify_locations(copy->context_, caFile_.ptr(), caDirectory_.ptr());
  }
  if (copy->context_) {
    copy->verifyDepth_ = verifyDepth_;
    SSL_CTX_set_verify_depth(copy->context_, static_cast<int>(verifyDepth_));
  }
  return copy;
}

ServerSSLConfiguration::ServerSSLConfiguration()
    : cfg_(static_cast<evhtp_ssl_cfg *>(std::calloc(1, sizeof(evhtp_ssl_cfg)))) {
  // SSL 3.0, TLS 1.0 and TLS 1.1 are refused.
  if (cfg_) cfg_->ssl_opts = SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1;
}

ServerSSLConfiguration::~ServerSSLConfiguration() {
  if (!cfg_) return;
  std::free(cfg_->pemfile);
  std::free(cfg_->privfile);
  std::free(cfg_->cafile);
  std::free(cfg_);
}

bool ServerSSLConfiguration::setCertificate(Err &err, unsigned selector, const char *path) {
  if (err.code) return false;
  char **field = nullptr;
  switch (selector) {
  case kCertificateFile: field = &cfg_->pemfile; break;
  case kPrivateKeyFile: field = &cfg_->privfile; break;
  case kCAFile: field = &cfg_->cafile; break;
  default: return PN_SET_ERROR(err, kErrInvalidArgument, "certfile=%u unsupported here", selector);
  }
  const ZnUtils::CharString native = MiscUtils::pathToNativeForm(path);
  if (!ZnUtils::fileExists(native.c_str()))
    return PN_SET_ERROR(err, kErrFileIO, "certfile=%d file %s does not exist", static_cast<int>(selector),
                        path ? path : "");
  // The old path is dropped only after the new file was found, so a failed call keeps the earlier
  // setting.
  std::free(*field);
  *field = strdup(native.c_str());
  return true;
}

} // namespace Pellam::Networking
