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
};

struct RelaySession : ToolSession {
  Relay *relay = nullptr;
};

/// A file on its way through: its pieces go on as they become ready.
struct Passing {
  std::unique_ptr<TransmitAssetInPieces> pieces = std::make_unique<TransmitAssetInPieces>();
  std::string name;
  MessageCode code = 64;
  uint32_t priority = 3;
  int session = 0;
  PumpSession *forward = nullptr;
};

pmbool forwardPiece(Err &err, TransmitAssetInPieces::SendPieceMessageInfo &info, MessageFullID &id) {
  auto &p = *static_cast<Passing *>(info.userData);
  if (!sendPieceMessage(*p.forward, p.code, p.priority, err, info, id)) return false;
  std::printf("{\"session\":%d,\"file\":\"%s\",\"piece\":%u,\"pieces\":%u,\"first_block\":%u,\"blocks\":%u,"
              "\"blocks_arrived\":%u,\"blocks_total\":%u}\n",
              p.session, jsonEscaped(p.name.c_str()).c_str(), info.pieceIndex, info.pieceCount, info.firstBlock,
              info.numBlocks ? info.numBlocks : info.file->blockCount, info.file->getNumPresentBlocksFromStart(false),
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

void relaySession(PumpSessionRef in, int number, ToolSession *session) {
  auto *state = static_cast<RelaySession *>(session);
  Relay &relay = *state->relay;
  // The forward's callbacks share its state, so the state outlives this
  // thread when the forward ends after it (a failed or refused forward).
  auto forwardState = std::make_shared<ClientState>();
  forwardState->setEndsWithError(in.get()); // a failed forward fails its sender at once
  PumpSessionRef forward;
  bool ok = connectClient(forward, forwardState, relay.forwardHost, relay.forwardPort, relay.forwardPath, 6, false, "");
  std::map<AssetFile *, Passing> passing;
  std::vector<std::string> held; // relayed copies to remove at the end
  while (ok && !forwardState->errors.load()) {
    Err err;
    ReceiveMessageOptions r;
    r.inputBits = ReceiveMessageOptions::RI_Wait;
    if (!in->receive(err, r) || (r.outputBits & ReceiveMessageOptions::RO_SessionEnded)) break;
    if (!r.message) continue;
    auto *m = static_cast<RawMessage *>(r.message);
    if (m->flags & Message::MF_EndOfSession) {
      m->release();
      break;
    }
    Received got;
    auto *out = new RawMessage(m->code);
    out->priority = m->priority;
    out->body = m->body;
    for (AttachmentID id = 1;; ++id) {
      const Message::AttachmentType type = m->getAttachmentInfo(id, nullptr, nullptr);
      if (type == Message::AT_None) break;
      if (type == Message::AT_Memory) {
        Buffer data;
        m->getMemAttachment(err, id, data, false);
        out->addMemAttachment(err, id, data);
        continue;
      }
      Message::TransmittedFileAttachmentInfo range;
      AssetFile::Ref file = m->getFileAttachment(err, id, &range);
      if (file) got.files.emplace_back(std::move(file), range);
    }
    if (got.files.empty() || !out->body.empty() || out->getAttachmentInfo(1, nullptr, nullptr) != Message::AT_None) {
      SendMessageOptions o;
      o.message = out;
      ok = sendOrRelease(*forward.get(), err, o, !err.isError());
    } else {
      out->release();
    }
    for (auto &[file, range] : got.files) {
      Passing &p = passing[file.get()];
      if (!p.forward) {
        p.name = file->getSpecificPath();
        p.code = m->code;
        p.priority = m->priority;
        p.session = number;
        p.forward = forward.get();
        held.push_back(file->getCurrentAbsolutePath() ? file->getCurrentAbsolutePath() : "");
        // The copy here is read once, by the forwarding: it need not stay in memory.
        file->enablePassThroughCaching();
        const uint32_t pieceSize = range.numBlocks * file->getBlockSize();
        if (!p.pieces->initializeAsIntermediary(err, file, pieceSize)) {
          printError("relay", err);
          ok = false;
          break;
        }
      }
      int32_t remaining = 0;
      if (!p.pieces->sendPieces(err, remaining, forwardPiece, &p)) {
        if (err.isError()) printError("relay", err);
        ok = false;
      }
      state->files->noteReceived(file);
    }
    m->release();
  }
  state->files->clear();
  ok = ok && endSessionAndWait(*forward.get(), *forwardState);
  if (!ok) {
    const std::string why = forwardState->firstErrorText();
    if (why.find(kPerPeerRefusal) != std::string::npos)
      std::fprintf(stderr,
                   "pellam_pump: relay: session %d was not forwarded whole: the destination refused its forward by "
                   "its cap on sessions from one address (every forward comes from this relay's address): %s\n",
                   number, why.c_str());
    else
      std::fprintf(stderr, "pellam_pump: relay: session %d was not forwarded whole\n", number);
    in->abort();
  }
  passing.clear();
  // A late error of the forward must not reach the incoming session once
  // it is let go below.
  forwardState->setEndsWithError(nullptr);
  if (forward) forward->abort();
  forward.reset();
  in.reset();
  std::error_code ignored;
  for (const std::string &path : held)
    if (!path.empty()) std::filesystem::remove(path, ignored);
}

int relayConnect(IncomingPumpConnectionRequest &, void *user, PumpCallbacks *callbacks, void **sessionData) {
  auto *relay = static_cast<Relay *>(user);
  auto *state = new RelaySession;
  state->relay = relay;
  state->files = std::make_unique<ReceivedFiles>(relay->pool, relay->folder);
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
  const int result = runPumpServer(host, port, endpoint, callbacks, &relay,
                                   [](void *u) { static_cast<Relay *>(u)->readers.joinAll(); });
  std::error_code ignored;
  std::filesystem::remove_all(relay.folder, ignored);
  return result;
}
