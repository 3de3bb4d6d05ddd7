// pellam_pump: serves a message pump endpoint, sends messages to one, or
// prints the wire header of a body fragment.
//
//   pellam_pump serve --listen ADDR:PORT --endpoint /P/ [--secret] [--checksums] [--refuse STATUS[:TEXT]]
//   pellam_pump send --url http://ADDR:PORT/P/ [--upstreams 1..6] [--pipelined]
//                    [--message CODE:PRIORITY:BYTES]... [--attach FILE]... [--query TEXT]
//   pellam_pump encode --id HEX --code N --priority P --body-bytes N
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <openssl/evp.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pellam_context.h"
#include "pellam_pump_helpers.h"
#include "pellam_pump_server.h"
#include "pellam_pump_session.h"
#include "ToolOptions.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

const PellamTools::Tool kTool{
    "pellam_pump",
    "Usage: pellam_pump serve --listen ADDR:PORT --endpoint /P/ [--secret] [--checksums]\n"
    "                         [--refuse STATUS[:TEXT]]\n"
    "       pellam_pump send --url http://ADDR:PORT/P/ [--upstreams 1..6] [--pipelined]\n"
    "                        [--message CODE:PRIORITY:BYTES]... [--attach FILE]... [--query TEXT]\n"
    "       pellam_pump encode --id HEX --code N --priority P --body-bytes N\n"
    "\n"
    "serve   serves a pump endpoint (PORT 0: a free one); prints \"listening ADDR:PORT\",\n"
    "        then one JSON line per message received; ends on SIGTERM or SIGINT.\n"
    "        --secret: chunks must carry the session's secret; --checksums: their MD5;\n"
    "        --refuse: every connection is refused with STATUS (and TEXT).\n"
    "send    connects, sends the messages in the order given (bodies of pseudo-random\n"
    "        bytes; each --attach FILE goes with the last message as an attachment),\n"
    "        waits until they are acknowledged, ends the session and exits 0.\n"
    "encode  prints the body fragment header in hex and its encodedSize.\n"
    "\n"
    "  -h, --help       this text\n"
    "      --version    name and build\n"};

volatile sig_atomic_t g_stop = 0;

std::string md5Hex(const void *data, size_t n) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data, n, digest, &len, EVP_md5(), nullptr);
  std::string out;
  char two[3];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    out += two;
  }
  return out;
}

/// A message whose body is raw bytes.
class RawMessage : public Message {
public:
  explicit RawMessage(MessageCode c) { code = c; }
  std::string body;
  void release() override { delete this; }
  void serialize(SerializeInfo &, Buffer &out) override { out.append(body.data(), body.size()); }
  Err deserializeBody(DeserializeInfo &, Buffer &in) override {
    const size_t n = in.getLength();
    body.assign(n ? static_cast<const char *>(in.pullup(SIZE_MAX)) : "", n);
    return Err();
  }
};

Message *makeMessage(const PumpSession *, void *, MessageCode code) { return new RawMessage(code); }

void printError(const char *what, const Err &err) {
  std::fprintf(stderr, "pellam_pump: %s: error %d: %s\n", what, err.code, err.getFullErrMsg().ptr());
}

/// "ADDR:PORT" with PORT 0..65535.
bool splitHostPort(const char *text, std::string &host, long &port) {
  const char *colon = std::strrchr(text, ':');
  if (!colon || colon == text) return false;
  host.assign(text, static_cast<size_t>(colon - text));
  return PellamTools::parseNumber(colon + 1, 0, 65535, port);
}

// --- serve ---

struct Served {
  std::mutex lock;
  std::vector<std::thread> readers;
  std::atomic<int> sessions{0};
  uint32_t flags = 0;
  int refuseStatus = 0;
  std::string refuseText;
};

void printMessage(int session, RawMessage &m) {
  std::string attachments;
  for (AttachmentID id = 1;; ++id) {
    uint64_t size = 0;
    if (m.getAttachmentInfo(id, &size) != Message::AT_Memory) break;
    void *data = nullptr;
    unsigned long long n = 0;
    Err err;
    m.getMemAttachment(err, id, &data, &n);
    if (!attachments.empty()) attachments += ",";
    attachments += "{\"bytes\":" + std::to_string(n) + ",\"md5\":\"" + md5Hex(data, static_cast<size_t>(n)) + "\"}";
  }
  const uint64_t conversation = (m.id >> 62) & 1 ? m.id >> 32 : 0;
  std::printf("{\"session\":%d,\"id\":\"0x%llx\",\"code\":%u,\"priority\":%u,\"conversation\":\"0x%llx\","
              "\"body_bytes\":%zu,\"body_md5\":\"%s\",\"attachments\":[%s]}\n",
              session, static_cast<unsigned long long>(m.id), m.code, m.priority,
              static_cast<unsigned long long>(conversation), m.body.size(), md5Hex(m.body.data(), m.body.size()).c_str(),
              attachments.c_str());
  std::fflush(stdout);
}

void readSession(PumpSessionRef ref, int number) {
  for (;;) {
    Err err;
    ReceiveMessageOptions r;
    r.inputBits = ReceiveMessageOptions::RI_Wait;
    if (!ref->receive(err, r) || (r.outputBits & ReceiveMessageOptions::RO_SessionEnded)) break;
    if (!r.message) continue;
    printMessage(number, *static_cast<RawMessage *>(r.message));
    r.message->release();
  }
}

int serveConnect(IncomingPumpConnectionRequest &request, void *user, PumpCallbacks *callbacks, void **sessionData) {
  auto *served = static_cast<Served *>(user);
  if (served->refuseStatus) {
    if (!served->refuseText.empty()) request.setRefuseMessage("%s", served->refuseText.c_str());
    return served->refuseStatus;
  }
  request.flags = served->flags;
  callbacks->MessageFactory = makeMessage;
  callbacks->OnSessionAccepted = [](PumpSession *session, void *u) {
    auto *s = static_cast<Served *>(u);
    PumpSessionRef ref;
    ref.set(session);
    std::lock_guard<std::mutex> g(s->lock);
    s->readers.emplace_back(readSession, ref, ++s->sessions);
  };
  callbacks->OnSessionError = [](PumpSession *, const PumpCallbacks::ErrorInfo &e, void *) {
    std::fprintf(stderr, "pellam_pump: session error (type %d): error %d: %s\n", e.type, e.err.code,
                 e.err.getErrMsg() ? e.err.getErrMsg() : "");
  };
  *sessionData = served;
  return 0;
}

int serve(int argc, char **argv) {
  using PellamTools::optionError;
  enum { kListen = 256, kEndpoint, kSecret, kChecksums, kRefuse, kVersion };
  static const option kLong[] = {{"listen", required_argument, nullptr, kListen},
                                 {"endpoint", required_argument, nullptr, kEndpoint},
                                 {"secret", no_argument, nullptr, kSecret},
                                 {"checksums", no_argument, nullptr, kChecksums},
                                 {"refuse", required_argument, nullptr, kRefuse},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  Served served;
  std::string host, endpoint;
  long port = -1;
  for (int c; (c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1;) {
    switch (c) {
    case kListen:
      if (!splitHostPort(optarg, host, port)) return optionError(kTool, "--listen", "malformed ADDR:PORT", optarg);
      break;
    case kEndpoint: endpoint = optarg; break;
    case kSecret: served.flags |= IncomingPumpConnectionRequest::PCR_SecretIds; break;
    case kChecksums: served.flags |= IncomingPumpConnectionRequest::PCR_PayloadChecksums; break;
    case kRefuse: {
      std::string text = optarg;
      const size_t colon = text.find(':');
      long status = 0;
      if (!PellamTools::parseNumber(text.substr(0, colon).c_str(), 100, 999, status))
        return optionError(kTool, "--refuse", "malformed status", optarg);
      served.refuseStatus = static_cast<int>(status);
      if (colon != std::string::npos) served.refuseText = text.substr(colon + 1);
      break;
    }
    case 'h': return PellamTools::printUsage(kTool);
    case kVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  if (optind < argc) return optionError(kTool, argv[optind], "unexpected argument", nullptr);
  if (port < 0) return optionError(kTool, "--listen", "missing", nullptr);
  if (endpoint.empty()) return optionError(kTool, "--endpoint", "missing", nullptr);
  IP address;
  if (!address.set(host.c_str())) return optionError(kTool, "--listen", "malformed address", host.c_str());

  NetworkingContextInitializerRAII init;
  if (!PellamTools::initializeContext(kTool, init)) return PellamTools::kExitFailed;
  Err err;
  HttpServer server;
  auto *ep = new ServerPumpEndpoint(endpoint.c_str(), &served);
  ep->callbacks.connect = serveConnect;
  if (!server.addEndpoint(err, ep)) {
    delete ep;
    printError("--endpoint", err);
    return PellamTools::kExitFailed;
  }
  HttpServer::ListeningAt at;
  at.address = address;
  at.port = port == 0 ? -1 : static_cast<int>(port);
  HttpServer::ServerSettings settings;
  settings.count = 1;
  settings.entries = &at;
  if (!server.start(err, settings)) {
    printError("serve", err);
    return PellamTools::kExitFailed;
  }
  const HttpServer::ListeningAt *bound = nullptr;
  server.getListeningOn(bound);
  char ip[IP::kTextSize];
  std::printf("listening %s:%d\n", address.toString(ip), bound[0].port);
  std::fflush(stdout);
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  while (!g_stop) ::usleep(50000);
  server.stop(0); // ends every session: the readers see the end
  std::vector<std::thread> readers;
  {
    std::lock_guard<std::mutex> g(served.lock);
    readers.swap(served.readers);
  }
  for (std::thread &t : readers) t.join();
  init.deinitialize(false);
  return PellamTools::kExitOk;
}

// --- send ---

struct Spec {
  MessageCode code;
  uint32_t priority;
  size_t bytes;
};

struct SendState {
  std::atomic<int> errors{0};
  std::atomic<bool> finished{false};
};

/// Sends o.message when ready holds; otherwise, or when the send fails, the
/// message is released (unless the session took it) and the error printed.
bool sendOrRelease(PumpSession &session, Err &err, SendMessageOptions &o, bool ready) {
  if (ready && session.send(err, o)) return true;
  if (o.message) o.message->release();
  printError("send", err);
  return false;
}

int send(int argc, char **argv) {
  using PellamTools::optionError;
  enum { kUrl = 256, kUpstreams, kPipelined, kMessage, kAttach, kQuery, kVersion };
  static const option kLong[] = {{"url", required_argument, nullptr, kUrl},
                                 {"upstreams", required_argument, nullptr, kUpstreams},
                                 {"pipelined", no_argument, nullptr, kPipelined},
                                 {"message", required_argument, nullptr, kMessage},
                                 {"attach", required_argument, nullptr, kAttach},
                                 {"query", required_argument, nullptr, kQuery},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  std::string url, query;
  long upstreams = 1;
  bool pipelined = false;
  std::vector<Spec> messages;
  std::vector<std::string> attachments;
  for (int c; (c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1;) {
    switch (c) {
    case kUrl: url = optarg; break;
    case kUpstreams:
      if (!PellamTools::parseNumber(optarg, 1, 6, upstreams))
        return optionError(kTool, "--upstreams", "malformed count (1..6)", optarg);
      break;
    case kPipelined: pipelined = true; break;
    case kMessage: {
      long code = 0, priority = 0, bytes = 0;
      std::string t = optarg;
      const size_t a = t.find(':'), b = a == std::string::npos ? a : t.find(':', a + 1);
      if (b == std::string::npos || !PellamTools::parseNumber(t.substr(0, a).c_str(), 64, 0x7FFFFFFF, code) ||
          !PellamTools::parseNumber(t.substr(a + 1, b - a - 1).c_str(), 1, 5, priority) ||
          !PellamTools::parseNumber(t.substr(b + 1).c_str(), 0, 64L << 20, bytes))
        return optionError(kTool, "--message", "malformed CODE:PRIORITY:BYTES", optarg);
      messages.push_back({static_cast<MessageCode>(code), static_cast<uint32_t>(priority), static_cast<size_t>(bytes)});
      break;
    }
    case kAttach: attachments.push_back(optarg); break;
    case kQuery: query = optarg; break;
    case 'h': return PellamTools::printUsage(kTool);
    case kVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  if (optind < argc) return optionError(kTool, argv[optind], "unexpected argument", nullptr);
  if (url.compare(0, 7, "http://") != 0) return optionError(kTool, "--url", "not an http:// URL", url.c_str());
  const size_t slash = url.find('/', 7);
  std::string host;
  long port = 0;
  if (slash == std::string::npos || !splitHostPort(url.substr(7, slash - 7).c_str(), host, port) || port == 0)
    return optionError(kTool, "--url", "malformed URL", url.c_str());
  if (!attachments.empty() && messages.empty()) messages.push_back({64, 3, 0});

  NetworkingContextInitializerRAII init;
  if (!PellamTools::initializeContext(kTool, init)) return PellamTools::kExitFailed;
  SendState state;
  PumpCallbacks cb;
  cb.MessageFactory = makeMessage;
  cb.OnSessionError = [](PumpSession *, const PumpCallbacks::ErrorInfo &e, void *u) {
    ++static_cast<SendState *>(u)->errors;
    std::fprintf(stderr, "pellam_pump: session error (type %d", e.type);
    if (e.transportError >= 0) std::fprintf(stderr, ", transport %d, os %d", e.transportError, e.osError);
    std::fprintf(stderr, "): error %d: %s%s%s\n", e.err.code, e.err.getErrMsg() ? e.err.getErrMsg() : "",
                 e.text.ptr() ? " " : "", e.text.ptr() ? e.text.ptr() : "");
  };
  cb.OnSessionFini = [](PumpSession *, unsigned, void *u) { static_cast<SendState *>(u)->finished = true; };
  PumpSession::PumpConnectInfo info;
  info.serverHost = ZnUtils::CharString(host.c_str());
  info.serverPort = static_cast<int32_t>(port);
  info.endpoint = ZnUtils::CharString(url.substr(slash).c_str());
  info.upstreamConnections = static_cast<int32_t>(upstreams);
  info.allowPipelining = pipelined ? 1 : 0;
  info.connectTimeout = timeval{10, 0};
  Err err;
  PumpSessionRef session;
  if (!PumpSession::NewClientSide(err, info, &cb, &state, session, nullptr) ||
      !session->connectToServer(err, nullptr, query.c_str())) {
    printError("send", err);
    return PellamTools::kExitFailed;
  }
  session->waitConnectDone();
  int result = PellamTools::kExitOk;
  std::mt19937_64 rng(0x5eed);
  for (size_t i = 0; i < messages.size() && !state.errors.load(); ++i) {
    auto *m = new RawMessage(messages[i].code);
    m->priority = messages[i].priority;
    m->body.resize(messages[i].bytes);
    for (char &ch : m->body) ch = static_cast<char>(rng());
    if (i + 1 == messages.size()) {
      AttachmentID id = 1;
      for (const std::string &file : attachments) {
        FILE *f = std::fopen(file.c_str(), "rb");
        if (!f) {
          std::fprintf(stderr, "pellam_pump: --attach: cannot open '%s'\n", file.c_str());
          m->release();
          session->abort();
          return PellamTools::kExitFailed;
        }
        Buffer data;
        std::vector<char> block(1 << 20);
        for (size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;) data.append(block.data(), n);
        std::fclose(f);
        if (!m->addMemAttachment(err, id++, data)) break;
      }
    }
    SendMessageOptions o;
    o.message = m;
    if (!sendOrRelease(*session.get(), err, o, !err.isError())) {
      result = PellamTools::kExitFailed;
      break;
    }
  }
  if (result == PellamTools::kExitOk && !state.errors.load()) {
    // The end of session is acknowledged once the server has taken every
    // message before it; the acknowledgement ends the session here.
    auto *end = new RawMessage(64);
    end->priority = 1;
    SendMessageOptions o;
    o.message = end;
    if (!sendOrRelease(*session.get(), err, o, o.becomeEndOfSessionMessage(err, 0))) result = PellamTools::kExitFailed;
  }
  for (int i = 0; result == PellamTools::kExitOk && !state.finished.load() && !state.errors.load() && i < 60000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (state.errors.load() || !state.finished.load()) result = PellamTools::kExitFailed;
  if (result != PellamTools::kExitOk && !state.errors.load())
    std::fprintf(stderr, "pellam_pump: send: the session did not end with the end of session\n");
  session->abort();
  session.reset();
  init.deinitialize(false);
  return result;
}

// --- encode ---

int encode(int argc, char **argv) {
  using PellamTools::optionError;
  enum { kId = 256, kCode, kPriority, kBodyBytes, kVersion };
  static const option kLong[] = {{"id", required_argument, nullptr, kId},
                                 {"code", required_argument, nullptr, kCode},
                                 {"priority", required_argument, nullptr, kPriority},
                                 {"body-bytes", required_argument, nullptr, kBodyBytes},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  uint64_t id = 0;
  long code = -1, priority = -1, bytes = -1;
  bool haveId = false;
  for (int c; (c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1;) {
    switch (c) {
    case kId: {
      const char *t = optarg;
      if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t += 2;
      char *end = nullptr;
      errno = 0;
      id = std::strtoull(t, &end, 16);
      if (!*t || *end || errno || std::strchr(t, '-'))
        return optionError(kTool, "--id", "malformed hexadecimal ID", optarg);
      haveId = true;
      break;
    }
    case kCode:
      if (!PellamTools::parseNumber(optarg, 1, 0x7FFFFFFF, code)) return optionError(kTool, "--code", "malformed code", optarg);
      break;
    case kPriority:
      if (!PellamTools::parseNumber(optarg, 1, 5, priority))
        return optionError(kTool, "--priority", "malformed priority (1..5)", optarg);
      break;
    case kBodyBytes:
      if (!PellamTools::parseNumber(optarg, 0, 0x7FFFFFFF, bytes))
        return optionError(kTool, "--body-bytes", "malformed byte count", optarg);
      break;
    case 'h': return PellamTools::printUsage(kTool);
    case kVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  if (optind < argc) return optionError(kTool, argv[optind], "unexpected argument", nullptr);
  if (!haveId) return optionError(kTool, "--id", "missing", nullptr);
  if (code < 0) return optionError(kTool, "--code", "missing", nullptr);
  if (priority < 0) return optionError(kTool, "--priority", "missing", nullptr);
  if (bytes < 0) return optionError(kTool, "--body-bytes", "missing", nullptr);
  uint8_t header[32];
  uint64_t size = 0;
  const size_t n = encodeBodyFragmentHeader(header, id, static_cast<MessageCode>(code), static_cast<uint32_t>(priority),
                                            static_cast<uint32_t>(bytes), &size);
  for (size_t i = 0; i < n; ++i) std::printf("%02x", header[i]);
  std::printf("\nencodedSize %llu\n", static_cast<unsigned long long>(size));
  return PellamTools::kExitOk;
}

} // namespace

int main(int argc, char **argv) {
  opterr = 0;
  const char *verb = argc > 1 ? argv[1] : nullptr;
  if (!verb) return PellamTools::optionError(kTool, "(verb)", "missing: serve, send or encode", nullptr);
  if (!std::strcmp(verb, "--help") || !std::strcmp(verb, "-h")) return PellamTools::printUsage(kTool);
  if (!std::strcmp(verb, "--version")) return PellamTools::printVersion(kTool);
  if (verb[0] == '-') {
    std::fprintf(stderr, "pellam_pump: %s: unknown option (a verb comes first: serve, send or encode); see --help\n", verb);
    return PellamTools::kExitUsage;
  }
  // The verb's options follow it.
  argv[1] = argv[0];
  if (!std::strcmp(verb, "serve")) return serve(argc - 1, argv + 1);
  if (!std::strcmp(verb, "send")) return send(argc - 1, argv + 1);
  if (!std::strcmp(verb, "encode")) return encode(argc - 1, argv + 1);
  return PellamTools::optionError(kTool, verb, "unknown verb (serve, send or encode)", verb);
}
