// pellam_pump: serves a message pump endpoint, sends messages and files to
// one, relays files from one to another, or prints the wire header of a
// body fragment.
//
//   pellam_pump serve --listen ADDR:PORT --endpoint /P/ [--secret] [--checksums] [--refuse STATUS[:TEXT]]
//                     [--out DIR]
//   pellam_pump send --url http://ADDR:PORT/P/ [--upstreams 1..6] [--pipelined]
//                    [--message CODE:PRIORITY:BYTES]... [--attach FILE[=NAME]]... [--piece-bytes N]
//                    [--query TEXT]
//   pellam_pump relay --listen ADDR:PORT --endpoint /P/ --forward URL
//   pellam_pump encode --id HEX --code N --priority P --body-bytes N
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "PumpToolCommon.h"
#include "pellam_asset_pieces.h"
#include "pellam_context.h"
#include "pellam_pump_helpers.h"

using namespace Pellam;
using namespace Pellam::Networking;
using namespace PumpTool;

int relay(int argc, char **argv); // PumpRelay.cpp

namespace PumpTool {
// The number ranges in this text are written again by hand in the option parsers of serve, send
// and encode, so a changed limit has to change in both places: 67108864, for instance, is the 64L
// << 20 that send passes for BYTES.
const PellamTools::Tool kTool{
    "pellam_pump",
    "Usage: pellam_pump serve --listen ADDR:PORT --endpoint /P/ [--secret] [--checksums]\n"
    "                         [--refuse STATUS[:TEXT]] [--out DIR]\n"
    "       pellam_pump send --url http://ADDR:PORT/P/ [--upstreams 1..6] [--pipelined]\n"
    "                        [--message CODE:PRIORITY:BYTES]... [--attach FILE[=NAME]]...\n"
    "                        [--piece-bytes N] [--query TEXT]\n"
    "       pellam_pump relay --listen ADDR:PORT --endpoint /P/ --forward URL\n"
    "       pellam_pump encode --id HEX --code N --priority P --body-bytes N\n"
    "\n"
    "serve   serves a pump endpoint (PORT 0: a free one); prints \"listening ADDR:PORT\",\n"
    "        then one JSON line per message received; ends on SIGTERM or SIGINT.\n"
    "        --secret: chunks must carry the session's secret; --checksums: their MD5;\n"
    "        --refuse: every connection is refused with STATUS (and TEXT);\n"
    "        --out DIR: received files are written under DIR by their names.\n"
    "send    connects, sends the messages in the order given (bodies of pseudo-random\n"
    "        bytes), waits until they are acknowledged, ends the session and exits 0.\n"
    "        --attach FILE: a memory attachment of the last message; with =NAME or\n"
    "        --piece-bytes a file sent under NAME (default: its own name) in pieces of\n"
    "        N bytes rounded up to whole 64 KiB blocks (0: the whole file at once), one\n"
    "        message each, of the last message's code and priority.\n"
    "relay   serves like serve and forwards every session to URL; the pieces of a file\n"
    "        go on as soon as their blocks arrived from the start of the file, one JSON\n"
    "        line each. At most 16 forwards in flight from one address and 48 in all\n"
    "        (a session beyond them is refused with 503).\n"
    "encode  prints the body fragment header in hex and its encodedSize.\n"
    "\n"
    "Numbers: --message CODE an integer 64-2147483647, PRIORITY 1-5, BYTES 0-67108864;\n"
    "--upstreams 1-6; --piece-bytes 0-2147483647; --refuse STATUS 100-999; PORT 0-65535;\n"
    "encode --id hexadecimal (0x optional), --code 1-2147483647, --priority 1-5,\n"
    "--body-bytes 0-2147483647.\n"
    "\n"
    "  -h, --help       this text\n"
    "      --version    name, version and build\n"};

} // namespace PumpTool

namespace {

// --- serve ---

struct Served {
  // The threads that run readSession, started from serveConnect's callback and joined by the
  // callback serve hands to runPumpServer.
  Readers readers;
  uint32_t flags = 0;
  // 0 accepts connections. The option parser takes 100-999 only, so a given status cannot be
  // mistaken for 0.
  int refuseStatus = 0;
  std::string refuseText;
  std::string outDir; ///< empty: file attachments are refused
  // Shared by the ReceivedFiles of the sessions, which is why serve makes it thread safe before
  // the server runs.
  AssetFilePool pool;
  PeerFileSlots fileSlots;
};

// Writes one message as one JSON line. files is null when serve runs without --out; the attachment
// callback then gets a null user pointer and notes nothing.
void printMessage(int session, RawMessage &m, ReceivedFiles *files) {
  const std::string attachments = attachmentsJson(
      m,
      [](void *u, AssetFile::Ref &file, const Message::TransmittedFileAttachmentInfo &) {
        if (u) static_cast<ReceivedFiles *>(u)->noteReceived(file);
      },
      files);
  // With bit 62 of the ID set, its upper 32 bits are the conversation; otherwise 0 is printed. ID
  // 0x4000000500000001 gives 0x40000005, and ID 0x7 gives 0x0.
  const uint64_t conversation = (m.id >> 62) & 1 ? m.id >> 32 : 0;
  std::printf("{\"session\":%d,\"id\":\"0x%llx\",\"code\":%u,\"priority\":%u,\"conversation\":\"0x%llx\","
              "\"body_bytes\":%zu,\"body_md5\":\"%s\",\"attachments\":%s}\n",
              session, static_cast<unsigned long long>(m.id), m.code, m.priority,
              static_cast<unsigned long long>(conversation), m.body.size(), md5Hex(m.body.data(), m.body.size()).c_str(),
              attachments.c_str());
  // Into a pipe or a file stdout is fully buffered, so without this the line could stay in the
  // process. The Printer acknowledges the end of session on the strength of the lines being out.
  std::fflush(stdout);
}

/// Prints a session's messages in the order they arrive, on a thread of
/// its own: the digests of large attachments are computed beside the
/// receiving, not in its way. The end of session, taken with its
/// acknowledgement held, is acknowledged once it and everything before it
/// is printed: a sender that saw its end acknowledged knows every line is
/// out, which no kill of serve can take back. The thread starts with the
/// first message, so an idle session holds only its reader.
class Printer {
public:
  Printer(int session, ReceivedFiles *files, PumpSession &pump) : session_(session), files_(files), pump_(pump) {}
  // Sets ended_ under the lock, so the thread cannot miss it between testing its condition and
  // going to sleep, then waits until the queue is printed. When no message ever came there is no
  // thread to join.
  ~Printer() {
    {
      std::lock_guard<std::mutex> g(lock_);
      ended_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  // Takes over the caller's reference to m, which run releases after printing. The message is
  // queued before the thread is created, and both happen under the lock, so the new thread finds
  // it there.
  void add(RawMessage *m) {
    {
      std::lock_guard<std::mutex> g(lock_);
      queue_.push_back(m);
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

private:
  void run() {
    for (;;) {
      RawMessage *m = nullptr;
      {
        std::unique_lock<std::mutex> g(lock_);
        wake_.wait(g, [this] { return ended_ || !queue_.empty(); });
        // Tested on the queue and not on ended_: after the destructor has set ended_, messages
        // still queued are printed first, and the thread leaves once nothing is left.
        if (queue_.empty()) return;
        m = queue_.front();
        queue_.pop_front();
      }
      printMessage(session_, *m, files_);
      // Read before the release, after which m may no longer exist.
      const bool end = (m->flags & Message::MF_EndOfSession) != 0;
      m->release();
      Err err;
      // The queue is first in, first out with a single consumer, so at this point the lines of the
      // earlier messages have been written and flushed too.
      if (end && !pump_.acknowledgeEndOfSession(err)) printError("acknowledging the end of session", err);
    }
  }
  const int session_;
  ReceivedFiles *files_;
  PumpSession &pump_;
  std::mutex lock_;
  std::condition_variable wake_;
  // Holds one reference to each message waiting to be printed; guarded by lock_, as are ended_ and
  // the start of thread_.
  std::deque<RawMessage *> queue_;
  bool ended_ = false;
  std::thread thread_;
};

// Body of a session's reader thread. ref is held by value, so the session outlives the Printer,
// which keeps a plain reference to it.
void readSession(PumpSessionRef ref, int number, ToolSession *state) {
  {
    // The inner block matters: its end destroys the Printer, which joins the printing thread. Only
    // then may the files be cleared, because printMessage still notes received files in them.
    Printer printer(number, state->files.get(), *ref.get());
    for (;;) {
      Err err;
      ReceiveMessageOptions r;
      // Holding the acknowledgement leaves it to Printer::run, which gives it after printing;
      // without this bit the sender could see its end acknowledged while lines are still queued.
      r.inputBits = ReceiveMessageOptions::RI_Wait | ReceiveMessageOptions::RI_HoldEndOfSessionAck;
      // A failed receive and an ended session leave the loop alike; what was queued before is
      // still printed by the Printer's destructor.
      if (!ref->receive(err, r) || (r.outputBits & ReceiveMessageOptions::RO_SessionEnded)) break;
      if (r.message) printer.add(static_cast<RawMessage *>(r.message));
    }
  }
  // Files that did not complete lose their in-progress file with the
  // session's last reference.
  if (state->files) state->files->clear();
}

/// A session of serve: its readers' record and its files.
struct ServedSession : ToolSession {
  // Lets the session callback, which is handed only the session's state, reach the readers that
  // serve owns.
  Served *served = nullptr;
};

// Decides on one incoming connection: a non-zero return refuses it with that status, 0 accepts it.
// The refusal comes before the session state is allocated, so nothing has to be undone.
int serveConnect(IncomingPumpConnectionRequest &request, void *user, PumpCallbacks *callbacks, void **sessionData) {
  auto *served = static_cast<Served *>(user);
  if (served->refuseStatus) {
    // Passed through "%s" because setRefuseMessage takes a format: a percent sign in the user's
    // text would otherwise be read as a conversion.
    if (!served->refuseText.empty()) request.setRefuseMessage("%s", served->refuseText.c_str());
    return served->refuseStatus;
  }
  request.flags = served->flags;
  auto *state = new ServedSession;
  state->served = served;
  if (!served->outDir.empty())
    state->files = std::make_unique<ReceivedFiles>(served->pool, served->outDir, &served->fileSlots,
                                                   connectionPeer(request));
  setToolSessionCallbacks(*callbacks, state, [](PumpSession *session, void *u) {
    // The pointer was stored as a ToolSession pointer, so it is cast back to exactly that type
    // before going down to ServedSession. Casting the void pointer straight to the derived type
    // would rely on both having the same address.
    auto *s = static_cast<ServedSession *>(static_cast<ToolSession *>(u));
    s->served->readers.start(readSession, session, s);
  });
  *sessionData = static_cast<ToolSession *>(state);
  return 0;
}

int serve(int argc, char **argv) {
  // Long options are numbered from 256, above any character value, so they cannot collide with 'h'
  // or with the ':' and '?' that getopt_long returns for errors.
  enum { kListen = 256, kEndpoint, kSecret, kChecksums, kRefuse, kOut, kVersion };
  static const option kLong[] = {{"listen", required_argument, nullptr, kListen},
                                 {"endpoint", required_argument, nullptr, kEndpoint},
                                 {"secret", no_argument, nullptr, kSecret},
                                 {"checksums", no_argument, nullptr, kChecksums},
                                 {"refuse", required_argument, nullptr, kRefuse},
                                 {"out", required_argument, nullptr, kOut},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  Served served;
  std::string host, endpoint;
  // -1 stands for a missing --listen, since 0 is a valid port that asks for a free one.
  long port = -1;
  // The leading ':' in the short options makes getopt_long return ':' for a missing argument and
  // '?' for an unknown option; both end in the default case, where refusedOption reports them.
  for (int c; (c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1;) {
    switch (c) {
    case kListen:
      if (!splitHostPort(optarg, host, port))
        return PellamTools::malformedValue(kTool, "--listen", optarg, "ADDR:PORT, PORT 0-65535");
      break;
    case kEndpoint: endpoint = optarg; break;
    case kSecret: served.flags |= IncomingPumpConnectionRequest::PCR_SecretIds; break;
    case kChecksums: served.flags |= IncomingPumpConnectionRequest::PCR_PayloadChecksums; break;
    case kRefuse: {
      std::string text = optarg;
      const size_t colon = text.find(':');
      long status = 0;
      // Only the first colon splits. "404:Gone: moved" gives status 404 and the text "Gone:
      // moved"; for "503" colon is npos, so substr takes the whole string and the text stays
      // empty.
      if (!PellamTools::parseNumber(text.substr(0, colon).c_str(), 100, 999, status))
        return PellamTools::malformedValue(kTool, "--refuse", optarg, "STATUS[:TEXT], STATUS an integer 100-999");
      served.refuseStatus = static_cast<int>(status);
      if (colon != std::string::npos) served.refuseText = text.substr(colon + 1);
      break;
    }
    case kOut: {
      char resolved[PATH_MAX];
      // realpath makes the folder absolute and resolves symbolic links once, at the start. An
      // empty argument is turned down first.
      if (!*optarg || !::realpath(optarg, resolved)) return PellamTools::optionError(kTool, "--out", "no such folder", optarg);
      served.outDir = resolved;
      break;
    }
    case 'h': return PellamTools::printUsage(kTool);
    case kVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  if (optind < argc) return PellamTools::usageError(kTool, "unexpected argument '%s'", argv[optind]);
  if (port < 0) return PellamTools::usageError(kTool, "missing option '--listen'");
  if (endpoint.empty()) return PellamTools::usageError(kTool, "missing option '--endpoint'");
  // Has to precede runPumpServer: from then on sessions on different threads use the pool.
  served.pool.enableThreadSafety();
  PumpEndpointCallbacks callbacks;
  callbacks.connect = serveConnect;
  // served lives in this stack frame and the sessions point into it, so the readers must be joined
  // before serve returns; the last callback does that.
  return runPumpServer(host, port, endpoint, callbacks, &served,
                       [](void *u) { static_cast<Served *>(u)->readers.joinAll(); });
}

// --- send ---

struct Spec {
  MessageCode code;
  uint32_t priority;
  size_t bytes;
};

struct Attach {
  std::string file;
  std::string name; ///< the name the receiver is given (file attachments)
  // True only for FILE=NAME. It selects sending as a file even without --piece-bytes and even when
  // NAME equals the file's own name.
  bool named = false;
};

/// What says a file being sent was not written meanwhile: its size,
/// modification time and change time, read from the open descriptor (a file
/// replaced by a rename leaves the descriptor on the old one, which is what
/// is sent). The change time is the kernel's own: a writer that puts the
/// old modification time back moves it all the same.
struct FileSeen {
  std::string path;
  // Borrowed, never closed here. unchanged calls fstat on it again, so whoever owns the descriptor
  // must keep it open until the last check.
  int fd = -1;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  // Records the state of the file behind descriptor. When fstat fails the fields stay as they
  // were.
  bool take(int descriptor) {
    struct stat st;
    if (::fstat(descriptor, &st) != 0) return false;
    fd = descriptor;
    size = st.st_size;
    modified = st.st_mtim;
    changed = st.st_ctim;
    return true;
  }
  static bool same(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
  /// True when the file is as it was; else prints why the send fails.
  bool unchanged() const {
    // When this second fstat fails, now keeps its zeros: the file counts as changed, and the
    // message reports 0 bytes for the later state.
    FileSeen now;
    if (now.take(fd) && now.size == size && same(now.modified, modified) && same(now.changed, changed)) return true;
    std::fprintf(stderr,
                 "pellam_pump: send: '%s' changed while it was being sent (%lld bytes modified at %lld.%09ld, "
                 "changed at %lld.%09ld, then %lld bytes modified at %lld.%09ld, changed at %lld.%09ld): what "
                 "arrived may mix its old and new content\n",
                 path.c_str(), static_cast<long long>(size), static_cast<long long>(modified.tv_sec), modified.tv_nsec,
                 static_cast<long long>(changed.tv_sec), changed.tv_nsec, static_cast<long long>(now.size),
                 static_cast<long long>(now.modified.tv_sec), now.modified.tv_nsec,
                 static_cast<long long>(now.changed.tv_sec), now.changed.tv_nsec);
    return false;
  }
};

/// A file sent in pieces: its blocks are read as their fragments go out,
/// up to the end of the session, so it is watched until then.
struct Watched {
  AssetFile::Ref file; ///< keeps the descriptor open
  FileSeen seen;
};

// Reads from the current position to the end in blocks of 1 MiB. A file of 2.5 MiB is appended as
// 1 MiB, 1 MiB and 0.5 MiB, and an empty one gives an empty buffer.
Buffer readWholeFile(FILE *f) {
  Buffer data;
  std::vector<char> block(1 << 20);
  for (size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;) data.append(block.data(), n);
  return data;
}

/// The pieces of a file go out as messages of the code and priority given.
struct PieceSender {
  PumpSession *session;
  MessageCode code;
  uint32_t priority;
  // A static function because sendPieces takes a plain callback; the session, code and priority
  // come back through info.userData. The empty-file case in sendFileInPieces calls it directly and
  // therefore fills in userData itself.
  static pmbool send(Err &err, TransmitAssetInPieces::SendPieceMessageInfo &info, MessageFullID &id) {
    auto &self = *static_cast<PieceSender *>(info.userData);
    return sendPieceMessage(*self.session, self.code, self.priority, err, info, id);
  }
};

/// Sends a local file under its name in pieces (pieceBytes 0: whole).
bool sendFileInPieces(PumpSession &session, const Attach &a, long pieceBytes, const Spec &spec, ClientState &state,
                      std::vector<Watched> &watched) {
  AssetFile::Ref file = AssetFile::New();
  Err err;
  uint32_t blockSize = 64 * 1024;
  if (!file->setSimplePath(ZnUtils::CharString(a.file.c_str())) ||
      !file->setSendingName(ZnUtils::CharString(a.name.c_str()))) {
    std::fprintf(stderr, "pellam_pump: --attach: '%s' cannot travel under the name '%s'\n", a.file.c_str(),
                 a.name.c_str());
    return false;
  }
  if (!file->openExisting(err, blockSize, 0)) {
    printError("--attach", err);
    return false;
  }
  Watched w{file, {}};
  w.seen.path = a.file;
  // Taken before the first piece goes out, so a write at any time during the sending shows as a
  // difference from this state.
  if (!w.seen.take(file->handle.handle)) {
    std::fprintf(stderr, "pellam_pump: --attach: cannot read the status of '%s'\n", a.file.c_str());
    return false;
  }
  // Stored before sending, and in the caller's list: the fragments may still be reading blocks
  // after this function has returned, and the reference in the list keeps the file open for them
  // and for the later checks.
  watched.push_back(std::move(w));
  PieceSender sender{&session, spec.code, spec.priority};
  if (file->stat.size == 0) {
    // An empty file has no pieces: it travels as one message whose file
    // attachment holds no blocks.
    TransmitAssetInPieces::SendPieceMessageInfo info;
    info.file = file;
    info.userData = &sender;
    info.pieceCount = 1;
    MessageFullID id = 0;
    return PieceSender::send(err, info, id) && !state.errors.load();
  }
  TransmitAssetInPieces pieces;
  uint32_t pieceSize = static_cast<uint32_t>(pieceBytes);
  if (!pieces.initializeAsSender(err, file, pieceSize)) {
    printError("--piece-bytes", err);
    return false;
  }
  int32_t remaining = 0;
  // The session can report an error through state.errors while sendPieces itself succeeds. err is
  // then empty, which is why it is printed only when it holds an error.
  if (!pieces.sendPieces(err, remaining, PieceSender::send, &sender) || state.errors.load()) {
    if (err.isError()) printError("send", err);
    return false;
  }
  return true;
}

// Sends in a fixed order: the messages with their memory attachments, then the files in pieces,
// then the end of session. ok turns false at the first failure and skips the remaining steps, but
// the teardown at the end still runs.
int send(int argc, char **argv) {
  enum { kUrl = 256, kUpstreams, kPipelined, kMessage, kAttach, kPieceBytes, kQuery, kVersion };
  static const option kLong[] = {{"url", required_argument, nullptr, kUrl},
                                 {"upstreams", required_argument, nullptr, kUpstreams},
                                 {"pipelined", no_argument, nullptr, kPipelined},
                                 {"message", required_argument, nullptr, kMessage},
                                 {"attach", required_argument, nullptr, kAttach},
                                 {"piece-bytes", required_argument, nullptr, kPieceBytes},
                                 {"query", required_argument, nullptr, kQuery},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  std::string url, query;
  // pieceBytes -1 means the option was not given. 0 is a real value, the whole file at once, and
  // already switches attachments to sending as files.
  long upstreams = 1, pieceBytes = -1;
  bool pipelined = false;
  std::vector<Spec> messages;
  std::vector<Attach> attachments;
  for (int c; (c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1;) {
    switch (c) {
    case kUrl: url = optarg; break;
    case kUpstreams:
      if (!PellamTools::parseNumber(optarg, 1, 6, upstreams))
        return PellamTools::numberError(kTool, "--upstreams", optarg, 1, 6);
      break;
    case kPipelined: pipelined = true; break;
    case kMessage: {
      long code = 0, priority = 0, bytes = 0;
      std::string t = optarg;
      // For "100:2:4096" a is 3 and b is 5, which cuts out "100", "2" and "4096". Without a first
      // colon b becomes npos as well, so the single test of b below covers both missing colons.
      const size_t a = t.find(':'), b = a == std::string::npos ? a : t.find(':', a + 1);
      if (b == std::string::npos || !PellamTools::parseNumber(t.substr(0, a).c_str(), 64, 0x7FFFFFFF, code) ||
          !PellamTools::parseNumber(t.substr(a + 1, b - a - 1).c_str(), 1, 5, priority) ||
          !PellamTools::parseNumber(t.substr(b + 1).c_str(), 0, 64L << 20, bytes))
        return PellamTools::malformedValue(
            kTool, "--message", optarg,
            "CODE:PRIORITY:BYTES, CODE an integer 64-2147483647, PRIORITY 1-5, BYTES 0-67108864");
      messages.push_back({static_cast<MessageCode>(code), static_cast<uint32_t>(priority), static_cast<size_t>(bytes)});
      break;
    }
    case kAttach: {
      Attach a;
      const std::string t = optarg;
      // The first '=' splits, so a path that itself contains '=' is cut there. "dir/data.bin=x" is
      // sent as x, while plain "dir/data.bin" gets the name "data.bin".
      const size_t eq = t.find('=');
      a.file = t.substr(0, eq);
      if (eq != std::string::npos) {
        a.name = t.substr(eq + 1);
        a.named = true;
      } else {
        const size_t slash = a.file.find_last_of('/');
        a.name = slash == std::string::npos ? a.file : a.file.substr(slash + 1);
      }
      if (a.file.empty() || (a.named && a.name.empty()))
        return PellamTools::malformedValue(kTool, "--attach", optarg, "FILE[=NAME]");
      attachments.push_back(a);
      break;
    }
    case kPieceBytes:
      if (!PellamTools::parseNumber(optarg, 0, 0x7FFFFFFF, pieceBytes))
        return PellamTools::numberError(kTool, "--piece-bytes", optarg, 0, 0x7FFFFFFF);
      break;
    case kQuery: query = optarg; break;
    case 'h': return PellamTools::printUsage(kTool);
    case kVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  if (optind < argc) return PellamTools::usageError(kTool, "unexpected argument '%s'", argv[optind]);
  if (url.empty()) return PellamTools::usageError(kTool, "missing option '--url'");
  std::string host, path;
  long port = 0;
  if (url.compare(0, 7, "http://") != 0 || !splitUrl(url, host, port, path))
    return PellamTools::malformedValue(kTool, "--url", url.c_str(), "http://ADDR:PORT/P/, PORT 0-65535");
  // Attachments travel with the last message or take its code and priority, so there must be one:
  // an empty message with code 64, the lowest --message accepts, and priority 3.
  if (!attachments.empty() && messages.empty()) messages.push_back({64, 3, 0});
  // Tells the two kinds of attachment apart: those for which it holds go out after the messages
  // through sendFileInPieces, the others inside the last message.
  const auto inPieces = [&](const Attach &a) { return pieceBytes >= 0 || a.named; };

  // Declared before the session so that an early return destroys the session reference first and
  // the networking context after it.
  NetworkingContextInitializerRAII init;
  if (!PellamTools::initializeContext(kTool, init)) return PellamTools::kExitFailed;
  auto shared = std::make_shared<ClientState>();
  ClientState &state = *shared;
  PumpSessionRef session;
  if (!connectClient(session, shared, host, port, path, static_cast<int>(upstreams), pipelined, query))
    return PellamTools::kExitFailed;
  bool ok = true;
  // The seed is fixed, so the same --message options give the same bodies on every run, and the
  // MD5 sums serve prints can be compared between runs.
  std::mt19937_64 rng(0x5eed);
  Err err;
  for (size_t i = 0; ok && i < messages.size() && !state.errors.load(); ++i) {
    auto *m = new RawMessage(messages[i].code);
    m->priority = messages[i].priority;
    m->body.resize(messages[i].bytes);
    for (char &ch : m->body) ch = static_cast<char>(rng());
    // Memory attachments are numbered from 1 in the order of the command line.
    AttachmentID id = 1;
    for (const Attach &a : attachments) {
      // Only the last message carries attachments: of three messages, the one with i equal to 2.
      if (i + 1 != messages.size() || inPieces(a)) continue;
      FILE *f = std::fopen(a.file.c_str(), "rb");
      if (!f) {
        std::fprintf(stderr, "pellam_pump: --attach: cannot open '%s'\n", a.file.c_str());
        ok = false;
        break;
      }
      FileSeen seen;
      seen.path = a.file;
      const bool known = seen.take(::fileno(f));
      Buffer data = readWholeFile(f);
      // Checked before fclose, because unchanged needs the descriptor open. If the state could not
      // be read at the start there is nothing to compare with, and the send fails as well.
      const bool same = known && seen.unchanged();
      std::fclose(f);
      if (!same) {
        ok = false;
        break;
      }
      if (!m->addMemAttachment(err, id++, data)) break;
    }
    SendMessageOptions o;
    o.message = m;
    // When reading an attachment failed, ok is already false and the call is skipped; o.message
    // then still holds the new message, and the next line drops its reference. A failed
    // addMemAttachment leaves ok true and is passed on through the last argument instead.
    ok = ok && sendOrRelease(*session.get(), err, o, !err.isError());
    if (!ok && o.message) o.message->release();
  }
  // Lives in send and not in sendFileInPieces, so that the files stay open until the session is
  // over.
  std::vector<Watched> watched;
  for (const Attach &a : attachments)
    if (ok && inPieces(a) && !state.errors.load())
      ok = sendFileInPieces(*session.get(), a, pieceBytes < 0 ? 0 : pieceBytes, messages.back(), state, watched);
  // A file written while its blocks are read arrives as a mix of old and
  // new content: checked before the end of session (a change seen then
  // ends the session without it) and once it is acknowledged, when every
  // block has been read.
  const auto filesUnchanged = [&watched] {
    for (const Watched &w : watched)
      if (!w.seen.unchanged()) return false;
    return true;
  };
  // The order counts: each step runs only if the ones before it succeeded, so a change seen by the
  // first check keeps the end of session from being sent.
  ok = ok && !state.errors.load() && filesUnchanged() && endSessionAndWait(*session.get(), state) && filesUnchanged();
  // Reached on success and on failure alike. The session goes first, then the files its fragments
  // read from, and the networking context last.
  session->abort();
  session.reset();
  watched.clear();
  init.deinitialize(false);
  return ok ? PellamTools::kExitOk : PellamTools::kExitFailed;
}

// --- encode ---

int encode(int argc, char **argv) {
  enum { kId = 256, kCode, kPriority, kBodyBytes, kVersion };
  static const option kLong[] = {{"id", required_argument, nullptr, kId},
                                 {"code", required_argument, nullptr, kCode},
                                 {"priority", required_argument, nullptr, kPriority},
                                 {"body-bytes", required_argument, nullptr, kBodyBytes},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  uint64_t id = 0;
  // -1 marks an option not given; it lies below every accepted range, so the checks after the loop
  // can test for a negative value.
  long code = -1, priority = -1, bytes = -1;
  bool haveId = false;
  for (int c; (c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1;) {
    switch (c) {
    case kId: {
      const char *t = optarg;
      if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t += 2;
      char *end = nullptr;
      // strtoull sets errno on overflow but does not clear it on success, so an old value would
      // look like a failure.
      errno = 0;
      id = std::strtoull(t, &end, 16);
      // Refuses an empty number such as a bare "0x", trailing characters, values beyond 64 bits,
      // and a minus sign, which strtoull would accept: "-1" would turn into 0xffffffffffffffff.
      if (!*t || *end || errno || std::strchr(t, '-'))
        return PellamTools::malformedValue(kTool, "--id", optarg, "a hexadecimal ID, 0x optional");
      haveId = true;
      break;
    }
    case kCode:
      if (!PellamTools::parseNumber(optarg, 1, 0x7FFFFFFF, code))
        return PellamTools::numberError(kTool, "--code", optarg, 1, 0x7FFFFFFF);
      break;
    case kPriority:
      if (!PellamTools::parseNumber(optarg, 1, 5, priority))
        return PellamTools::numberError(kTool, "--priority", optarg, 1, 5);
      break;
    case kBodyBytes:
      if (!PellamTools::parseNumber(optarg, 0, 0x7FFFFFFF, bytes))
        return PellamTools::numberError(kTool, "--body-bytes", optarg, 0, 0x7FFFFFFF);
      break;
    case 'h': return PellamTools::printUsage(kTool);
    case kVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  if (optind < argc) return PellamTools::usageError(kTool, "unexpected argument '%s'", argv[optind]);
  // A flag of its own, because every 64-bit value, 0 included, can be an ID and none is left to
  // mean missing.
  if (!haveId) return PellamTools::usageError(kTool, "missing option '--id'");
  if (code < 0) return PellamTools::usageError(kTool, "missing option '--code'");
  if (priority < 0) return PellamTools::usageError(kTool, "missing option '--priority'");
  if (bytes < 0) return PellamTools::usageError(kTool, "missing option '--body-bytes'");
  uint8_t header[32];
  uint64_t size = 0;
  // Only the header is built: --body-bytes enters as a number and no body is allocated. n is the
  // count of header bytes written and size receives the encodedSize printed below.
  const size_t n = encodeBodyFragmentHeader(header, id, static_cast<MessageCode>(code), static_cast<uint32_t>(priority),
                                            static_cast<uint32_t>(bytes), &size);
  for (size_t i = 0; i < n; ++i) std::printf("%02x", header[i]);
  std::printf("\nencodedSize %llu\n", static_cast<unsigned long long>(size));
  return PellamTools::kExitOk;
}

} // namespace

int main(int argc, char **argv) {
  // Keeps getopt_long from printing messages of its own; the verbs report bad options through
  // PellamTools.
  opterr = 0;
  const char *verb = argc > 1 ? argv[1] : nullptr;
  if (!verb) return PellamTools::usageError(kTool, "missing verb (serve, send, relay or encode)");
  if (!std::strcmp(verb, "--help") || !std::strcmp(verb, "-h")) return PellamTools::printUsage(kTool);
  if (!std::strcmp(verb, "--version")) return PellamTools::printVersion(kTool);
  if (verb[0] == '-')
    return PellamTools::usageError(kTool, "unknown option '%s' (a verb comes first: serve, send, relay or encode)", verb);
  // The verb's options follow it.
  argv[1] = argv[0];
  // The program name now stands where the verb was, so each verb gets an ordinary argument list:
  // "pellam_pump send --url X" with argc 4 becomes "pellam_pump --url X" with argc 3. getopt_long
  // skips the first entry as usual.
  if (!std::strcmp(verb, "serve")) return serve(argc - 1, argv + 1);
  if (!std::strcmp(verb, "send")) return send(argc - 1, argv + 1);
  if (!std::strcmp(verb, "encode")) return encode(argc - 1, argv + 1);
  if (!std::strcmp(verb, "relay")) return relay(argc - 1, argv + 1);
  return PellamTools::usageError(kTool, "unknown verb '%s' (serve, send, relay or encode)", verb);
}
