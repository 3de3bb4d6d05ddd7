// Pump messages: construction, memory and file attachments,
// deserialization and reuse of received messages.
#include "pellam_networking_private/AssetFileImpl.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_pump_helpers.h"
#include "pellam_pump_session.h"

namespace Pellam::Networking {

// Holds a message's body and attachments from creation or receipt until it is sent, read or
// reused. The body exists either as raw bytes or, once MF_Deserialized is set, as the object's own
// fields; deserialize, clone and prepareForReuse move between the two forms. Attachments are
// entries looked up by id, holding either a memory buffer or a file with a block range. While a
// received message is being put together, it can be charged to a shared budget and a per-peer
// account, and leaveReassembly gives both back.
static const char kPnSourceFile[] = "pellam_networking/pump/message";

namespace {
// Sets a code whose record carries the Err's default text.
pmbool setCodeOnly(Err &err, int code, int line) {
  const char *noText = nullptr;
  return err.setError(code, kPnSourceFile, line, noText);
}
} // namespace

AttachmentEntry::~AttachmentEntry() {
  // Applies to a file that came with a received descriptor, has no blocks recorded and is not
  // complete. Once getFileAttachment has handed the file over, the entry no longer holds it and
  // nothing is abandoned here.
  if (file && isFile() && numBlocks == 0 && !receivedDescriptor.empty() && !alreadyComplete)
    impl(*file).abandonReceive();
}

// A linear search that returns null for an unknown id. The entry stays owned by the message, so
// the pointer must not outlive it.
AttachmentEntry *MessageImpl::findAttachment(AttachmentID wanted) const {
  for (const auto &entry : attachments)
    if (entry->id == wanted) return entry.get();
  return nullptr;
}

void MessageImpl::beginIncoming(bool clientSide, const ChunkReader &header) {
  message->receiveState.store(1, std::memory_order_release);
  message->id = header.messageId;
  message->priority = header.priority;
  message->code = header.messageCode;
  fragmentsExpected = static_cast<int32_t>(header.fragmentTotalCount);
  fragmentTotal = header.fragmentTotalCount;
  // Only the server side gets a lock, and one that already exists is kept.
  if (!clientSide && !receiveLock) receiveLock = std::make_unique<std::recursive_mutex>();
}

void MessageImpl::adoptInProcess(Message &m, std::vector<uint32_t> &notBeforeList, uint32_t kind) {
  notBefore.swap(notBeforeList);
  notBeforeList.clear();
  // Kind 2 sets both flags, since any kind other than 0 also counts as a barrier.
  if (kind != 0) m.flags |= Message::MF_Barrier;
  if (kind == 2) m.flags |= Message::MF_EndOfSession;
}

bool PeerReassemblyAccount::reserve(uint64_t n) {
  uint64_t now = bytes.load(std::memory_order_relaxed);
  do {
    // Testing n first keeps limit - n from wrapping below zero. With a limit of 100 and 90 in use,
    // 10 more is accepted, while 20 is refused because 90 > 80.
    if (n > limit || now > limit - n) return false;
  } while (!bytes.compare_exchange_weak(now, now + n, std::memory_order_relaxed));
  return true;
}

// A message joins one budget at a time; further calls do nothing until leaveReassembly. Bytes are
// charged separately.
void MessageImpl::enterReassembly(ReassemblyBudget &b) {
  if (budget) return;
  budget = &b;
  peerBudget = b.within;
  b.messages.fetch_add(1, std::memory_order_relaxed);
}

// Needs enterReassembly first. Without a budget or a peer account nothing is limited and the call
// succeeds. A refusal charges nothing.
bool MessageImpl::reservePeerReassembly(uint64_t bytes) {
  if (!budget || !peerBudget) return true;
  if (!peerBudget->reserve(bytes)) return false;
  peerBudgetBytes += bytes;
  return true;
}

void MessageImpl::chargeReassembly(uint64_t bytes) {
  if (!budget) return;
  // The message keeps its own sum so that leaveReassembly can return exactly what was added. No
  // limit is tested here.
  budgetBytes += bytes;
  budget->bytes.fetch_add(bytes, std::memory_order_relaxed);
}

// Clearing budget makes a second call harmless and lets the message enter a budget again later.
void MessageImpl::leaveReassembly() {
  if (!budget) return;
  budget->messages.fetch_sub(1, std::memory_order_relaxed);
  budget->bytes.fetch_sub(budgetBytes, std::memory_order_relaxed);
  budget = nullptr;
  budgetBytes = 0;
  if (peerBudget) peerBudget->release(peerBudgetBytes);
  peerBudget.reset();
  peerBudgetBytes = 0;
}

Message::Message() : impl_(new MessageImpl(this)) {}

Message::~Message() { delete impl_; }

pmbool Message::validateBeforeSend(Err &err, PumpSession *, SendMessageOptions &) {
  return !err.isError();
}

pmbool Message::addMemAttachment(Err &err, const AttachmentID &attachmentId, Buffer &data) {
  if (err.isError()) return false;
  if (attachmentId == 0) return setCodeOnly(err, kErrInvalidArgument, __LINE__);
  if (impl_->findAttachment(attachmentId)) return setCodeOnly(err, kErrNoSuchId, __LINE__);
  auto entry = std::make_unique<AttachmentEntry>();
  entry->id = attachmentId;
  // The data is moved only after the checks, so a refused call leaves the caller's buffer
  // untouched.
  entry->data.moveAssign(&data);
  impl_->attachments.push_back(std::move(entry));
  return true;
}

pmbool Message::addFileAttachment(Err &err, const AttachmentID &attachmentId, AssetFile::Ref &dataFile,
                                  int userTag, Buffer *hint2, int startBlock, unsigned numBlocks) {
  if (err.isError()) return false;
  if (attachmentId == 0 || !dataFile) return setCodeOnly(err, kErrInvalidArgument, __LINE__);
  const char *path = dataFile->getSpecificPath();
  if (!path || !*path) return PN_SET_ERROR(err, kErrNotAllowed, "dataFile must have a specific path");
  if (!(dataFile->currentState() & (AF_Reading | AF_Receiving)))
    return PN_SET_ERROR(err, kErrNotAllowed, "dataFile has not been open");
  // A startBlock of -1 becomes 4294967295 and fails the range check below.
  const uint32_t first = static_cast<uint32_t>(startBlock);
  // A numBlocks of 0 stands for the file's full block count, which passes the range check only
  // when startBlock is 0.
  const uint32_t count = numBlocks == 0 ? dataFile->blockCount : numBlocks;
  if (static_cast<uint64_t>(first) + count > dataFile->blockCount)
    return PN_SET_ERROR(err, kErrInvalidArgument, "startBlock=%u and/or numBlocks %d is invalid for %s", first,
                        static_cast<int>(numBlocks), path);
  // The descriptor in fragments_out.cpp stores the hint length in 16 bits.
  if (hint2 && hint2->getLength() > 0xFFFF) return PN_SET_ERROR(err, kErrInvalidArgument, "hint2 is limited at 64KB");
  if (impl_->findAttachment(attachmentId)) return setCodeOnly(err, kErrNoSuchId, __LINE__);
  auto entry = std::make_unique<AttachmentEntry>();
  entry->id = attachmentId;
  entry->kind = 1;
  entry->file = dataFile;
  entry->userTag = static_cast<uint32_t>(userTag);
  entry->startBlock = first;
  entry->numBlocks = count;
  entry->fileFlags = (dataFile->currentState() & AF_Ephemeral) ? 1 : 0;
  if (hint2) entry->hint2.moveAssign(hint2);
  impl_->attachments.push_back(std::move(entry));
  return true;
}

// Counts down from -1 to the first free id: with -1 and -2 taken it gives -3. Nothing is reserved,
// so asking twice without adding an attachment gives the same id.
AttachmentID Message::generateAttachmentId() const {
  AttachmentID candidate = -1;
  while (impl_->findAttachment(candidate)) --candidate;
  return candidate;
}

Message::AttachmentType Message::getAttachmentInfo(const AttachmentID &attachmentId, FileStatInfo *stat,
                                                   const char **path) const {
  const AttachmentEntry *entry = impl_->findAttachment(attachmentId);
  if (!entry) return AT_None;
  if (!entry->isFile()) {
    if (stat) *stat = FileStatInfo{entry->data.getLength(), 0};
    if (path) *path = nullptr;
    return AT_Memory;
  }
  // A file entry whose file has been handed over still reports AT_File, but with zero size and
  // time and a null path.
  if (stat) *stat = entry->file ? entry->file->stat : FileStatInfo{0, 0};
  if (path) *path = entry->file ? entry->file->getSpecificPath() : nullptr;
  return AT_File;
}

AssetFile::Ref Message::getFileAttachment(Err &err, const AttachmentID &attachmentId,
                                          TransmittedFileAttachmentInfo *info) {
  if (err.isError()) return {};
  // The caller's structure size must match before its fields are written below.
  if (info && info->structSize != sizeof(TransmittedFileAttachmentInfo)) {
    PN_SET_ERROR(err, kErrStructSize, "TransmittedFileAttachmentInfo: received sizeof()=%d expected %d",
                 static_cast<int>(info->structSize), static_cast<int>(sizeof(TransmittedFileAttachmentInfo)));
    return {};
  }
  AttachmentEntry *entry = impl_->findAttachment(attachmentId);
  if (!entry) {
    PN_SET_ERROR(err, kErrNoSuchId, "No attachment with ID %u", static_cast<unsigned>(attachmentId));
    return {};
  }
  if (!entry->isFile()) {
    PN_SET_ERROR(err, kErrInvalidArgument, "Only file-based attachments can be retrieved with this method");
    return {};
  }
  if (info) {
    info->startBlock = entry->startBlock;
    info->numBlocks = entry->numBlocks;
    info->userTag = entry->userTag;
  }
  // The file is moved out of the entry, so a later call for the same id finds the entry but
  // returns an empty reference.
  return std::move(entry->file);
}

void Message::markAttachmentsDelivered() {
  // Entries whose file getFileAttachment has already taken are skipped, so marking has to happen
  // before that.
  for (const auto &entry : impl_->attachments)
    if (entry->isFile() && entry->file) entry->file->markBlocksDelivered(entry->startBlock, entry->numBlocks);
}

namespace {
AttachmentEntry *memoryEntry(Err &err, MessageImpl *impl, AttachmentID attachmentId) {
  AttachmentEntry *entry = impl->findAttachment(attachmentId);
  if (!entry) {
    PN_SET_ERROR(err, kErrNoSuchId, "No attachment with ID %u", static_cast<unsigned>(attachmentId));
    return nullptr;
  }
  if (entry->isFile()) {
    PN_SET_ERROR(err, kErrInvalidArgument,
                 "File-based attachments cannot be retrieved as a memory buffer");
    return nullptr;
  }
  return entry;
}
} // namespace

pmbool Message::getMemAttachment(Err &err, const AttachmentID &attachmentId, Buffer &out,
                                 pmbool copy) {
  if (err.isError()) return false;
  AttachmentEntry *entry = memoryEntry(err, impl_, attachmentId);
  if (!entry) return false;
  // Without copy the data leaves the message, and the entry remains with nothing in it.
  if (copy)
    out.replaceWith(&entry->data);
  else
    out.moveAssign(&entry->data);
  return true;
}

pmbool Message::getMemAttachment(Err &err, const AttachmentID &attachmentId, void **data,
                                 unsigned long long *size) {
  if (!data || err.isError()) return false;
  AttachmentEntry *entry = memoryEntry(err, impl_, attachmentId);
  if (!entry) return false;
  const size_t length = entry->data.getLength();
  *data = length ? entry->data.pullup(SIZE_MAX) : nullptr;
  if (size) *size = length;
  return true;
}

// Copies the body but not the attachments. On a failure after creation starts, the clones already
// made are released and their slots set to null, so the caller gets all of them or none.
pmbool Message::clone(Err &err, const PumpSession *session, Message **out, int count, CloneOpt opt) {
  if (err.isError()) return false;
  if (!out || count < 1 || !session) return setCodeOnly(err, kErrInvalidArgument, __LINE__);
  auto releaseAll = [&](int made) {
    for (int i = 0; i < made; ++i) {
      out[i]->release();
      out[i] = nullptr;
    }
  };
  for (int i = 0; i < count; ++i) {
    out[i] = session->createIncomingMessage(code);
    if (!out[i]) {
      releaseAll(i);
      return setCodeOnly(err, kErrNoSuchId, __LINE__);
    }
  }
  // The body bytes are produced once, in the first clone, and the others copy them from there.
  Buffer &first = out[0]->impl_->body;
  if (flags & MF_Deserialized) {
    SerializeInfo info;
    info.session = session;
    serialize(info, first);
    if (info.err.isError()) {
      releaseAll(count);
      err = info.err;
      return false;
    }
  } else {
    // The source is copied before appending, because the original message must keep its body.
    Buffer copy;
    copy.replaceWith(&impl_->body);
    first.appendBuf(copy);
  }
  for (int i = 0; i < count; ++i) {
    if (i > 0) out[i]->impl_->body.replaceWith(&first);
    out[i]->flags &= ~MF_Deserialized;
  }
  if (opt != CO_Deserialize) return true;
  for (int i = 0; i < count; ++i) {
    DeserializeInfo info;
    info.session = session;
    Err result = out[i]->deserializeBody(info, out[i]->impl_->body);
    if (result.isError()) {
      releaseAll(count);
      err = result;
      return false;
    }
    out[i]->flags |= MF_Deserialized;
    // The fields now hold the content, so the raw bytes are no longer needed.
    out[i]->impl_->body.freeBuffer();
  }
  return true;
}

// Does nothing on a message that is already deserialized. If it fails, the flag stays unset and
// the raw body is not freed.
pmbool Message::deserialize(Err &err, DeserializeInfo &info) {
  if (err.isError()) return false;
  if (flags & MF_Deserialized) return true;
  Err result = deserializeBody(info, impl_->body);
  if (result.isError()) {
    err = result;
    return false;
  }
  flags |= MF_Deserialized;
  impl_->body.freeBuffer();
  return true;
}

pmbool Message::prepareForReuse(Err &err, const ReuseOptions &options) {
  if (err.isError()) return false;
  if (options.faopt > FAOpt_Keep) return PN_SET_ERROR(err, kErrInvalidArgument, ".faopt");
  impl_->receivingSession = nullptr;
  impl_->notBefore.clear();
  for (const auto &entry : impl_->attachments) {
    if (!entry->isFile()) continue;
    if (options.faopt == FAOpt_None)
      return PN_SET_ERROR(err, kErrNotAllowed,
                          "FAOpt_None does not allow messages to have any file attachments");
    // The range, tag and flags as received stay; the received hint goes
    // out again as the hint.
    entry->hint2.moveAssign(&entry->receivedHint);
    // An empty descriptor also stops the entry's destructor from treating the file as an
    // unfinished receive.
    entry->receivedDescriptor.clear();
    entry->receivedPath.clear();
    entry->alreadyComplete = false;
  }
  id = 0;
  // Replaces all flags, so barrier and end-of-session marks from the receipt are dropped.
  // MF_Deserialized makes encodeFragments serialize the fields afresh when the message is sent.
  flags = MF_Deserialized;
  return true;
}

} // namespace Pellam::Networking
