#pragma once
// The private half of a pump message: its attachments, its pending body,
// the count of fragments still to come and its not-before list.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pellam_asset_file.h"
#include "pellam_networking_private/PumpMemoryPieces.h"
#include "pellam_networking_private/ReceivedNumbers.h"
#include "pellam_pump_message.h"

namespace Pellam::Networking {

/// Size of the descriptor of a file attachment as it travels, before its
/// path and hint.
constexpr size_t kFileDescriptorSize = 36;

struct AttachmentEntry {
  AttachmentEntry() = default;
  AttachmentEntry(const AttachmentEntry &) = delete;
  AttachmentEntry &operator=(const AttachmentEntry &) = delete;
  /// An incoming empty file that its message did not complete is
  /// abandoned: it never takes its final name.
  ~AttachmentEntry();
  AttachmentID id = 0;
  uint32_t kind = 0; ///< bit 0: file-based
  Buffer data;       ///< memory attachments
  uint64_t announcedSize = 0; ///< incoming: total size the sender announced
  bool isFile() const { return kind & 1u; }

  // File part: the asset file and the block range that travels (as sent,
  // or as the descriptor of a received attachment gave it).
  AssetFile::Ref file;
  uint32_t userTag = 0;
  uint32_t startBlock = 0;
  uint32_t numBlocks = 0;
  uint8_t fileFlags = 0; ///< bit 0: the sender's file is ephemeral
  Buffer hint2;          ///< outgoing hint

  // Received file part: the descriptor with its path and hint exactly as
  // the first fragment carried them (every later fragment must repeat
  // them), the path, and whether the receiver already had the data.
  std::vector<uint8_t> receivedDescriptor;
  std::string receivedPath;
  Buffer receivedHint;
  bool alreadyComplete = false;

  // Incoming: the piece indexes that arrived, out of pieceCount.
  ReceivedNumbers pieces;
  uint32_t pieceCount = 0;
  MemoryPieces memoryPieces; ///< incoming memory attachments: layout and pieces ahead of the data

};

/// What the messages in reassembly of one receiving session hold; each
/// message returns its share when it completes or is destroyed.
/// What the memory attachments in reassembly of all sessions of one peer
/// address hold together.
struct PeerReassemblyAccount {
  std::atomic<uint64_t> bytes{0};
  uint64_t limit = UINT64_MAX;
  std::string holder; ///< the peer address, for the refusal
  /// Adds n unless the sum would pass the limit.
  bool reserve(uint64_t n);
  void release(uint64_t n) { bytes.fetch_sub(n, std::memory_order_relaxed); }
};

struct ReassemblyBudget {
  std::atomic<int32_t> messages{0};
  std::atomic<uint64_t> bytes{0};
  std::shared_ptr<PeerReassemblyAccount> within; ///< the peer's, on the server side
};

struct MessageImpl {
  explicit MessageImpl(Message *owner) : message(owner) {}
  ~MessageImpl() { leaveReassembly(); }

  AttachmentEntry *findAttachment(AttachmentID id) const;
  /// First fragment of an incoming message: receive state, ID, priority,
  /// code and fragment count from the header; server-side messages get a
  /// receive lock.
  void beginIncoming(bool clientSide, const ChunkReader &header);
  /// In-process delivery: takes over the not-before list and marks a
  /// barrier (kind 1) or end-of-session message (kind 2).
  void adoptInProcess(Message &m, std::vector<uint32_t> &notBeforeList, uint32_t kind);
  /// Counts the message against budget until leaveReassembly.
  void enterReassembly(ReassemblyBudget &budget);
  /// Adds bytes (memory attachment data) to the message's share.
  void chargeReassembly(uint64_t bytes);
  /// Charges bytes to the peer's account too; false (nothing charged)
  /// when they would pass its limit.
  bool reservePeerReassembly(uint64_t bytes);
  /// Gives the message's share back (no effect when it holds none).
  void leaveReassembly();

  std::vector<std::unique_ptr<AttachmentEntry>> attachments; ///< in order of addition
  Message *message;
  Buffer body;                      ///< serialized body while pending
  int32_t fragmentsExpected = -1;   ///< incoming: fragments still to come
  uint32_t fragmentTotal = 0;       ///< incoming: the total every fragment must repeat
  ReceivedNumbers receivedFragments; ///< incoming: fragment numbers that arrived
  const PumpSession *receivingSession = nullptr;
  std::vector<uint32_t> notBefore;  ///< sequence numbers this message must not overtake
  std::unique_ptr<std::recursive_mutex> receiveLock;
  ReassemblyBudget *budget = nullptr; ///< while in reassembly
  uint64_t budgetBytes = 0;
  std::shared_ptr<PeerReassemblyAccount> peerBudget; ///< what budgetBytes are charged to besides
  uint64_t peerBudgetBytes = 0;
};

} // namespace Pellam::Networking
