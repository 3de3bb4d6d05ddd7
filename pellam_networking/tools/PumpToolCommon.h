#pragma once
// What the verbs of pellam_pump share: the message with raw bytes as its
// body, MD5 texts, error lines, address parsing, the pump server they run,
// the files a session receives under a folder, and ending a client session.

#include <atomic>
#include <list>
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pellam_asset_pieces.h"
#include "pellam_asset_pool.h"
#include "pellam_pump_server.h"
#include "pellam_pump_session.h"
#include "ToolOptions.h"

namespace PumpTool {

using namespace Pellam;
using namespace Pellam::Networking;

extern const PellamTools::Tool kTool;
extern volatile int g_stop; ///< set by SIGINT and SIGTERM

/// A message whose body is raw bytes.
class RawMessage : public Message {
public:
  explicit RawMessage(MessageCode c) { code = c; }
  std::string body;
  void release() override { delete this; }
  void serialize(SerializeInfo &, Buffer &out) override { out.append(body.data(), body.size()); }
  Err deserializeBody(DeserializeInfo &, Buffer &in) override;
};
Message *makeMessage(const PumpSession *, void *, MessageCode code);

std::string md5Hex(const void *data, size_t n);
/// MD5 of blocks [first, first + count) of an open file; false when a
/// block cannot be read.
bool md5OfBlocks(AssetFile &file, uint32_t first, uint32_t count, std::string &hex, uint64_t &bytes);
/// "pellam_pump: what: error CODE: chain" on stderr.
void printError(const char *what, const Err &err);
/// "ADDR:PORT" with PORT 0..65535.
bool splitHostPort(const char *text, std::string &host, long &port);
/// "http://ADDR:PORT/P/" with PORT 1..65535; the path keeps its slashes.
bool splitUrl(const std::string &url, std::string &host, long &port, std::string &path);
/// The attachments of a received message as the JSON array of the output
/// lines; file attachments are handed to onFile (reference, range).
std::string attachmentsJson(Message &m, void (*onFile)(void *user, AssetFile::Ref &file,
                                                       const Message::TransmittedFileAttachmentInfo &range),
                            void *user);
std::string jsonEscaped(const char *text);

/// What the files being received hold per peer address: each in-progress
/// file keeps a descriptor open, so one peer's half-sent files may not
/// take the descriptors every other peer needs.
class PeerFileSlots {
public:
  static constexpr int kDefaultPerPeer = 128;
  explicit PeerFileSlots(int perPeer = kDefaultPerPeer) : perPeer_(perPeer) {}
  /// A slot for one more file of peer; false when it holds perPeer.
  bool take(const std::string &peer);
  void give(const std::string &peer);
  int perPeer() const { return perPeer_; }

private:
  std::mutex lock_;
  std::map<std::string, int> held_;
  int perPeer_;
};

/// The files one session receives under a folder, by their received
/// names: one asset file per name from the pool (the pieces of a file
/// arrive as messages of their own), held until complete. Files still
/// incomplete when the session ends lose their in-progress file with the
/// last reference.
class ReceivedFiles {
public:
  /// slots (optional) bounds the files in progress of the session's peer.
  ReceivedFiles(AssetFilePool &pool, std::string folder, PeerFileSlots *slots = nullptr, std::string peer = {})
      : pool_(pool), folder_(std::move(folder)), slots_(slots), peer_(std::move(peer)) {}
  ~ReceivedFiles() { clear(); }
  /// What OnIncomingFileAttachment does: the file of the received name
  /// (made, or the one on its way), or none for a name that leaves the
  /// folder (printed on stderr).
  bool prepare(PumpCallbacks::IncomingFileAttachmentInfo &info);
  /// A received piece of a file: forgets the file once it is complete.
  void noteReceived(const AssetFile::Ref &file);
  void clear();
  const std::string &folder() const { return folder_; }

private:
  AssetFilePool &pool_;
  std::string folder_;
  PeerFileSlots *slots_;
  std::string peer_;
  std::mutex lock_;
  std::map<std::string, AssetFile::Ref> open_;
};

/// The address of a downstream's own connection ("" when it has none).
std::string connectionPeer(IncomingPumpConnectionRequest &request);

/// What every session of serve and relay holds: the files it receives
/// (none without a folder). A session's user data is its ToolSession.
struct ToolSession {
  virtual ~ToolSession() = default;
  std::unique_ptr<ReceivedFiles> files;
};

/// The reader threads of a server's sessions: a reader that finished is
/// joined when the next one starts, the rest once the server stopped.
struct Readers {
  struct Reader {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::mutex lock;
  std::list<Reader> threads;
  std::atomic<int> sessions{0};
  /// Runs fn(session, number, state) on a thread of its own.
  void start(void (*fn)(PumpSessionRef, int, ToolSession *), PumpSession *session, ToolSession *state);
  void joinAll();
  /// Readers started and not yet joined.
  size_t held();
};

/// Session callbacks of serve and relay: the factory, files into the
/// session's folder (when it has one), errors printed with the verb, the
/// state freed with the session, and onAccepted when the session is up.
void setToolSessionCallbacks(PumpCallbacks &callbacks, ToolSession *state, PumpCallbacks::OnSessionAcceptedFn onAccepted);

/// Runs a pump endpoint on ADDR:PORT until SIGINT or SIGTERM: prints
/// "listening ADDR:PORT" first. The exit code.
int runPumpServer(const std::string &host, long port, const std::string &endpoint, PumpEndpointCallbacks callbacks,
                  void *userData, void (*afterStop)(void *userData));

/// A client session of the tool: errors printed and counted, its end noted.
/// Shared by its owner and the session's callbacks, which run on the
/// session's worker and may come after the owner let the session go: the
/// callbacks' share ends with OnSessionUltimateFini.
struct ClientState {
  std::atomic<int> errors{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> endAcknowledged{false}; ///< the server acknowledged the end of session
  /// The session that ends with this one's first error (a relay's incoming
  /// session, whose sender then fails at once instead of waiting); null to
  /// end none. Waits for an error being reported that ends the one before.
  void setEndsWithError(PumpSession *session);
  /// The text of the first error (the server's answer to a refused downstream).
  std::string firstErrorText();
  /// What OnSessionError does besides printing.
  void noteError(const std::string &text);

private:
  std::mutex lock_;
  PumpSession *endsWithError_ = nullptr;
  std::string firstText_;
};
/// Connects a client session to host:port path with upstreams (pipelined
/// or not) and waits until the attempt ended (at most kConnectSeconds for
/// the accepted notice); false with the error printed. The session's
/// callbacks keep state alive until the session is gone.
bool connectClient(PumpSessionRef &session, const std::shared_ptr<ClientState> &state, const std::string &host,
                   long port, const std::string &path, int upstreams, bool pipelined, const std::string &query);
/// What connectClient does, without the wait. stallSeconds > 0: a request
/// of the session that moves no byte for that long fails it.
bool startClient(PumpSessionRef &session, const std::shared_ptr<ClientState> &state, const std::string &host,
                 long port, const std::string &path, int upstreams, bool pipelined, const std::string &query,
                 int stallSeconds);
constexpr int kConnectSeconds = 10;
/// Sends o.message when ready holds; otherwise, or when the send fails,
/// the message is released (unless the session took it) and the error
/// printed.
bool sendOrRelease(PumpSession &session, Err &err, SendMessageOptions &o, bool ready);
/// One message of a file's pieces: code and priority, no body, the
/// piece's blocks as file attachment 1 (tagged with the piece index).
pmbool sendPieceMessage(PumpSession &session, MessageCode code, uint32_t priority, Err &err,
                        TransmitAssetInPieces::SendPieceMessageInfo &info, MessageFullID &id);
/// Sends the end of session and waits (at most 10 minutes) until it is
/// acknowledged; false with the reason printed, also when the session
/// ended without the acknowledgement. With why given the reason is put
/// there instead of printed (empty when the session's own error says it).
bool endSessionAndWait(PumpSession &session, ClientState &state, std::string *why = nullptr);

} // namespace PumpTool
