#pragma once
// The private half of a pump message: its attachments, its pending body,
// the count of fragments still to come and its not-before list.

#include <memory>
#include <mutex>
#include <vector>

#include "pellam_pump_message.h"

namespace Pellam::Networking {

struct AttachmentEntry {
  AttachmentID id = 0;
  uint32_t kind = 0; ///< bit 0: file-based (not carried yet)
  Buffer data;       ///< memory attachments
  uint64_t announcedSize = 0; ///< incoming: total size the sender announced
  bool isFile() const { return kind & 1u; }
};

struct MessageImpl {
  explicit MessageImpl(Message *owner) : message(owner) {}

  AttachmentEntry *findAttachment(AttachmentID id) const;
  /// First fragment of an incoming message: receive state, ID, priority,
  /// code and fragment count from the header; server-side messages get a
  /// receive lock.
  void beginIncoming(bool clientSide, const ChunkReader &header);
  /// In-process delivery: takes over the not-before list and marks a
  /// barrier (kind 1) or end-of-session message (kind 2).
  void adoptInProcess(Message &m, std::vector<uint32_t> &notBeforeList, uint32_t kind);

  std::vector<std::unique_ptr<AttachmentEntry>> attachments; ///< in order of addition
  Message *message;
  Buffer body;                      ///< serialized body while pending
  int32_t fragmentsExpected = -1;   ///< incoming: fragments still to come
  const PumpSession *receivingSession = nullptr;
  std::vector<uint32_t> notBefore;  ///< sequence numbers this message must not overtake
  std::unique_ptr<std::recursive_mutex> receiveLock;
};

} // namespace Pellam::Networking
