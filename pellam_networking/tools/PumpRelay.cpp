// pellam_pump relay: serves a pump endpoint and forwards each session to
// another server. Files arrive into a private folder and travel on in
// pieces as soon as a piece's blocks have been delivered from the start of
// the file (TransmitAssetInPieces as intermediary), while the rest still
// arrives; other messages are forwarded as they are.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PumpToolCommon.h"
#include "RelayForwards.h"
#include "pellam_asset_pieces.h"
#include "pellam_utils.h"

using namespace PumpTool;

namespace {

struct Relay {
  std::string forwardHost, forwardPath;
  long forwardPort = 0;
  std::string folder; ///< where relayed files are held, removed at the end
  AssetFilePool pool;
  Readers readers;
  ForwardPlaces places;
  LiveForwards forwards;
  PeerFileSlots fileSlots;
};

struct RelaySession : ToolSession {
  RelaySession(Relay &r, const std::string &source) : relay(&r), place(r.places, source) {}
  Relay *relay;
  ForwardPlace place; ///< given back once this session, and so its forward, is gone
};

/// A file on its way through: its pieces go on as they become ready.
struct Passing {
  std::unique_ptr<TransmitAssetInPieces> pieces = std::make_unique<TransmitAssetInPieces>();
  std::string name;
  MessageCode code = 64;
  uint32_t priority = 3;
  int session = 0;
  PumpSession *forward = nullptr;
  uint64_t blocksReceived = 0;  ///< the blocks of the pieces that arrived
  uint64_t blocksForwarded = 0; ///< the blocks of the pieces sent on
  bool nameRemoved = false;     ///< the complete copy lost its name here
};

uint32_t blocksOf(uint32_t numBlocks, const AssetFile &file) { return numBlocks ? numBlocks : file.blockCount; }

pmbool forwardPiece(Err &err, TransmitAssetInPieces::SendPieceMessageInfo &info, MessageFullID &id) {
  auto &p = *static_cast<Passing *>(info.userData);
  if (!sendPieceMessage(*p.forward, p.code, p.priority, err, info, id)) return false;
  p.blocksForwarded += blocksOf(info.numBlocks, *info.file);
  std::printf("{\"session\":%d,\"file\":\"%s\",\"piece\":%u,\"pieces\":%u,\"first_block\":%u,\"blocks\":%u,"
              "\"blocks_arrived\":%u,\"blocks_total\":%u}\n",
              p.session, jsonEscaped(p.name.c_str()).c_str(), info.pieceIndex, info.pieceCount, info.firstBlock,
              blocksOf(info.numBlocks, *info.file), info.file->getNumPresentBlocksFromStart(false),
              info.file->blockCount);
  std::fflush(stdout);
  return true;
}

/// How the destination's pump endpoint refuses a downstream beyond its
/// per-peer session cap.
const char kPerPeerRefusal[] = "Too many pump sessions from ";

struct Received {
  std::vector<std::pair<AssetFile::Ref, Message::TransmittedFileAttachmentInfo>> files;
};

/// The messages of one incoming session on their way to the forward.
struct SessionRelay {
  int number;
  Forward &forward;
  std::map<AssetFile *, Passing> passing;
  int messages = 0;              ///< messages taken from the incoming session
  bool endOfSession = false;     ///< the incoming session ended with its end of session

  /// Forwards one message (its files in pieces as their blocks arrive);
  /// false when the forward cannot take it.
  bool forwardMessage(RawMessage &m, ReceivedFiles &files);
  /// Every piece that arrived went on.
  bool piecesForwarded() const {
    for (const auto &[file, p] : passing)
      if (p.blocksForwarded < p.blocksReceived) return false;
    return true;
  }
};

bool SessionRelay::forwardMessage(RawMessage &m, ReceivedFiles &files) {
  Err err;
  Received got;
  auto *out = new RawMessage(m.code);
  out->priority = m.priority;
  out->body = m.body;
  for (AttachmentID id = 1;; ++id) {
    const Message::AttachmentType type = m.getAttachmentInfo(id, nullptr, nullptr);
    if (type == Message::AT_None) break;
    if (type == Message::AT_Memory) {
      Buffer data;
      m.getMemAttachment(err, id, data, false);
      out->addMemAttachment(err, id, data);
      continue;
    }
    Message::TransmittedFileAttachmentInfo range;
    AssetFile::Ref file = m.getFileAttachment(err, id, &range);
    if (file) got.files.emplace_back(std::move(file), range);
  }
  bool ok = true;
  if (got.files.empty() || !out->body.empty() || out->getAttachmentInfo(1, nullptr, nullptr) != Message::AT_None) {
    SendMessageOptions o;
    o.message = out;
    ok = sendOrRelease(forward.session(), err, o, !err.isError());
  } else {
    out->release();
  }
  for (auto &[file, range] : got.files) {
    Passing &p = passing[file.get()];
    p.blocksReceived += blocksOf(range.numBlocks, *file);
    if (!p.forward) {
      p.name = file->getSpecificPath();
      p.code = m.code;
      p.priority = m.priority;
      p.session = number;
      p.forward = &forward.session();
      // The copy here is read once, by the forwarding: it need not stay in memory.
      file->enablePassThroughCaching();
      const uint32_t pieceSize = range.numBlocks * file->getBlockSize();
      if (!p.pieces->initializeAsIntermediary(err, file, pieceSize)) {
        printError("relay", err);
        return false;
      }
    }
    int32_t remaining = 0;
    if (ok && !p.pieces->sendPieces(err, remaining, forwardPiece, &p)) {
      if (err.isError()) printError("relay", err);
      ok = false;
    }
    files.noteReceived(file);
    // A complete copy is read through its open descriptor from now on: its
    // name goes at once, so the folder holds only files still arriving
    // (those lose their in-progress file when their session ends).
    if (!p.nameRemoved && (file->currentState() & AF_Complete) && file->getCurrentAbsolutePath()) {
      std::error_code ignored;
      std::filesystem::remove(file->getCurrentAbsolutePath(), ignored);
      p.nameRemoved = true;
    }
  }
  return ok;
}

/// Why a session was not forwarded whole, when the forward says; ending
/// is what the forward's end of session found (empty when its error says).
std::string notWholeReason(Forward &forward, const std::string &ending) {
  const std::string why = forward.firstErrorText();
  if (why.find(kPerPeerRefusal) != std::string::npos)
    return ": the destination refused its forward by its cap on sessions from one address (every forward comes "
           "from this relay's address): " + why;
  if (forward.aborted()) return ": the relay is stopping";
  if (!why.empty()) return ": " + why;
  return ending.empty() ? std::string() : ": " + ending;
}

void relaySession(PumpSessionRef in, int number, ToolSession *session) {
  auto *state = static_cast<RelaySession *>(session);
  Relay &relay = *state->relay;
  {
    // The forward is connected beside the first receive, so the incoming
    // session is read from its start.
    Forward forward(relay.forwards);
    SessionRelay run{number, forward, {}, 0, false};
    bool ok = forward.start(relay.forwardHost, relay.forwardPort, relay.forwardPath, in.get());
    while (ok && !forward.failed()) {
      Err err;
      ReceiveMessageOptions r;
      // The sender's end of session is acknowledged only once the forward's
      // own end is: until then nothing says the destination took it all.
      r.inputBits = ReceiveMessageOptions::RI_Wait | ReceiveMessageOptions::RI_HoldEndOfSessionAck;
      // A session whose sender went away still gives the messages that
      // arrived whole, then its end.
      if (!in->receive(err, r) || (r.outputBits & ReceiveMessageOptions::RO_SessionEnded)) break;
      if (!r.message) continue;
      auto *m = static_cast<RawMessage *>(r.message);
      if (m->flags & Message::MF_EndOfSession) {
        run.endOfSession = true;
        m->release();
        break;
      }
      ++run.messages;
      ok = forward.ready() && run.forwardMessage(*m, *state->files);
      m->release();
    }
    state->files->clear();
    bool whole = ok && !forward.failed() && run.piecesForwarded();
    if (whole && run.messages == 0 && !run.endOfSession) {
      // The incoming session ended with nothing to pass on: its forward ends now.
      forward.abort();
    } else {
      // The end of session goes on once everything before it is acknowledged,
      // and the sender's is acknowledged only once the forward's is.
      std::string ending;
      whole = whole && forward.ready() && endSessionAndWait(forward.session(), forward.state(), &ending) &&
              !forward.aborted();
      // A sender that left meanwhile is past acknowledging: what it sent
      // went on whole all the same.
      Err err;
      if (whole && run.endOfSession) in->acknowledgeEndOfSession(err);
      if (!whole) {
        // Its sender fails: its end of session is never acknowledged.
        std::fprintf(stderr, "pellam_pump: relay: session %d was not forwarded whole%s\n", number,
                     notWholeReason(forward, ending).c_str());
        in->abort();
      }
    }
    run.passing.clear();
  }
  in.reset();
}

int relayConnect(IncomingPumpConnectionRequest &request, void *user, PumpCallbacks *callbacks, void **sessionData) {
  auto *relay = static_cast<Relay *>(user);
  const std::string source = connectionPeer(request);
  std::string refusal;
  if (!relay->places.take(source, refusal)) {
    request.setRefuseMessage("%s", refusal.c_str());
    return 503;
  }
  auto *state = new RelaySession(*relay, source);
  state->files = std::make_unique<ReceivedFiles>(relay->pool, relay->folder, &relay->fileSlots, source);
  setToolSessionCallbacks(*callbacks, state, [](PumpSession *session, void *u) {
    auto *s = static_cast<RelaySession *>(static_cast<ToolSession *>(u));
    s->relay->readers.start(relaySession, session, s);
  });
  *sessionData = static_cast<ToolSession *>(state);
  return 0;
}

} // namespace

int relay(int argc, char **argv) {
  enum { kListen = 256, kEndpoint, kForward, kVersion };
  static const option kLong[] = {{"listen", required_argument, nullptr, kListen},
                                 {"endpoint", required_argument, nullptr, kEndpoint},
                                 {"forward", required_argument, nullptr, kForward},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  Relay relay;
  std::string host, endpoint, forward;
  long port = -1;
  for (int c; (c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1;) {
    switch (c) {
    case kListen:
      if (!splitHostPort(optarg, host, port))
        return PellamTools::malformedValue(kTool, "--listen", optarg, "ADDR:PORT, PORT 0-65535");
      break;
    case kEndpoint: endpoint = optarg; break;
    case kForward:
      forward = optarg;
      if (!splitUrl(forward, relay.forwardHost, relay.forwardPort, relay.forwardPath))
        return PellamTools::malformedValue(kTool, "--forward", optarg, "http://ADDR:PORT/P/, PORT 0-65535");
      break;
    case 'h': return PellamTools::printUsage(kTool);
    case kVersion: return PellamTools::printVersion(kTool);
    default: return PellamTools::refusedOption(kTool, c, argv);
    }
  }
  if (optind < argc) return PellamTools::usageError(kTool, "unexpected argument '%s'", argv[optind]);
  if (port < 0) return PellamTools::usageError(kTool, "missing option '--listen'");
  if (endpoint.empty()) return PellamTools::usageError(kTool, "missing option '--endpoint'");
  if (forward.empty()) return PellamTools::usageError(kTool, "missing option '--forward'");
  ZnUtils::CharString folder;
  if (ZnUtils::createUniqueTempDirectory(folder, nullptr) != 0) {
    std::fprintf(stderr, "pellam_pump: relay: no private folder for the files on their way\n");
    return PellamTools::kExitFailed;
  }
  relay.folder = folder.c_str();
  relay.pool.enableThreadSafety();
  PumpEndpointCallbacks callbacks;
  callbacks.connect = relayConnect;
  const int result = runPumpServer(host, port, endpoint, callbacks, &relay, [](void *u) {
    // Forwards still waiting for their destination end now, so that every
    // reader can be joined at once.
    auto *r = static_cast<Relay *>(u);
    r->forwards.stopAll();
    r->readers.joinAll();
  });
  std::error_code ignored;
  std::filesystem::remove_all(relay.folder, ignored);
  return result;
}
