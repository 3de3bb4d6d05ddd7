// TLS configurations, certificates, key files and MD5.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <evhtp/evhtp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "TestSupport.h"
#include "pellam_certificates.h"
#include "pellam_ssl.h"

using namespace Pellam;
using namespace Pellam::Networking;
using Pellam::OpenSSL::HashMD5;
using Pellam::OpenSSL::X509Certificate;

namespace {

// Checks the option rules of the constructor and which failures of setCALocations count as errors.
// The remote types are the bits 1, 2 and 4, and exactly one of them must be set.
TEST(ClientSSLConfigurationTest, RemoteTypeMustBeExactlyOne) {
  // 0 has no type bit at all; 3, 5, 6 and 7 have two or three of them.
  for (unsigned bad : {0u, 3u, 5u, 6u, 7u}) {
    Err err;
    ClientSSLConfiguration c(err, bad);
    EXPECT_EQ(-815, err.code) << bad;
    EXPECT_STREQ("Exactly one remote type option must be provided", err.getErrMsg());
  }
  Err err;
  ClientSSLConfiguration plain(err, ClientSSLConfiguration::kRemotePlain);
  EXPECT_EQ(nullptr, plain.context());
  EXPECT_FALSE(plain.setCALocations(err, "x", nullptr)); // no context: false, no error
  EXPECT_EQ(0, err.code);
  // The TLS bit 2 with two further option bits. Bits above the low three do not count towards the
  // one remote type, so this is accepted.
  ClientSSLConfiguration tls(err, 2 + 8 + 16);
  ASSERT_NE(nullptr, tls.context());
  EXPECT_EQ(TLS1_2_VERSION, SSL_CTX_get_min_proto_version(tls.context()));
  // With neither a file nor a folder there is nothing to load, so the call returns false without
  // an error. A path that can't be loaded, as below, also returns false but sets -812.
  EXPECT_FALSE(tls.setCALocations(err, nullptr, nullptr));
  EXPECT_EQ(0, err.code);
  EXPECT_FALSE(tls.setCALocations(err, "/no/such/ca.pem", nullptr));
  EXPECT_EQ(-812, err.code);
}

// makeCopy turns a configuration that allows TLS or plain into one for the type a connection
// settled on. The copy takes over the other options, the CA file and the verify depth but has a
// context of its own.
TEST(ClientSSLConfigurationTest, MakeCopyResolvesTheRemoteType) {
  PnTest::TempDir dir;
  X509Certificate cert;
  Err err;
  ASSERT_TRUE(cert.generateRSAPrivateKey(err, 2048));
  ASSERT_TRUE(cert.generateSelfSignedX509ServerCert(err, 1, "DE", "Org", "localhost"));
  // Null key arguments save only the certificate, which serves as its own CA because it is
  // self-signed.
  ASSERT_TRUE(cert.saveToPEMFiles(err, nullptr, nullptr, dir.file("ca.pem").c_str()));
  ClientSSLConfiguration source(err, ClientSSLConfiguration::kRemoteTlsOrPlain | ClientSSLConfiguration::kVerifyPeer);
  ASSERT_TRUE(source.setCALocations(err, dir.file("ca.pem").c_str(), nullptr));
  source.setVerifyDepth(3);
  // Resolving with 1 gives TLS (2), with 0 plain (1), and -1 keeps the undecided type (4).
  const struct {
    int resolve;
    unsigned type;
  } cases[] = {{1, 2}, {0, 1}, {-1, 4}};
  for (const auto &c : cases) {
    ClientSSLConfiguration *copy = source.makeCopy(c.resolve);
    // Only the type bits are replaced: resolving with 1 turns 4 plus the verify bit into 2 plus
    // the verify bit.
    EXPECT_EQ(c.type | ClientSSLConfiguration::kVerifyPeer, copy->options()) << c.resolve;
    EXPECT_NE(nullptr, copy->context()); // a context even for the plain resolution
    EXPECT_NE(source.context(), copy->context());
    EXPECT_STREQ(dir.file("ca.pem").c_str(), copy->caFile().c_str());
    EXPECT_EQ(3u, copy->verifyDepth());
    // The copy belongs to the caller. Delete frees it and also nulls the caller's pointer, so that
    // it can't be used again by mistake.
    ClientSSLConfiguration::Delete(copy);
    EXPECT_EQ(nullptr, copy);
  }
}

// Adds a CA from memory instead of from a file. The result is a plain true or false: text that
// can't be decoded and a configuration without a context both give false.
TEST(ClientSSLConfigurationTest, AddCACertificateFromPemText) {
  PnTest::TempDir dir;
  X509Certificate cert;
  Err err;
  ASSERT_TRUE(cert.generateRSAPrivateKey(err, 2048));
  ASSERT_TRUE(cert.generateSelfSignedX509ServerCert(err, 1, "DE", "Org", "localhost"));
  ASSERT_TRUE(cert.saveToPEMFiles(err, nullptr, nullptr, dir.file("c.pem").c_str()));
  const std::string pem = PnTest::readFile(dir.file("c.pem"));
  ClientSSLConfiguration tls(err, ClientSSLConfiguration::kRemoteTls);
  EXPECT_TRUE(tls.addCACertificate(pem.c_str()));
  // The frame lines are well formed and only the content is bad, so this reaches the decoding of
  // the certificate itself.
  EXPECT_FALSE(tls.addCACertificate("-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n"));
  ClientSSLConfiguration plain(err, ClientSSLConfiguration::kRemotePlain);
  EXPECT_FALSE(plain.addCACertificate(pem.c_str()));
}

// The same certificate is refused or accepted by the kAcceptSelfSigned option alone.
TEST(ClientSSLConfigurationTest, SelfSignedAcceptance) {
  X509Certificate cert;
  Err err;
  ASSERT_TRUE(cert.generateRSAPrivateKey(err, 2048));
  ASSERT_TRUE(cert.generateSelfSignedX509ServerCert(err, 1, "DE", "Org", "localhost"));
  ClientSSLConfiguration strict(err, ClientSSLConfiguration::kRemoteTls);
  EXPECT_FALSE(strict.verifySelfSignedCert(cert.certificate()));
  ClientSSLConfiguration lenient(err, ClientSSLConfiguration::kRemoteTls | ClientSSLConfiguration::kAcceptSelfSigned);
  EXPECT_TRUE(lenient.verifySelfSignedCert(cert.certificate()));
}

// setCertificate picks the target by number: 1 sets pemfile and 3 sets cafile in the evhtp
// configuration, while 4 is refused. It looks only at whether the path exists, so a file holding
// just "x" will do.
TEST(ServerSSLConfigurationTest, CertificateFiles) {
  PnTest::TempDir dir;
  PnTest::writeFile(dir.file("cert.pem"), "x");
  ServerSSLConfiguration s;
  Err err;
  // A fresh configuration already rules out SSL 3, TLS 1.0 and TLS 1.1, before a certificate is
  // set.
  EXPECT_EQ(static_cast<long>(SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1), s.evhtpConfig()->ssl_opts);
  EXPECT_TRUE(s.setCertificate(err, 1, dir.file("cert.pem").c_str()));
  EXPECT_STREQ(dir.file("cert.pem").c_str(), s.evhtpConfig()->pemfile);
  EXPECT_FALSE(s.setCertificate(err, 4, "x"));
  EXPECT_EQ(-815, err.code);
  EXPECT_STREQ("certfile=4 unsupported here", err.getErrMsg());
  err.clear();
  // On POSIX systems a backslash is an ordinary character in a file name, so this names a missing
  // entry beside the folder. The message must repeat the path unchanged.
  const std::string missing = dir.path() + "\\missing.pem";
  EXPECT_FALSE(s.setCertificate(err, 2, missing.c_str()));
  EXPECT_EQ(-813, err.code);
  EXPECT_EQ("certfile=2 file " + missing + " does not exist", err.getErrMsg());
  // An existing path is taken as it is (a folder too: the start reports it).
  err.clear();
  EXPECT_TRUE(s.setCertificate(err, 3, dir.path().c_str()));
  EXPECT_STREQ(dir.path().c_str(), s.evhtpConfig()->cafile);
}

// Generates a key and a certificate in the required order, then has the openssl tool read the
// saved files, so that the result is judged by a reader other than the class itself.
TEST(X509CertificateTest, ReadableByOpensslWithTheExpectedFields) {
  if (!PnTest::haveTool("openssl")) GTEST_SKIP() << "openssl tool missing";
  PnTest::TempDir dir;
  X509Certificate cert;
  Err err;
  // The certificate is signed with the object's own key, so asking for it before generating one
  // must fail.
  EXPECT_FALSE(cert.generateSelfSignedX509ServerCert(err, 365, "DE", "Org", "localhost"));
  EXPECT_STREQ("a private key must be generated first", err.getErrMsg());
  err.clear();
  EXPECT_FALSE(cert.generateRSAPrivateKey(err, 1024)); // too small
  EXPECT_EQ(-815, err.code);
  err.clear();
  ASSERT_TRUE(cert.generateRSAPrivateKey(err, 2048));
  ASSERT_TRUE(cert.generateSelfSignedX509ServerCert(err, 365, "DE", "Pellam Test", "localhost"));
  // One object holds one certificate; a second request fails and leaves the first in place for the
  // checks below.
  EXPECT_FALSE(cert.generateSelfSignedX509ServerCert(err, 365, "DE", "Org", "localhost"));
  EXPECT_STREQ("the object already contains a x509 certificate", err.getErrMsg());
  err.clear();
  const std::string certFile = dir.file("cert.pem"), keyFile = dir.file("key.pem");
  ASSERT_TRUE(cert.saveToPEMFiles(err, keyFile.c_str(), "secret pass", certFile.c_str()));
  int status = 0;
  // The tool's error output is merged into the text, so a failing status is reported along with
  // its reason.
  const std::string text = PnTest::runCommand("openssl x509 -in " + certFile + " -noout -text 2>&1", &status);
  ASSERT_EQ(0, status) << text;
  EXPECT_NE(std::string::npos, text.find("Version: 3"));
  EXPECT_NE(std::string::npos, text.find("sha256WithRSAEncryption"));
  EXPECT_NE(std::string::npos, text.find("Public-Key: (2048 bit)"));
  EXPECT_NE(std::string::npos, text.find("DNS:localhost"));
  EXPECT_NE(std::string::npos, text.find("O = Pellam Test"));
  const std::string dates = PnTest::runCommand("openssl x509 -in " + certFile + " -noout -startdate -enddate");
  EXPECT_NE(std::string::npos, dates.find("notAfter"));
  ASN1_TIME *from = X509_getm_notBefore(cert.certificate());
  ASN1_TIME *to = X509_getm_notAfter(cert.certificate());
  int days = 0, seconds = 0;
  // ASN1_TIME_diff splits the distance into whole days and remaining seconds. Exactly 365 and 0
  // mean that both ends were computed from the same moment.
  ASSERT_EQ(1, ASN1_TIME_diff(&days, &seconds, from, to));
  EXPECT_EQ(365, days);
  EXPECT_EQ(0, seconds);
  struct stat st;
  ASSERT_EQ(0, stat(keyFile.c_str(), &st));
  // The mask drops the file type bits. Only the owner may read or write the key file, even though
  // it is encrypted.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  const std::string key = PnTest::readFile(keyFile);
  EXPECT_NE(std::string::npos, key.find("ENCRYPTED"));
  // The pass phrase contains a space, so it is quoted for the shell. A zero status proves that the
  // key opens with it.
  EXPECT_EQ(0, std::system(("openssl pkey -in " + keyFile + " -passin pass:'secret pass' -noout 2>/dev/null").c_str()));
  // Two certificates never share a serial number.
  X509Certificate other;
  ASSERT_TRUE(other.generateRSAPrivateKey(err, 2048));
  ASSERT_TRUE(other.generateSelfSignedX509ServerCert(err, 1, "DE", "Org", "127.0.0.1"));
  // X.509 identifies a certificate by issuer and serial number, so generated ones with equal names
  // still need different serials.
  EXPECT_NE(0, ASN1_INTEGER_cmp(X509_get_serialNumber(cert.certificate()), X509_get_serialNumber(other.certificate())));
}

// Saving needs the parts it is asked to write: a key file needs a key pair, a certificate file
// needs a certificate. A failed save must leave no file behind.
TEST(X509CertificateTest, KeyFileRules) {
  PnTest::TempDir dir;
  X509Certificate empty;
  Err err;
  EXPECT_FALSE(empty.saveToPEMFiles(err, dir.file("k.pem").c_str(), "p", nullptr));
  EXPECT_STREQ("the object does not contain the server key pair", err.getErrMsg());
  EXPECT_FALSE(std::filesystem::exists(dir.file("k.pem")));
  err.clear();
  X509Certificate cert;
  ASSERT_TRUE(cert.generateRSAPrivateKey(err, 2048));
  // The object has a key but no certificate yet, and only the certificate is asked for.
  EXPECT_FALSE(cert.saveToPEMFiles(err, nullptr, nullptr, dir.file("c.pem").c_str()));
  EXPECT_STREQ("the object does not contain underlying OpenSSL X509 certificate", err.getErrMsg());
  err.clear();
  // Without a pass phrase the key is written in the clear (a server loads
  // it unattended), readable by its owner only.
  ASSERT_TRUE(cert.saveToPEMFiles(err, dir.file("k.pem").c_str(), nullptr, nullptr)) << err.getErrMsg();
  // This label marks an unencrypted key; an encrypted one reads BEGIN ENCRYPTED PRIVATE KEY and
  // would not match.
  EXPECT_NE(std::string::npos, PnTest::readFile(dir.file("k.pem")).find("BEGIN PRIVATE KEY"));
  EXPECT_EQ(std::filesystem::status(dir.file("k.pem")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(cert.saveToPEMFiles(err, dir.file("no/such/dir/k.pem").c_str(), "p", nullptr));
  EXPECT_EQ(-813, err.code);
  // The one entry is k.pem from the successful save. The refused c.pem is missing too, and the
  // default-constructed iterator marks the end of the folder.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {})); // no temporary left
}

TEST(X509CertificateTest, LegacyFormOnRequest) {
  if (!PnTest::haveTool("openssl")) GTEST_SKIP() << "openssl tool missing";
  PnTest::TempDir dir;
  X509Certificate cert;
  // Set before the key is generated, because the legacy form is what admits the 1024 bits refused
  // in the normal form.
  cert.setLegacyForm(true);
  Err err;
  ASSERT_TRUE(cert.generateRSAPrivateKey(err, 1024));
  ASSERT_TRUE(cert.generateSelfSignedX509ServerCert(err, 30, "DE", "Org", "old-peer"));
  ASSERT_TRUE(cert.saveToPEMFiles(err, nullptr, nullptr, dir.file("c.pem").c_str()));
  const std::string text = PnTest::runCommand("openssl x509 -in " + dir.file("c.pem") + " -noout -text 2>&1");
  // Version 1 certificates have no extensions, so the host name can stand only in the subject.
  EXPECT_NE(std::string::npos, text.find("Version: 1"));
  EXPECT_NE(std::string::npos, text.find("sha1WithRSAEncryption"));
}

std::string hex(const unsigned char *d) {
  char out[33];
  // Each call writes two digits and a terminator, which the next call overwrites. The last one
  // writes positions 30 to 32, just filling the 33 bytes.
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
  return out;
}

TEST(HashMD5Test, MatchesMd5sumAndTheReferenceValues) {
  unsigned char d[16];
  HashMD5::calculate("", 0, d);
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", hex(d));
  HashMD5::calculate("abc", 3, d);
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", hex(d));
  HashMD5 h;
  // Feeding the text in two pieces must give the digest of "message digest" as a whole.
  h.update("message ", 8);
  h.update("digest", 6);
  h.getHash(d);
  EXPECT_EQ("f96b697d7cb7938d525a2f31aaf161d0", hex(d));
  // Reset must drop the earlier text; otherwise "abc" would be hashed as a continuation of it.
  h.reset();
  h.update("abc", 3);
  h.getHash(d);
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", hex(d));
  h.getHash(nullptr); // nothing
  // Returns instead of skipping, so the reference checks above still count as passed where the
  // tool is missing.
  if (!PnTest::haveTool("md5sum")) return;
  PnTest::TempDir dir;
  std::string data(70000, 0);
  // The values run 3, 10, 17 and so on, wrapping at 256, so zero bytes occur in the data as well.
  // 70000 is no multiple of MD5's 64-byte block, which leaves a partial block at the end.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
  PnTest::writeFile(dir.file("d.bin"), data);
  HashMD5::calculate(data.data(), static_cast<unsigned>(data.size()), d);
  const std::string sum = PnTest::runCommand("md5sum " + dir.file("d.bin"));
  // md5sum prints the 32 hex digits first and the file name after them.
  EXPECT_EQ(hex(d), sum.substr(0, 32));
}

} // namespace
