// pellam_http: GET or POST one URL with the library's client and print the
// status, the headers and the body.
//
//   pellam_http [--data DATA] [--insecure] [--cacert FILE] [--proxy HOST:PORT]
//               [--timeout MS] [--no-redirect] [--header 'Name: value'] URL
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pellam_address.h"
#include "pellam_context.h"
#include "pellam_http_client.h"
#include "pellam_ssl.h"
#include "pellam_utils.h"
#include "ToolOptions.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {
constexpr const char *kPnSourceFile = "pellam_http.cpp";
}

// The ranges and the default time-out in this text are repeated as numbers in main, so a change to
// one needs the other.
const PellamTools::Tool kTool{
    "pellam_http",
    "Usage: pellam_http [options] URL\n"
    "GETs (or with --data POSTs) one http:// or https:// URL with the library's\n"
    "client and prints the status, the headers, an empty line and the body.\n"
    "Exit 0 for an answer below 400, 1 for an error or a status of 400 or more.\n"
    "\n"
    "  -d, --data TEXT         POST this body\n"
    "  -H, --header 'N: V'     an extra request header (repeatable)\n"
    "  -k, --insecure          do not verify the server's certificate\n"
    "      --cacert FILE       trusted certificates (PEM) instead of the system's\n"
    "      --proxy HOST:PORT   an HTTP proxy (CONNECT for https), PORT 1-65535\n"
    "      --timeout MS        connection and request time-out, 1-86400000 (default 30000)\n"
    "      --no-redirect       report a 3xx answer instead of following it\n"
    "  -h, --help              this text\n"
    "      --version           name, version and build\n"};

// The whole command line is checked before the networking context is set up, so a usage error
// exits 2 without touching the network. After that, one request is made and its outcome becomes
// the exit code.
int main(int argc, char **argv) {
  using PellamTools::malformedValue;
  // These point into argv and are not copied. A null data means GET, while --data '' is not null
  // and so still sends a POST, with an empty body.
  const char *data = nullptr, *url = nullptr, *cacert = nullptr;
  ZnUtils::CharString proxyHost;
  // -1 stands for no proxy; only a port above 0 makes the client use one further down.
  int proxyPort = -1;
  bool insecure = false, noRedirect = false;
  int timeoutMs = 30000;
  std::vector<std::string> headers;
  // Options without a short letter start at 256, above any character code, so they cannot collide
  // with 'd', 'H', 'k' or 'h' in the switch.
  enum { kOptCacert = 256, kOptProxy, kOptTimeout, kOptNoRedirect, kOptVersion };
  static const option kLong[] = {{"data", required_argument, nullptr, 'd'},
                                 {"header", required_argument, nullptr, 'H'},
                                 {"insecure", no_argument, nullptr, 'k'},
                                 {"cacert", required_argument, nullptr, kOptCacert},
                                 {"proxy", required_argument, nullptr, kOptProxy},
                                 {"timeout", required_argument, nullptr, kOptTimeout},
                                 {"no-redirect", no_argument, nullptr, kOptNoRedirect},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kOptVersion},
                                 {nullptr, 0, nullptr, 0}};
  // getopt's own messages are turned off, and the ':' at the start of the option string makes a
  // missing value come back as ':' rather than '?'. refusedOption needs both to word the error.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":d:H:kh", kLong, nullptr)) != -1;) {
    std::optional<long> value;
    switch (c) {
    case 'd': data = optarg; break;
    case 'H':
      // The split into name and value before the request relies on this colon being there.
      if (!std::strchr(optarg, ':')) return malformedValue(kTool, "--header", optarg, "'Name: value'");
      headers.push_back(optarg);
      break;
    case 'k': insecure = true; break;
    case kOptCacert: cacert = optarg; break;
    case kOptProxy:
      if (!parseServerWithPort(optarg, nullptr, proxyHost, proxyPort) || proxyPort < 1 || proxyPort > 65535)
        return malformedValue(kTool, "--proxy", optarg, "HOST:PORT, PORT 1-65535");
      break;
    case kOptTimeout:
      // The condition tests whether a value came back, as optionNumber has already printed the
      // error if not. The upper limit, 24 hours in milliseconds, fits an int, so the cast below
      // loses nothing.
      if (!(value = PellamTools::optionNumber(kTool, "--timeout", optarg, 1, 86400000))) return PellamTools::kExitUsage;
      timeoutMs = static_cast<int>(*value);
      break;
    case kOptNoRedirect: noRedirect = true; break;
    case 'h': return PellamTools::printUsage(kTool);
    case kOptVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  // getopt_long by default moves plain words behind the options, so the URL may also stand before
  // them, and optind now points at the first plain word.
  if (optind >= argc) return PellamTools::usageError(kTool, "missing URL");
  url = argv[optind];
  if (optind + 1 < argc) return PellamTools::usageError(kTool, "unexpected argument '%s'", argv[optind + 1]);
  if (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0)
    return PellamTools::usageError(kTool, "argument URL: malformed value '%s' (expected http://HOST[:PORT]/PATH or "
                                          "https://HOST[:PORT]/PATH)", url);
  NetworkingContextInitializerRAII init;
  if (!PellamTools::initializeContext(kTool, init)) return PellamTools::kExitFailed;
  // Failure is assumed; only a printed answer with a fitting status changes this.
  int rc = PellamTools::kExitFailed;
  {
    // The block makes the client, the TLS configuration and the buffers go away before the context
    // is deinitialized below it.
    Err err;
    HttpClient client;
    ZnUtils::CharString path;
    std::unique_ptr<ClientSSLConfiguration> tls;
    client.setServerFromUrl(err, url, &path);
    // The library refuses a missing or malformed authority without a text.
    const bool badAuthority =
        err.code == kErrInvalidPort && err.getErrMsg() && std::strcmp(err.getErrMsg(), "unspecified error") == 0;
    if (!err.code && client.getSSLContext()) {
      // With --insecure the peer check is left out and no trusted certificates are loaded, so
      // --cacert then has no effect.
      unsigned options = ClientSSLConfiguration::kRemoteTls | (insecure ? 0u : unsigned(ClientSSLConfiguration::kVerifyPeer));
      tls = std::make_unique<ClientSSLConfiguration>(err, options);
      if (!err.code && !insecure) {
        if (cacert) tls->setCALocations(err, cacert, nullptr);
        else tls->setCALocations(err, "/etc/ssl/certs/ca-certificates.crt", nullptr);
      }
      client.setSSLContext(err, tls.get());
    }
    if (proxyPort > 0) client.setProxyServer(err, proxyHost.ptr(), proxyPort);
    // Split into seconds and microseconds: 1500 ms gives 1 s and 500000 us. The connection and the
    // request each get the full time.
    const timeval t{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    client.setRequestTimeout(err, &t);
    client.setConnectionTimeout(err, &t);
    if (noRedirect) client.setExtraFlags(err, HttpClient::kNoRedirect, HttpClient::kNoRedirect);
    for (const std::string &h : headers) {
      // Only the first colon splits, so a value may hold more of them: 'X-A: b:c' gives the name
      // 'X-A' and the value 'b:c'.
      const size_t colon = h.find(':');
      std::string value = h.substr(colon + 1);
      // Leading spaces go. For a value of spaces only, find_first_not_of returns npos and erase
      // empties it.
      value.erase(0, value.find_first_not_of(' '));
      client.getHeaders().set(h.substr(0, colon).c_str(), -1, value.c_str(), -1, true);
    }
    Buffer body;
    if (data) body.append(data, std::strlen(data));
    // An error left by the setup skips the request and leaves r null, so the branch below reports
    // it. A URL without a path asks for '/'.
    HttpSyncResult *r = err.code ? nullptr
                                 : client.requestSync(err, path.empty() ? "/" : path.ptr(),
                                                      data ? HttpClient::kPost : HttpClient::kGet, data ? &body : nullptr);
    if (!r) {
      // The library's message without its source location.
      std::fprintf(stderr, "pellam_http: %s: %s\n", url,
                   badAuthority                             ? "the URL names no valid HOST[:PORT]"
                   : err.getErrMsg() && *err.getErrMsg() ? err.getErrMsg()
                                                         : "failed");
    } else if (r->errorCode) {
      // The error's kind, then what failed when that is known.
      const ZnUtils::CharString kind = r->getUserErrorMsg();
      // The second ': ' is printed only when there is a detail to follow it.
      std::fprintf(stderr, "pellam_http: %s: %s%s%s\n", url, kind.ptr() ? kind.ptr() : "",
                   r->errorDetail.empty() ? "" : ": ", r->errorDetail.empty() ? "" : r->errorDetail.ptr());
    } else {
      std::printf("%d\n", r->status);
      for (auto it = r->headers.enumerate(); !it.atEnd(); it.next())
        std::printf("%s: %s\n", it.keyName(), it.valueText() ? it.valueText() : "");
      std::printf("\n");
      // The body is written by its size, not as a C string, so zero bytes in it do not cut it
      // short.
      if (r->bodySize > 0) std::fwrite(r->body, 1, static_cast<size_t>(r->bodySize), stdout);
      // A redirect reported under --no-redirect, such as 302, counts as success; 404 or a status
      // below 200 does not.
      rc = r->status >= 200 && r->status < 400 ? PellamTools::kExitOk : PellamTools::kExitFailed;
    }
    // The result is released only now, since the status, headers and body printed above are read
    // from it.
    HttpSyncResult::Delete(r);
  }
  init.deinitialize(false);
  return rc;
}
