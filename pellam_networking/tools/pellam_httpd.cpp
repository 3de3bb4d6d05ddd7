// pellam_httpd: serves a folder and a few test endpoints on 127.0.0.1 over
// HTTP or HTTPS (with a certificate it makes), printing the port it bound.
//
//   pellam_httpd [--root DIR] [--port N] [--tls] [--threads N]
//
// Endpoints: /echo (method, path and body back), /status/N (answers N),
// /delay/MS (postponed answer), everything else from the folder.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pellam_certificates.h"
#include "pellam_context.h"
#include "pellam_http_server.h"
#include "pellam_ssl.h"
#include "pellam_utils.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

std::string g_root = ".";
volatile sig_atomic_t g_stop = 0;

int echo(SimpleHttpRequest *r, void *) {
  const ZnUtils::CharString url = r->getUrl(0);
  r->writeTextResponse(r->getMethod());
  r->writeTextResponse(" ");
  r->writeTextResponse(url.ptr());
  r->writeTextResponse("\n");
  Buffer body = r->getRequestBody();
  r->writeResponse(body);
  return 200;
}

int status(SimpleHttpRequest *r, void *) {
  const ZnUtils::CharString rest = r->getUrl(1);
  const int code = rest.ptr() ? std::atoi(rest.ptr()) : 0;
  return code >= 100 && code <= 599 ? code : 400;
}

int delay(SimpleHttpRequest *r, void *) {
  const ZnUtils::CharString rest = r->getUrl(1);
  const int ms = rest.ptr() ? std::atoi(rest.ptr()) : 0;
  r->postponeResponse(timeval{ms / 1000, (ms % 1000) * 1000}, nullptr);
  return 200;
}

short delayed(SimpleHttpRequest *r, void *, void *) {
  r->writeTextResponse("delayed\n");
  return 200;
}

// Files under the root only: no "..", no absolute names, regular files.
int file(SimpleHttpRequest *r, void *) {
  const ZnUtils::CharString url = r->getUrl(0);
  std::string path = url.ptr() ? url.ptr() : "/";
  path = path.substr(0, path.find('?'));
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos) return 404;
  if (path.back() == '/') path += "index.html";
  const std::string full = g_root + path;
  const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  Buffer body;
  unsigned char *dst = static_cast<unsigned char *>(body.expandToContiguousBlock(static_cast<size_t>(st.st_size)));
  ssize_t got = 0;
  while (dst && got < st.st_size) {
    const ssize_t n = ::read(fd, dst + got, static_cast<size_t>(st.st_size - got));
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  if (got != st.st_size) return 500;
  r->writeResponse(body);
  return 200;
}

int notFound(SimpleHttpRequest *r, void *) {
  r->writeTextResponse("404 Not found\r\n");
  return 404;
}

SimpleHttpEndpoint *make(const char *path, int (*cb)(SimpleHttpRequest *, void *)) {
  auto *e = new SimpleHttpEndpoint(path, nullptr);
  e->callbacks.requestCb = cb;
  e->callbacks.postponedCb = delayed;
  return e;
}

} // namespace

int main(int argc, char **argv) {
  int port = -1, threads = 4;
  bool tls = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--root" && i + 1 < argc) g_root = argv[++i];
    else if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (a == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
    else if (a == "--tls") tls = true;
    else {
      std::fprintf(stderr, "usage: pellam_httpd [--root DIR] [--port N] [--tls] [--threads N]\n");
      return 2;
    }
  }
  NetworkingContextInitializerRAII init;
  ZnUtils::CharString text;
  if (!init.initializeDefault("$$temp", text)) {
    std::fprintf(stderr, "pellam_httpd: %s\n", text.ptr() ? text.ptr() : "initialisation failed");
    return 1;
  }
  Err err;
  ServerSSLConfiguration ssl;
  std::string certFile;
  if (tls) {
    const std::string dir = NetworkingContext::instance().getNetworkingResourceDirectory(nullptr);
    OpenSSL::X509Certificate cert;
    cert.setWriteKeyInClear(true);
    certFile = dir + "/httpd_cert.pem";
    const std::string keyFile = dir + "/httpd_key.pem";
    if (!cert.generateRSAPrivateKey(err, 2048) || !cert.generateSelfSignedX509ServerCert(err, 30, "DE", "Pellam", "localhost") ||
        !cert.saveToPEMFiles(err, keyFile.c_str(), nullptr, certFile.c_str()) ||
        !ssl.setCertificate(err, ServerSSLConfiguration::kCertificateFile, certFile.c_str()) ||
        !ssl.setCertificate(err, ServerSSLConfiguration::kPrivateKeyFile, keyFile.c_str())) {
      std::fprintf(stderr, "pellam_httpd: %s\n", err.getFullErrMsg().ptr());
      return 1;
    }
  }
  HttpServer server;
  server.addEndpoint(err, make("/echo", echo));
  server.addEndpoint(err, make("/status/", status));
  server.addEndpoint(err, make("/delay/", delay));
  server.addEndpoint(err, make("", file));
  (void)notFound;
  HttpServer::ListeningAt at;
  at.address = IP("127.0.0.1");
  at.port = port;
  HttpServer::ServerSettings settings;
  settings.threadsPerAddress = threads;
  settings.count = 1;
  settings.entries = &at;
  settings.ssl = tls ? &ssl : nullptr;
  if (!server.start(err, settings)) {
    std::fprintf(stderr, "pellam_httpd: %s\n", err.getFullErrMsg().ptr());
    return 1;
  }
  const HttpServer::ListeningAt *bound = nullptr;
  server.getListeningOn(bound);
  std::printf("%d\n", bound[0].port);
  if (tls) std::printf("certificate %s\n", certFile.c_str());
  std::fflush(stdout);
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  while (!g_stop) ::usleep(100000);
  server.stop(0);
  init.deinitialize(false);
  return 0;
}
