// Shared parts of pellam_pump's verbs.
#include "PumpToolCommon.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pellam_context.h"
#include "platform/FolderWalk.h"

namespace PumpTool {

// Common machinery for a command-line tool that sends and receives messages with file attachments
// over pump sessions. Text helpers split addresses, hash data and print errors as the other parts
// need them. On the receiving side, the server loop runs until a signal sets the stop flag, and
// each session's callbacks put incoming files under a folder, with a limit on unfinished files per
// peer. On the sending side, a shared client state is filled in by session callbacks on a worker
// thread, and the owner polls it while it waits for the end of session to be acknowledged.
volatile int g_stop = 0;

Err RawMessage::deserializeBody(DeserializeInfo &, Buffer &in) {
  const size_t n = in.getLength();
  // pullup with SIZE_MAX joins the whole buffer into one contiguous block so that it can be copied
  // in one go. An empty buffer skips the call, and body becomes empty.
  body.assign(n ? static_cast<const char *>(in.pullup(SIZE_MAX)) : "", n);
  return Err();
}

// The code does not select a type here: whatever arrives becomes a RawMessage, so no message code
// is refused for being unknown. The message is heap-allocated and frees itself in release().
Message *makeMessage(const PumpSession *, void *, MessageCode code) { return new RawMessage(code); }

namespace {
// Writes the high four bits of each byte first, so the byte 0xa3 becomes "a3" and a 16-byte MD5
// becomes 32 characters.
std::string hexOf(const unsigned char *digest, unsigned len) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}
} // namespace

std::string md5Hex(const void *data, size_t n) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data, n, digest, &len, EVP_md5(), nullptr);
  return hexOf(digest, len);
}

// Hashes block by block, so a large range needs memory for one block only. hex is written only on
// success, while bytes may already hold a partial count when false is returned.
bool md5OfBlocks(AssetFile &file, uint32_t first, uint32_t count, std::string &hex, uint64_t &bytes) {
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  if (!ctx || !EVP_DigestInit_ex(ctx, EVP_md5(), nullptr)) {
    // EVP_MD_CTX_free accepts null, so this one path serves both a failed allocation and a failed
    // init.
    EVP_MD_CTX_free(ctx);
    return false;
  }
  std::vector<char> block(file.getBlockSize());
  bytes = 0;
  bool ok = true;
  for (uint32_t i = 0; ok && i < count; ++i) {
    const int32_t n = file.readBlock(first + i, block.data());
    // The count returned by readBlock is what gets hashed, not the buffer size, so a short last
    // block adds no stale bytes from the block before it. A negative count ends the loop through
    // ok.
    ok = n >= 0 && EVP_DigestUpdate(ctx, block.data(), static_cast<size_t>(n));
    bytes += n > 0 ? static_cast<uint64_t>(n) : 0;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  if (ok) hex = hexOf(digest, len);
  return ok;
}

void printError(const char *what, const Err &err) {
  std::fprintf(stderr, "pellam_pump: %s: error %d: %s\n", what, err.code, err.getFullErrMsg().ptr());
}

bool splitHostPort(const char *text, std::string &host, long &port) {
  // The search is for the last colon, so a host that contains colons stays whole: "a:b:80" gives
  // host "a:b" and port 80. Text without a colon, or with nothing before it, is refused.
  const char *colon = std::strrchr(text, ':');
  if (!colon || colon == text) return false;
  host.assign(text, static_cast<size_t>(colon - text));
  return PellamTools::parseNumber(colon + 1, 0, 65535, port);
}

bool splitUrl(const std::string &url, std::string &host, long &port, std::string &path) {
  if (url.compare(0, 7, "http://") != 0) return false;
  const size_t slash = url.find('/', 7);
  if (slash == std::string::npos || !splitHostPort(url.substr(7, slash - 7).c_str(), host, port) || port == 0)
    return false;
  path = url.substr(slash);
  return true;
}

// A null text gives an empty string. Bytes from 0x20 up, other than the quote and the backslash,
// pass through unchanged, so UTF-8 sequences stay intact.
std::string jsonEscaped(const char *text) {
  std::string out;
  for (const char *p = text; p && *p; ++p) {
    // Where char is signed, bytes from 0x80 up would compare as negative, fall under 0x20 and be
    // escaped as control characters; the cast prevents that.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string attachmentsJson(Message &m,
                            void (*onFile)(void *, AssetFile::Ref &, const Message::TransmittedFileAttachmentInfo &),
                            void *user) {
  std::string out;
  // Attachment ids are taken to run from 1 without gaps: the first id that reports AT_None ends
  // the list, and later ones would not be seen.
  for (AttachmentID id = 1;; ++id) {
    const Message::AttachmentType type = m.getAttachmentInfo(id, nullptr, nullptr);
    if (type == Message::AT_None) break;
    std::string md5;
    uint64_t bytes = 0;
    Err err;
    if (type == Message::AT_Memory) {
      void *data = nullptr;
      unsigned long long n = 0;
      m.getMemAttachment(err, id, &data, &n);
      bytes = n;
      md5 = md5Hex(data, static_cast<size_t>(n));
    } else {
      Message::TransmittedFileAttachmentInfo range;
      AssetFile::Ref file = m.getFileAttachment(err, id, &range);
      // A file that is missing or cannot be hashed still gets its entry in the array, with
      // "unreadable" in place of the digest, so positions in the output keep matching attachment
      // ids. The byte count then covers just the blocks read before the failure.
      if (!file || !md5OfBlocks(*file, range.startBlock, range.numBlocks, md5, bytes)) md5 = "unreadable";
      // The callback runs after hashing and also for a file whose blocks could not be read, so it
      // must not take the call as proof of a good digest.
      if (file && onFile) onFile(user, file, range);
    }
    if (!out.empty()) out += ",";
    out += "{\"bytes\":" + std::to_string(bytes) + ",\"md5\":\"" + md5 + "\"}";
  }
  return "[" + out + "]";
}

// --- received files ---------------------------------------------------------

namespace {
// Makes the folders of name below folder, one component at a time relative
// to the one before, never through a link (an existing component must be a
// real folder).
bool makeFoldersOf(const std::string &folder, const std::string &name) {
  Pellam::Platform::FolderFd parent;
  std::string leaf;
  return parent.openParentOf(folder.c_str(), name.c_str(), true, leaf);
}
} // namespace

bool PeerFileSlots::take(const std::string &peer) {
  std::lock_guard<std::mutex> guard(lock_);
  int &held = held_[peer];
  // With a limit of 2, the first two calls raise the count to 1 and then 2, and the third is
  // refused with the count unchanged.
  if (held >= perPeer_) return false;
  ++held;
  return true;
}

void PeerFileSlots::give(const std::string &peer) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = held_.find(peer);
  // The entry goes away when the count reaches zero, so the map does not grow with every peer that
  // ever connected. A peer without an entry is ignored.
  if (it != held_.end() && --it->second <= 0) held_.erase(it);
}

bool ReceivedFiles::prepare(PumpCallbacks::IncomingFileAttachmentInfo &info) {
  const std::string name = info.path;
  AssetFile::Ref file = pool_.newAssetFile(ZnUtils::CharString(folder_.c_str()), ZnUtils::CharString(info.path), this);
  if (!file) {
    std::fprintf(stderr, "pellam_pump: refused the received file name '%s': it leads outside %s\n",
                 jsonEscaped(info.path).c_str(), folder_.c_str());
    return false;
  }
  // Held to the end of the method, so two pieces of the same new file arriving together cannot
  // both truncate it or take two slots. The slot table's own lock is taken inside this one; keep
  // that order.
  std::lock_guard<std::mutex> guard(lock_);
  // This lookup comes before the slot and writeNew steps, so later pieces share the first piece's
  // reference, take no further slot and do not truncate what has already been written.
  auto known = open_.find(name);
  if (known != open_.end()) {
    info.file = known->second; // a later piece of a file on its way
    return true;
  }
  if (file->currentState() & AF_Complete) {
    info.file = file;
    // A file already complete is reported as such and stays out of open_, so it uses no slot and
    // is not opened for writing.
    info.alreadyComplete = 1;
    return true;
  }
  if (!makeFoldersOf(folder_, name)) {
    std::fprintf(stderr, "pellam_pump: refused the received file name '%s': its folder cannot be made inside %s\n",
                 jsonEscaped(info.path).c_str(), folder_.c_str());
    return false;
  }
  // Taken after the folders are made, so a failure there has nothing to give back. From here on,
  // each entry in open_ stands for one slot, and every path that drops an entry must return its
  // slot.
  if (slots_ && !slots_->take(peer_)) {
    std::fprintf(stderr,
                 "pellam_pump: refused the received file '%s': %s has %d files in progress (limit %d per peer)\n",
                 jsonEscaped(info.path).c_str(), peer_.empty() ? "an unknown address" : peer_.c_str(),
                 slots_->perPeer(), slots_->perPeer());
    return false;
  }
  FileStatInfo stat;
  stat.size = info.fileSize;
  stat.modTime = static_cast<int64_t>(info.fileTime);
  uint32_t blockSize = info.blockSize;
  Err err;
  if (!file->writeNew(err, blockSize, stat, AssetFile::Option_Truncate)) {
    if (slots_) slots_->give(peer_);
    printError("receiving a file", err);
    return false;
  }
  // The map copies the reference before the next line moves it into info; swapped round, an empty
  // reference would be stored.
  open_[name] = file;
  info.file = std::move(file);
  return true;
}

// Finds the entry by object identity rather than by name. A file that is not in open_, such as one
// that was complete before it arrived, matches nothing, so no slot is returned for it.
void ReceivedFiles::noteReceived(const AssetFile::Ref &file) {
  if (!(file->currentState() & AF_Complete)) return;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = open_.begin(); it != open_.end(); ++it)
    if (it->second.get() == file.get()) {
      open_.erase(it);
      if (slots_) slots_->give(peer_);
      return;
    }
}

// Entries are moved out under the lock and their references dropped outside it. Slots go back only
// after that, so a new file cannot take a slot while this map still holds the old one. The count
// has to be read before dropped is emptied.
void ReceivedFiles::clear() {
  std::map<std::string, AssetFile::Ref> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(open_);
  }
  const size_t given = dropped.size();
  dropped.clear();
  if (slots_)
    for (size_t i = 0; i < given; ++i) slots_->give(peer_);
}

std::string connectionPeer(IncomingPumpConnectionRequest &request) {
  // The connection's own peer (never a forwarded address, which the peer
  // could choose).
  IP client, proxy;
  const IncomingPumpConnectionRequest::GCIPResult how = request.getOriginatingClientIP(client, proxy);
  char text[IP::kTextSize];
  return how == IncomingPumpConnectionRequest::GCIP_NoPeer
             ? std::string()
             : (how == IncomingPumpConnectionRequest::GCIP_Direct ? client : proxy).toString(text);
}

// --- sessions of serve and relay ------------------------------------------------

void Readers::start(void (*fn)(PumpSessionRef, int, ToolSession *), PumpSession *session, ToolSession *state) {
  // The reference is taken on the calling thread, so the session is already held before the new
  // thread gets to run.
  PumpSessionRef ref;
  ref.set(session);
  std::list<Reader> finished;
  {
    std::lock_guard<std::mutex> g(lock);
    for (auto it = threads.begin(); it != threads.end();) {
      // splice moves the node into the other list, so the next position must be read first;
      // afterwards the iterator would walk finished instead.
      auto next = std::next(it);
      if (it->done.load()) finished.splice(finished.end(), threads, it);
      it = next;
    }
    // A list keeps its elements in place while others are added or spliced away, which is what
    // lets the thread hold a reference to its own Reader. A vector could move it.
    Reader &reader = threads.emplace_back();
    reader.thread = std::thread(
        [fn, state, &reader, number = ++sessions](PumpSessionRef r) {
          fn(std::move(r), number, state);
          // Set as the thread's last step, so the join that follows is short. Even if it is set
          // before the assignment to reader.thread finishes, the sweep needs the lock held here
          // and so sees a joinable thread.
          reader.done = true;
        },
        std::move(ref));
  }
  // Joined after the lock is released, so other callers do not wait for threads to exit.
  for (Reader &r : finished) r.thread.join();
}

void Readers::joinAll() {
  std::list<Reader> taken;
  {
    std::lock_guard<std::mutex> g(lock);
    // The list is emptied under the lock and joined outside it, so a reader that calls held() on
    // its way out cannot deadlock with this.
    taken.swap(threads);
  }
  for (Reader &r : taken) r.thread.join();
}

size_t Readers::held() {
  std::lock_guard<std::mutex> g(lock);
  return threads.size();
}

void setToolSessionCallbacks(PumpCallbacks &callbacks, ToolSession *state, PumpCallbacks::OnSessionAcceptedFn onAccepted) {
  callbacks.MessageFactory = makeMessage;
  // files is checked when the callbacks are set up, so it must be assigned before this call; a
  // folder given later would not install the handler.
  if (state->files)
    callbacks.OnIncomingFileAttachment = [](PumpSession *, void *info, void *u) {
      static_cast<ToolSession *>(u)->files->prepare(*static_cast<PumpCallbacks::IncomingFileAttachmentInfo *>(info));
    };
  callbacks.OnSessionAccepted = onAccepted;
  // The session owns its state from here on. Deleting it also destroys ReceivedFiles, whose
  // clear() returns the slots of files still unfinished.
  callbacks.OnSessionUltimateFini = [](PumpSession *, void *u) { delete static_cast<ToolSession *>(u); };
  callbacks.OnSessionError = [](PumpSession *, const PumpCallbacks::ErrorInfo &e, void *) {
    std::fprintf(stderr, "pellam_pump: session error (type %d): error %d: %s\n", e.type, e.err.code,
                 e.err.getErrMsg() ? e.err.getErrMsg() : "");
  };
}

// --- the server --------------------------------------------------------------

int runPumpServer(const std::string &host, long port, const std::string &endpoint, PumpEndpointCallbacks callbacks,
                  void *userData, void (*afterStop)(void *)) {
  IP address;
  if (!address.set(host.c_str())) return PellamTools::optionError(kTool, "--listen", "malformed address", host.c_str());
  NetworkingContextInitializerRAII init;
  if (!PellamTools::initializeContext(kTool, init)) return PellamTools::kExitFailed;
  Err err;
  // This scope destroys the server before the networking context is shut down below.
  int result = PellamTools::kExitOk;
  {
    HttpServer server;
    auto *ep = new ServerPumpEndpoint(endpoint.c_str(), userData);
    ep->callbacks = callbacks;
    if (!server.addEndpoint(err, ep)) {
      // An endpoint that was refused still belongs to this function, so it is deleted here.
      delete ep;
      printError("--endpoint", err);
      return PellamTools::kExitFailed;
    }
    HttpServer::ListeningAt at;
    at.address = address;
    // Port 0 is handed over as -1, and the port printed below is read back from the server, so the
    // line shows the one really bound.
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
    // Output to a pipe is buffered in full, so without the flush a program waiting for this line
    // would not see it while the server runs.
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    while (!g_stop) ::usleep(50000);
    server.stop(0); // ends every session
    if (afterStop) afterStop(userData);
  }
  init.deinitialize(false);
  return result;
}

// --- client sessions -------------------------------------------------------------

void ClientState::setEndsWithError(PumpSession *session) {
  // noteError aborts the session under this same lock. An owner that passes null here before
  // releasing its session therefore waits for a running abort and can rely on no later one.
  std::lock_guard<std::mutex> guard(lock_);
  endsWithError_ = session;
}

std::string ClientState::firstErrorText() {
  std::lock_guard<std::mutex> guard(lock_);
  return firstText_;
}

void ClientState::noteError(const std::string &text) {
  std::lock_guard<std::mutex> guard(lock_);
  // Later errors raise the count but neither replace the first text nor abort again.
  if (++errors != 1) return;
  firstText_ = text;
  // Under the lock: the owner cannot let the session go while it is ended.
  if (endsWithError_) endsWithError_->abort();
}

bool connectClient(PumpSessionRef &session, const std::shared_ptr<ClientState> &state, const std::string &host,
                   long port, const std::string &path, int upstreams, bool pipelined, const std::string &query) {
  if (!startClient(session, state, host, port, path, upstreams, pipelined, query, 0)) return false;
  // Returning true means that the attempt is over, not that the server accepted it; a refusal
  // shows up in state as an error.
  session->waitConnectDone();
  return true;
}

bool startClient(PumpSessionRef &session, const std::shared_ptr<ClientState> &state, const std::string &host,
                 long port, const std::string &path, int upstreams, bool pipelined, const std::string &query,
                 int stallSeconds) {
  PumpCallbacks cb;
  cb.MessageFactory = makeMessage;
  cb.OnSessionError = [](PumpSession *, const PumpCallbacks::ErrorInfo &e, void *u) {
    ClientState &state = **static_cast<std::shared_ptr<ClientState> *>(u);
    std::string text = e.err.getErrMsg() ? e.err.getErrMsg() : "";
    if (e.text.ptr()) text += std::string(text.empty() ? "" : " ") + e.text.ptr();
    state.noteError(text);
    std::fprintf(stderr, "pellam_pump: session error (type %d", e.type);
    if (e.transportError >= 0) std::fprintf(stderr, ", transport %d, os %d", e.transportError, e.osError);
    std::fprintf(stderr, "): error %d: %s%s%s\n", e.err.code, e.err.getErrMsg() ? e.err.getErrMsg() : "",
                 e.text.ptr() ? " " : "", e.text.ptr() ? e.text.ptr() : "");
    // A server answers a chunk it took with an empty body when a fragment of
    // it could not be taken; the reason is only in the server's own report.
    if (text.find("Upstream POST response had invalid length 0") != std::string::npos)
      std::fprintf(stderr, "pellam_pump: send: the server could not take part of what was sent (a refused file name, "
                           "a file it could not write, a full disk): its own log says which\n");
  };
  cb.OnSessionFini = [](PumpSession *, unsigned, void *u) {
    (*static_cast<std::shared_ptr<ClientState> *>(u))->finished = true;
  };
  cb.SessionEvent = [](PumpSession *, const PumpCallbacks::EventInfo &e, void *u) {
    if (e.kind == PumpCallbacks::EventInfo::kEndOfSessionAcknowledged)
      (*static_cast<std::shared_ptr<ClientState> *>(u))->endAcknowledged = true;
  };
  cb.OnSessionUltimateFini = [](PumpSession *, void *u) { delete static_cast<std::shared_ptr<ClientState> *>(u); };
  PumpSession::PumpConnectInfo info;
  info.serverHost = ZnUtils::CharString(host.c_str());
  info.serverPort = static_cast<int32_t>(port);
  info.endpoint = ZnUtils::CharString(path.c_str());
  info.upstreamConnections = upstreams;
  info.allowPipelining = pipelined ? 1 : 0;
  info.connectTimeout = timeval{kConnectSeconds, 0};
  info.requestTimeout = timeval{stallSeconds, 0};
  Err err;
  // The callbacks get a heap-allocated shared_ptr as user data, so the state outlives an owner
  // that lets go early. OnSessionUltimateFini deletes it.
  auto *share = new std::shared_ptr<ClientState>(state);
  if (!PumpSession::NewClientSide(err, info, &cb, share, session, nullptr)) {
    delete share; // no session was made, so no callback will run
    printError("send", err);
    return false;
  }
  // Unlike the failure above, share is not deleted here: the session exists by now and its final
  // callback does that, so a delete would free it twice.
  if (!session->connectToServer(err, nullptr, query.c_str())) {
    printError("send", err);
    return false;
  }
  return true;
}

bool sendOrRelease(PumpSession &session, Err &err, SendMessageOptions &o, bool ready) {
  // When ready is false, err must already hold the reason, because nothing is sent and err is what
  // gets printed.
  if (ready && session.send(err, o)) return true;
  if (o.message) o.message->release();
  // Cleared so that a caller looking at o afterwards cannot release the message a second time.
  o.message = nullptr;
  if (err.code == kErrShutdown) {
    // The library's own text may be none ("unspecified error") when the
    // session ended between the send's checks: say what it means.
    std::fprintf(stderr, "pellam_pump: send: error %d: the session has ended (its peer or a relay on the way ended it), "
                 "so no more messages can be sent: %s\n", err.code, err.getFullErrMsg().ptr());
  } else {
    printError("send", err);
  }
  return false;
}

pmbool sendPieceMessage(PumpSession &session, MessageCode code, uint32_t priority, Err &err,
                        TransmitAssetInPieces::SendPieceMessageInfo &info, MessageFullID &id) {
  auto *m = new RawMessage(code);
  m->priority = priority;
  SendMessageOptions o;
  o.message = m;
  // A failed attachment is not handled here: ready carries it into sendOrRelease, which frees the
  // message and prints err. id is set only after a successful send.
  const bool ready = m->addFileAttachment(err, 1, info.file, static_cast<int>(info.pieceIndex), nullptr,
                                          static_cast<int>(info.firstBlock), info.numBlocks);
  if (!sendOrRelease(session, err, o, ready)) return false;
  id = o.messageId;
  return true;
}

bool endSessionAndWait(PumpSession &session, ClientState &state, std::string *why) {
  const auto fails = [why](const char *reason) {
    if (why)
      *why = reason;
    else
      std::fprintf(stderr, "pellam_pump: send: %s\n", reason);
    return false;
  };
  // The end of session is acknowledged once the server has taken every
  // message before it; the acknowledgement ends the session here.
  auto *end = new RawMessage(64);
  end->priority = 1;
  SendMessageOptions o;
  o.message = end;
  Err err;
  if (!o.becomeEndOfSessionMessage(err, 0) || !session.send(err, o)) {
    if (o.message) o.message->release();
    if (!why) printError("send", err);
    else *why = std::string("the end of session could not be sent: ") + (err.getErrMsg() ? err.getErrMsg() : "");
    return false;
  }
  // Polls every 10 ms, and 60000 rounds make the 10 minutes. An error ends the wait early.
  for (int i = 0; !state.finished.load() && !state.errors.load() && i < 60000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Tested before finished, because a session that failed may have finished too. The error
  // callback has already printed the reason, so why is left as it was.
  if (state.errors.load()) return false;
  if (!state.finished.load()) return fails("the session did not end with the end of session");
  // A downstream that ended cleanly without the acknowledgement says
  // nothing of what the server took.
  if (!state.endAcknowledged.load()) return fails("the session ended without the end of session being acknowledged");
  return true;
}

} // namespace PumpTool
