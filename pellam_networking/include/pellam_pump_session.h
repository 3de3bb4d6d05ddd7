#pragma once
// One end of a message pump: sending and receiving prioritised messages,
// conversations, cancels, the callback table, and the handles that count
// the uses of a session. Applications never delete a session: the last
// handle released ends it (OnSessionFini once, then OnSessionUltimateFini).

#include <atomic>
#include <cstdint>
#include <sys/time.h>

#include "pellam_err.h"
#include "pellam_export.h"
#include "pellam_oneshotevent.h"
#include "pellam_pump_message.h"
#include "znutils/core/CharString.h"

namespace Pellam {
struct ScopedCriticalSection;
}

namespace Pellam::Networking {

class ClientSSLConfiguration;
class Headers;
class PumpSession;
class PumpSessionRef;
struct SendExtras;

struct PumpCallbacks {
  struct ErrorInfo {
    int32_t type = 0;            ///< 5 protocol or reply error; others by reporter
    int32_t transportError = -1; ///< the HTTP layer's error kind
    int32_t osError = -1;
    int32_t infoFlags = 0;       ///< bit 0: during connection set-up
    ZnUtils::CharString text;    ///< a reply body (types 3 and 4)
    Err err;
    void *assetFile = nullptr;   ///< type 7 only
    int32_t readResult = 0;      ///< type 7 only
    ZnUtils::CharString context; ///< where in which chunk a protocol error was found
  };
  /// What OnIncomingFileAttachment gets (as its info argument) for the
  /// first fragment of a received file attachment. The callback sets file
  /// to the asset file that receives the blocks (prepared with writeNew),
  /// or leaves it empty to refuse; alreadyComplete non-zero: the file
  /// already holds the data and arriving blocks are not written.
  struct IncomingFileAttachmentInfo {
    const char *path = nullptr; ///< the specific path as received, valid during the call
    uint32_t userTag = 0;
    const Buffer *hint = nullptr;
    int32_t flags = 0; ///< bit 0: the sender's file is ephemeral
    MessageCode code = 0;
    uint32_t blockSize = 0;
    uint64_t fileTime = 0;
    uint64_t fileSize = 0;
    uint32_t attachmentId = 0;
    AssetFile::Ref file;     ///< out
    int32_t alreadyComplete = 0; ///< out
  };
  struct EventInfo {
    /// kind 5: the peer acknowledged the end of session this side sent.
    static constexpr int32_t kEndOfSessionAcknowledged = 5;
    int32_t kind = 0;
    MessageCode code = 0;
    void *assetFile = nullptr;
  };
  /// Handed to MessageReceived; claim() keeps the message for a receive by
  /// its explicit ID.
  struct MsgReceivedInfo {
    virtual void claim() = 0;
    Message *message = nullptr;

  protected:
    ~MsgReceivedInfo() = default;
  };
  using OnSessionFiniFn = void (*)(PumpSession *, unsigned reason, void *userData);
  using OnSessionUltimateFiniFn = void (*)(PumpSession *, void *userData);
  using MessageFactoryFn = Message *(*)(const PumpSession *, void *userData, MessageCode);
  using OnSessionErrorFn = void (*)(PumpSession *, const ErrorInfo &, void *userData);
  using SessionEventFn = void (*)(PumpSession *, const EventInfo &, void *userData);
  using MessageReceivedFn = void (*)(PumpSession *, MsgReceivedInfo &, void *userData);
  using OnSessionAcceptedFn = void (*)(PumpSession *, void *userData);
  using UserTimedFn = void (*)(PumpSession *, void *userData, timeval *next, void *userEventId);
  using OnIncomingFileAttachmentFn = void (*)(PumpSession *, void *info, void *userData);

  uint64_t size = 96;
  OnSessionFiniFn OnSessionFini = nullptr;
  OnSessionUltimateFiniFn OnSessionUltimateFini = nullptr;
  MessageFactoryFn MessageFactory = nullptr;
  OnSessionErrorFn OnSessionError = nullptr;
  SessionEventFn SessionEvent = nullptr;
  MessageReceivedFn MessageReceived = nullptr;
  OnSessionAcceptedFn OnSessionAccepted = nullptr;
  UserTimedFn userTimedCb = nullptr;
  OnIncomingFileAttachmentFn OnIncomingFileAttachment = nullptr;
  uint32_t keepAliveIntervalMs = 5000;
  uint32_t maxChunkPayload = 0x40000;
  uint32_t attachmentFragmentSize = 0x10000;
};

struct PELLAM_API SendMessageOptions {
  enum OptionBits : uint32_t { SO_OwnsMessage = 1, SO_FixedConversationStarter = 2 };
  SendMessageOptions() = default;
  SendMessageOptions(const SendMessageOptions &) = delete;
  SendMessageOptions &operator=(const SendMessageOptions &) = delete;
  ~SendMessageOptions() { freeMem(); }

  pmbool becomeBarrierMessage(Err &err);
  pmbool becomeEndOfSessionMessage(Err &err, unsigned value);
  pmbool doNotDeliverBefore(Err &err, const MessageFullID *ids, int count);
  pmbool reduceOutgoingLatency(Err &err);
  void setFixedConversationIDStarter(ConversationID id);
  /// Frees the delivery record; with SO_OwnsMessage also releases the message.
  void freeMem();

  uint32_t reserved = 0;
  uint32_t optionBits = 0;
  SendExtras *extras = nullptr; ///< made on first use
  Message *message = nullptr;   ///< cleared when the session took the message
  MessageFullID messageId = 0;  ///< out
  ConversationID convID = 0;    ///< 0, ConvID_Start (-1), or a conversation; -2 not initialised
};

class PELLAM_API PumpSession {
public:
  enum LinkStateBits : uint32_t {
    LS_ErrorReported = 0x1,
    LS_Connected = 0x100,     ///< client side
    LS_DownstreamBusy = 0x100, ///< server side
    LS_PeerEnded = 0x100,     ///< in-process end
  };
  struct NewLocalPumpInfo {
    uint32_t reserved = 0;
    const PumpCallbacks *cliToServerCallbacks = nullptr;
    void *cliToServerUserData = nullptr;
    const PumpCallbacks *srvToClientCallbacks = nullptr;
    void *srvToClientUserData = nullptr;
  };

  /// Where and how a client side connects (defaults in brackets).
  struct PELLAM_API PumpConnectInfo {
    int32_t size = sizeof(PumpConnectInfo);
    ZnUtils::CharString serverHost;
    int32_t serverPort = -1;
    ZnUtils::CharString endpoint;
    timeval connectTimeout{0, 0}; ///< downstream connection; zero: none
    timeval requestTimeout{0, 0}; ///< downstream request, and every upstream; zero: none
    int32_t upstreamConnections = 3; ///< 1-6
    int32_t allowPipelining = 1;     ///< upstream chunks pipelined on one connection (no proxy)
    ClientSSLConfiguration *sslConfig = nullptr; ///< not owned; null: plain HTTP
    ZnUtils::CharString proxyHost;
    int32_t proxyPort = -1;
  };
  static constexpr int kMaxUpstreamConnections = 6;

  /// A client end of a pump over HTTP; it connects with connectToServer.
  static pmbool NewClientSide(Err &err, const PumpConnectInfo &info, const PumpCallbacks *callbacks,
                              void *userData, PumpSessionRef &cliToServer, void *ext);
  /// Starts the downstream GET and returns at once.
  pmbool connectToServer(Err &err, const Headers *headers, const char *query);
  pmbool getConnectDoneEventObject(Err &err, OneShotEvent &out) const;
  /// Blocks until the connection attempt ended (client side only).
  pmbool waitConnectDone() const;

  /// Two ends joined in this process; a message sent on one is received on
  /// the other as the same object.
  static pmbool NewInProcessLocal(Err &err, const NewLocalPumpInfo &info,
                                  PumpSessionRef &cliToServer, PumpSessionRef &srvToClient,
                                  void *ext);

  pmbool send(Err &err, SendMessageOptions &options);
  pmbool cancelFreestandingMessage(Err &err, MessageFullID id);
  pmbool cancelMessagesByType(Err &err, MessageCode code);
  pmbool receive(Err &err, ReceiveMessageOptions &options);
  pmbool unstallConversationReceiveQueue(Err &err, ConversationID id);
  /// Acknowledges the end of session a receive with RI_HoldEndOfSessionAck
  /// took (network sides; nothing to do in-process). Once only; -820 when
  /// no end of session was taken, -804 when the session is ending.
  pmbool acknowledgeEndOfSession(Err &err);
  pmbool installTimedCallback(Err &err, void *userEventId, const timeval *interval);
  /// Asks for the end; safe to call any number of times.
  void abort();
  pmbool isInAbortState() const;

  void incrementUseCount();
  void decrementUseCount();

  void *replaceCallbackBegin();
  void replaceCallbackEnd(void *token);
  void *replaceCallbackFunctionCBA(void *token, void *newUserData);
  void replaceCallbackFunctionMessageFactory(void *token, PumpCallbacks::MessageFactoryFn *fn);
  void replaceCallbackFunctionMessageReceived(void *token, PumpCallbacks::MessageReceivedFn *fn);
  void replaceCallbackFunctionOnIncomingFileAttachment(void *token,
                                                       PumpCallbacks::OnIncomingFileAttachmentFn *fn);
  void replaceCallbackFunctionOnSessionError(void *token, PumpCallbacks::OnSessionErrorFn *fn);
  void replaceCallbackFunctionOnSessionFini(void *token, PumpCallbacks::OnSessionFiniFn *fn);
  void replaceCallbackFunctionOnSessionUltimateFini(void *token,
                                                    PumpCallbacks::OnSessionUltimateFiniFn *fn);
  void replaceCallbackFunctionSessionEvent(void *token, PumpCallbacks::SessionEventFn *fn);

  /// The object an incoming message is read into: a system message object
  /// below code 64, else what MessageFactory makes (null allowed).
  Message *createIncomingMessage(MessageCode code) const;

  std::atomic<uint32_t> linkState{0};
  uint64_t sessionId = 0;              ///< all ones for an in-process end
  MessageFullID nextFreestandingId = 0; ///< bit 63: the client side
  std::atomic<int32_t> *useCount;

protected:
  PumpSession();
  virtual ~PumpSession();
  PumpSession(const PumpSession &) = delete;
  PumpSession &operator=(const PumpSession &) = delete;

  virtual bool doWork(uint32_t bits);
  virtual pmbool sendImpl(Err &err, SendMessageOptions &options) = 0;
  virtual void cancelFreestandingImpl(MessageFullID id) = 0;
  virtual void cancelMessagesByTypeImpl(MessageCode code) = 0;
  virtual void onFinalize(ScopedCriticalSection &lock);
  virtual void onEndOfSessionReceived(ScopedCriticalSection &lock) = 0;
  virtual pmbool handleSystemMessage(void *context) = 0;
};

/// A counted handle of a session.
class PELLAM_API PumpSessionRef {
public:
  PumpSessionRef() = default;
  PumpSessionRef(const PumpSessionRef &other) { set(other.session_); }
  PumpSessionRef &operator=(const PumpSessionRef &other);
  ~PumpSessionRef() { reset(); }

  PumpSession *get() const { return session_; }
  PumpSession *operator->() const { return session_; }
  explicit operator bool() const { return session_ != nullptr; }
  /// Takes a use of the session (null empties the handle).
  void set(PumpSession *session);
  void reset();

  class PELLAM_API Array {
  public:
    explicit Array(int n);
    Array(const Array &other);
    Array &operator=(const Array &) = delete;
    ~Array();
    PumpSessionRef *refs = nullptr;
    int32_t count = 0;
  };

private:
  PumpSession *session_ = nullptr;
};

} // namespace Pellam::Networking
