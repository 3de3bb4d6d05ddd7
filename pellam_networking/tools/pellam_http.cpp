// pellam_http: GET or POST one URL with the library's client and print the
// status, the headers and the body.
//
//   pellam_http [-d DATA] [--insecure] [--cacert FILE] [--proxy HOST:PORT]
//               [--timeout MS] [--no-redirect] [-H 'Name: value'] URL
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pellam_address.h"
#include "pellam_context.h"
#include "pellam_http_client.h"
#include "pellam_ssl.h"
#include "pellam_utils.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {
constexpr const char *kPnSourceFile = "pellam_http.cpp";
}

int main(int argc, char **argv) {
  const char *data = nullptr, *url = nullptr, *cacert = nullptr, *proxy = nullptr;
  bool insecure = false, noRedirect = false;
  int timeoutMs = 30000;
  std::vector<std::string> headers;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-d" && i + 1 < argc) data = argv[++i];
    else if (a == "--insecure") insecure = true;
    else if (a == "--cacert" && i + 1 < argc) cacert = argv[++i];
    else if (a == "--proxy" && i + 1 < argc) proxy = argv[++i];
    else if (a == "--timeout" && i + 1 < argc) timeoutMs = std::atoi(argv[++i]);
    else if (a == "--no-redirect") noRedirect = true;
    else if (a == "-H" && i + 1 < argc) headers.push_back(argv[++i]);
    else if (!url && a[0] != '-') url = argv[i];
    else {
      std::fprintf(stderr, "usage: pellam_http [-d DATA] [--insecure] [--cacert FILE] [--proxy HOST:PORT] "
                           "[--timeout MS] [--no-redirect] [-H 'Name: value'] URL\n");
      return 2;
    }
  }
  if (!url) {
    std::fprintf(stderr, "pellam_http: no URL\n");
    return 2;
  }
  NetworkingContextInitializerRAII init;
  ZnUtils::CharString text;
  if (!init.initializeDefault("$$temp", text)) {
    std::fprintf(stderr, "pellam_http: %s\n", text.ptr() ? text.ptr() : "initialisation failed");
    return 1;
  }
  int rc = 1;
  {
    Err err;
    HttpClient client;
    ZnUtils::CharString path;
    std::unique_ptr<ClientSSLConfiguration> tls;
    client.setServerFromUrl(err, url, &path);
    if (!err.code && client.getSSLContext()) {
      unsigned options = ClientSSLConfiguration::kRemoteTls | (insecure ? 0u : unsigned(ClientSSLConfiguration::kVerifyPeer));
      tls = std::make_unique<ClientSSLConfiguration>(err, options);
      if (!err.code && !insecure) {
        if (cacert) tls->setCALocations(err, cacert, nullptr);
        else tls->setCALocations(err, "/etc/ssl/certs/ca-certificates.crt", nullptr);
      }
      client.setSSLContext(err, tls.get());
    }
    if (proxy) {
      ZnUtils::CharString host;
      int port = -1;
      if (!parseServerWithPort(proxy, nullptr, host, port) || port < 1) PN_SET_ERROR(err, kErrInvalidPort, "bad proxy %s", proxy);
      else client.setProxyServer(err, host.ptr(), port);
    }
    const timeval t{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    client.setRequestTimeout(err, &t);
    client.setConnectionTimeout(err, &t);
    if (noRedirect) client.setExtraFlags(err, HttpClient::kNoRedirect, HttpClient::kNoRedirect);
    for (const std::string &h : headers) {
      const size_t colon = h.find(':');
      if (colon == std::string::npos) continue;
      std::string value = h.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      client.getHeaders().set(h.substr(0, colon).c_str(), -1, value.c_str(), -1, true);
    }
    Buffer body;
    if (data) body.append(data, std::strlen(data));
    HttpSyncResult *r = err.code ? nullptr
                                 : client.requestSync(err, path.empty() ? "/" : path.ptr(),
                                                      data ? HttpClient::kPost : HttpClient::kGet, data ? &body : nullptr);
    if (!r) {
      std::fprintf(stderr, "pellam_http: %s\n", err.getFullErrMsg().ptr());
    } else if (r->errorCode) {
      std::fprintf(stderr, "pellam_http: %s\n", r->getUserErrorMsg().ptr());
    } else {
      std::printf("%d\n", r->status);
      for (auto it = r->headers.enumerate(); !it.atEnd(); it.next())
        std::printf("%s: %s\n", it.keyName(), it.valueText() ? it.valueText() : "");
      std::printf("\n");
      if (r->bodySize > 0) std::fwrite(r->body, 1, static_cast<size_t>(r->bodySize), stdout);
      rc = r->status >= 200 && r->status < 400 ? 0 : 3;
    }
    HttpSyncResult::Delete(r);
  }
  init.deinitialize(false);
  return rc;
}
