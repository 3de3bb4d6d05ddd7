#pragma once
// The message of the pump protocol: the object applications derive their
// message types from, its identifiers and memory attachments, and the
// receive options' filter chain of message codes.
//
// Identifiers: a MessageFullID has bit 61 set whenever it is non-zero, bit 63
// for IDs made by the client side, bit 62 for conversation messages, a
// 29-bit sequence number in bits 32-60 and the ConversationID in bits 0-31.
// Codes 1-63 are the pump's own; applications use 64 and up.

#include <atomic>
#include <cstdint>

#include "pellam_asset_file.h"
#include "pellam_buffer.h"
#include "pellam_err.h"
#include "pellam_export.h"
#include "pellam_pump_helpers.h"

namespace Pellam::Networking {

using MessageFullID = uint64_t;
using ConversationID = uint32_t;
using AttachmentID = int32_t;

class PumpSession;
struct SendMessageOptions;
struct MessageImpl;
struct FragmentList;
struct SendExtras;

class PELLAM_API Message {
public:
  enum Flags : uint32_t {
    MF_EndsTheConversation = 1,
    MF_Barrier = 2,
    MF_Deserialized = 4,
    MF_EndOfSession = 8,
    MF_OfferedToCallback = 0x10,
  };
  enum AttachmentType { AT_None = 0, AT_Memory = 1, AT_File = 2 };
  enum FAOpt : uint32_t { FAOpt_None = 0, FAOpt_Keep = 1 };

  struct SerializeInfo {
    Err err;
    const PumpSession *session = nullptr;
  };
  struct DeserializeInfo {
    int abortSessionOnFailure = 1; ///< a deserializer may clear it to drop only this message
    const PumpSession *session = nullptr;
  };
  /// A received file attachment's block range and tag as they travelled.
  struct TransmittedFileAttachmentInfo {
    uint32_t structSize = 16;
    uint32_t startBlock = 0;
    uint32_t numBlocks = 0;
    uint32_t userTag = 0;
  };
  struct ReuseOptions {
    uint32_t reserved = 0;
    uint32_t faopt = FAOpt_None;
  };

  /// Disposes of the message; the pump calls it for every message it drops.
  virtual void release() = 0;
  /// Appends the message's own fields to out; failures go into info.err.
  virtual void serialize(SerializeInfo &info, Buffer &out) = 0;
  /// Reads the message's own fields from the received body.
  virtual Err deserializeBody(DeserializeInfo &info, Buffer &body) = 0;
  /// The session's last check before a send; false refuses it.
  virtual pmbool validateBeforeSend(Err &err, PumpSession *session, SendMessageOptions &options);

  /// Takes over data's bytes (data is left empty). -815 for id 0, -817 for a
  /// duplicate id.
  pmbool addMemAttachment(Err &err, const AttachmentID &id, Buffer &data);
  /// Sends blocks [startBlock, startBlock + numBlocks) of dataFile (numBlocks
  /// 0: every block); the attachment takes its own reference and the hint's
  /// bytes. -815 for id 0, an empty reference, a range outside the file or
  /// a hint above 65535 bytes; -820 for a file without a specific path or
  /// not open; -817 for a duplicate id.
  pmbool addFileAttachment(Err &err, const AttachmentID &id, AssetFile::Ref &dataFile, int userTag,
                           Buffer *hint2, int startBlock, unsigned numBlocks);
  /// The first of -1, -2, ... that no attachment uses.
  AttachmentID generateAttachmentId() const;
  /// Memory: stat gets the data length and time 0. File: the asset file's
  /// size and time and its specific path (path null once the file was
  /// handed out by getFileAttachment). Either output may be null.
  AttachmentType getAttachmentInfo(const AttachmentID &id, FileStatInfo *stat, const char **path) const;
  /// Hands the attachment's file reference over (a second call returns an
  /// empty Ref without error); info, when given, gets the range and tag as
  /// transmitted.
  AssetFile::Ref getFileAttachment(Err &err, const AttachmentID &id, TransmittedFileAttachmentInfo *info);
  /// Records the blocks of every file attachment as delivered (run when a
  /// receive hands the message to the application).
  void markAttachmentsDelivered();
  /// copy true copies the data into out, false moves it there.
  pmbool getMemAttachment(Err &err, const AttachmentID &id, Buffer &out, pmbool copy);
  /// Contiguous view of the data (null when empty); the message keeps it.
  pmbool getMemAttachment(Err &err, const AttachmentID &id, void **data, unsigned long long *size);
  enum CloneOpt { CO_KeepSerialized = 0, CO_Deserialize = 1 };
  /// Makes count copies through the session's message factory: the same
  /// serialized body (deserialized with CO_Deserialize); attachments, ID,
  /// priority and flags are not copied.
  pmbool clone(Err &err, const PumpSession *session, Message **out, int count, CloneOpt opt);
  /// Deserializes a pending body once; a failure keeps the body.
  pmbool deserialize(Err &err, DeserializeInfo &info);
  /// Makes a received message sendable again.
  pmbool prepareForReuse(Err &err, const ReuseOptions &options);

  /// Cuts the message into its body fragment and attachment fragments
  /// (memory attachments move into buffers their fragments share, in pieces
  /// of the session's attachment fragment size). idWords: 2 for a
  /// conversation message, 1 otherwise. extras may be null.
  pmbool encodeFragments(Err &err, const PumpSession *session, FragmentList &out, int idWords,
                         SendExtras *extras);

  MessageImpl *impl() const { return impl_; }

  Message *next = nullptr;
  Message *previous = nullptr;
  MessageFullID id = 0;

private:
  MessageImpl *impl_;

public:
  std::atomic<uint32_t> receiveState{0}; ///< bit 0 arriving, bit 1 claimed by the callback
  uint32_t flags = MF_Deserialized;
  uint32_t priority = 0; ///< 1 (lowest) to 5
  MessageCode code = 0;

protected:
  Message();
  virtual ~Message();
  Message(const Message &) = delete;
  Message &operator=(const Message &) = delete;
};

/// One link of a receive call's chain of code filters.
struct MessageCodeFilter {
  MessageCodeSet set;
  MessageCodeFilter *next = nullptr;
};

struct PELLAM_API ReceiveMessageOptions {
  enum InputBits : uint32_t {
    RI_Wait = 0x10000,
    RI_KeepSerialized = 0x20000,
    RI_StallAfter = 0x40000,
    /// A receive that takes the end of session leaves its acknowledgement
    /// to PumpSession::acknowledgeEndOfSession (a receiver that passes the
    /// messages on acknowledges only once they are taken further).
    RI_HoldEndOfSessionAck = 0x80000,
  };
  enum OutputBits : uint32_t {
    RO_SessionEnded = 1,
    RO_EndsConversation = 2,
    RO_NextAlreadyQueued = 4,
    RO_ConversationStalled = 8,
  };
  uint32_t size = 48;
  uint32_t inputBits = 0;
  uint32_t outputBits = 0;
  ConversationID convID = 0; ///< 0: free-standing messages and starters
  Message *message = nullptr; ///< out; a message still here is released by receive
  const MessageCodeFilter *freeMessagesFilter = nullptr;
  MessageFullID explicitId = 0; ///< a message claimed through MessageReceived
  /// The chain's verdict: the first set that knows the code decides; when
  /// none does, included only if every link was an only-excluded set.
  MessageCodeSet::TestResult messageCodeMatchesFreeMessagesFilter(MessageCode code) const;
};

} // namespace Pellam::Networking
