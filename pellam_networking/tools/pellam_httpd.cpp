// pellam_httpd: serves a folder and a few test endpoints on 127.0.0.1 over
// HTTP or HTTPS (with a certificate it makes), printing the port it bound.
//
//   pellam_httpd [--root DIR] [--port N] [--tls] [--threads N] (--help)
//
// Endpoints: /echo (method, path and body back), /status/N (answers N),
// /delay/MS (postponed answer, MS 0-60000), /upload/NAME (the body stored as
// NAME in the folder), everything else from the folder; a malformed N or MS
// is answered 400.
#include <cerrno>
#include <climits>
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
#include "ToolOptions.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

std::string g_root = ".";
int g_rootFd = -1;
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
  long code = 0;
  return PellamTools::parseNumber(rest.ptr(), 100, 599, code) ? static_cast<int>(code) : 400;
}

int delay(SimpleHttpRequest *r, void *) {
  const ZnUtils::CharString rest = r->getUrl(1);
  // Whole milliseconds up to a minute; anything else is a bad request.
  long ms = 0;
  if (!PellamTools::parseNumber(rest.ptr(), 0, 60000, ms)) return 400;
  r->postponeResponse(timeval{ms / 1000, (ms % 1000) * 1000}, nullptr);
  return 200;
}

// POST /upload/NAME: the body becomes the file NAME in the root (a plain
// name), written beside it first and renamed into place when whole.
int upload(SimpleHttpRequest *r, void *) {
  const ZnUtils::CharString rest = r->getUrl(1);
  const std::string name = rest.ptr() ? rest.ptr() : "";
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\?") != std::string::npos) return 400;
  const std::string part = g_root + "/" + name + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return 500;
  Buffer body = r->getRequestBody();
  const bool written = body.saveToNative(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(part.c_str(), (g_root + "/" + name).c_str()) != 0) {
    ::unlink(part.c_str());
    return 500;
  }
  return 200;
}

short delayed(SimpleHttpRequest *r, void *, void *) {
  r->writeTextResponse("delayed\n");
  return 200;
}

// Opens path ("/a/b", below the root) one component at a time without
// following links: -2 when a link, "." or ".." is on the way (the caller
// then resolves the whole path), -1 when there is no such file.
int openPlainBelowRoot(const std::string &path) {
  int dir = g_rootFd;
  for (size_t at = 1;;) {
    const size_t slash = path.find('/', at);
    const bool last = slash == std::string::npos;
    const std::string name = path.substr(at, last ? std::string::npos : slash - at);
    if (name.empty() || name == "." || name == "..") {
      if (dir != g_rootFd) ::close(dir);
      return -2;
    }
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (last ? 0 : O_DIRECTORY));
    const int error = errno;
    if (dir != g_rootFd) ::close(dir);
    if (fd < 0) return error == ELOOP || error == ENOTDIR ? -2 : -1;
    if (last) return fd;
    dir = fd;
    at = slash + 1;
  }
}

// Files under the root only: every component of the target is resolved
// (links included) and the result must lie inside the root; a folder name
// ending in "/" serves its index.html. Large files go out without copies.
int file(SimpleHttpRequest *r, void *) {
  const ZnUtils::CharString url = r->getUrl(0);
  std::string path = url.ptr() ? url.ptr() : "/";
  path = path.substr(0, path.find('?'));
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return 400;
  if (path.empty() || path[0] != '/' || path.find('\\') != std::string::npos) return 404;
  if (path.back() == '/') path += "index.html";
  int fd = openPlainBelowRoot(path);
  if (fd == -2) {
    char resolved[PATH_MAX];
    if (!::realpath((g_root + path).c_str(), resolved)) return -1;
    const size_t n = g_root.size();
    if (std::strncmp(resolved, g_root.c_str(), n) != 0 || (resolved[n] != '/' && resolved[n] != 0)) return -1;
    fd = ::open(resolved, O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return r->writeFileResponse(fd, 0, st.st_size) ? 200 : 500;
}

SimpleHttpEndpoint *make(const char *path, int (*cb)(SimpleHttpRequest *, void *)) {
  auto *e = new SimpleHttpEndpoint(path, nullptr);
  e->callbacks.requestCb = cb;
  e->callbacks.postponedCb = delayed;
  return e;
}

} // namespace

const PellamTools::Tool kTool{
    "pellam_httpd",
    "Usage: pellam_httpd [options]\n"
    "Serves a folder and the test endpoints /echo, /status/N (100-599),\n"
    "/delay/MS (0-60000) and /upload/NAME (POST: the body stored as NAME in the\n"
    "folder) on 127.0.0.1; prints the port it bound on the first line of stdout.\n"
    "\n"
    "  -r, --root DIR      folder to serve (default: the current folder)\n"
    "  -p, --port N        port to bind, 0-65535; 0 or none: a free one\n"
    "      --tls           HTTPS with a self-signed certificate it makes\n"
    "  -t, --threads N     worker threads, 1-256 (default 4)\n"
    "  -h, --help          this text\n"
    "      --version       name, version and build\n"};

int main(int argc, char **argv) {
  int port = -1, threads = 4;
  bool tls = false;
  enum { kOptTls = 256, kOptVersion };
  static const option kLong[] = {{"root", required_argument, nullptr, 'r'}, {"port", required_argument, nullptr, 'p'},
                                 {"threads", required_argument, nullptr, 't'}, {"tls", no_argument, nullptr, kOptTls},
                                 {"help", no_argument, nullptr, 'h'},        {"version", no_argument, nullptr, kOptVersion},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":r:p:t:h", kLong, nullptr)) != -1;) {
    std::optional<long> value;
    switch (c) {
    case 'r': g_root = optarg; break;
    case 'p':
      if (!(value = PellamTools::optionNumber(kTool, "--port", optarg, 0, 65535))) return PellamTools::kExitUsage;
      port = *value == 0 ? -1 : static_cast<int>(*value);
      break;
    case 't':
      if (!(value = PellamTools::optionNumber(kTool, "--threads", optarg, 1, 256))) return PellamTools::kExitUsage;
      threads = static_cast<int>(*value);
      break;
    case kOptTls: tls = true; break;
    case 'h': return PellamTools::printUsage(kTool);
    case kOptVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  if (optind < argc) return PellamTools::usageError(kTool, "unexpected argument '%s'", argv[optind]);
  char rootReal[PATH_MAX];
  if (!::realpath(g_root.c_str(), rootReal)) {
    std::fprintf(stderr, "pellam_httpd: --root: cannot open folder '%s': %s\n", g_root.c_str(), std::strerror(errno));
    return PellamTools::kExitFailed;
  }
  g_root = rootReal;
  g_rootFd = ::open(rootReal, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_rootFd < 0) {
    std::fprintf(stderr, "pellam_httpd: --root: cannot open folder '%s': %s\n", rootReal, std::strerror(errno));
    return PellamTools::kExitFailed;
  }
  if (g_root == "/") g_root.clear(); // "/" + path stays inside
  NetworkingContextInitializerRAII init;
  if (!PellamTools::initializeContext(kTool, init)) return PellamTools::kExitFailed;
  Err err;
  ServerSSLConfiguration ssl;
  std::string certFile;
  if (tls) {
    const std::string dir = NetworkingContext::instance().getNetworkingResourceDirectory(nullptr);
    OpenSSL::X509Certificate cert;
    certFile = dir + "/httpd_cert.pem";
    const std::string keyFile = dir + "/httpd_key.pem";
    if (!cert.generateRSAPrivateKey(err, 2048) || !cert.generateSelfSignedX509ServerCert(err, 30, "DE", "Pellam", "localhost") ||
        !cert.saveToPEMFiles(err, keyFile.c_str(), nullptr, certFile.c_str()) ||
        !ssl.setCertificate(err, ServerSSLConfiguration::kCertificateFile, certFile.c_str()) ||
        !ssl.setCertificate(err, ServerSSLConfiguration::kPrivateKeyFile, keyFile.c_str())) {
      std::fprintf(stderr, "pellam_httpd: %s\n", err.getFullErrMsg().ptr());
      return PellamTools::kExitFailed;
    }
  }
  HttpServer server;
  server.addEndpoint(err, make("/echo", echo));
  server.addEndpoint(err, make("/status/", status));
  server.addEndpoint(err, make("/delay/", delay));
  server.addEndpoint(err, make("/upload/", upload));
  server.addEndpoint(err, make("", file));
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
    return PellamTools::kExitFailed;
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
