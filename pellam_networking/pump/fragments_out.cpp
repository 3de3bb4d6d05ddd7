// Outgoing fragments: encoding a message into fragments, writing them into
// a chunk, and the pump's system fragments.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pellam_networking_private/PumpFragments.h"
#include "pellam_pump_helpers.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpSessionImpl.h"
#include "znutils/core/ByteOrder.h"

namespace Pellam::Networking {

// Turns a message into a list of fragments and writes each one as bytes into a chunk.
// encodeFragments plans the attachments first, because the body and attachment fragments carry the
// message's fragment total, then takes the body, makes the attachment fragments and hands over the
// list with the body in front. Each fragment's write later appends a header, its extra blocks and
// its payload. Memory attachments share one counted buffer, while file blocks are read only when
// written. System fragments skip the planning and stand alone.
static const char kPnSourceFile[] = "pellam_networking/pump/fragments_out";

using ZnUtils::storeU32;
using ZnUtils::storeU64;

namespace {

// Bytes a fragment takes in a chunk: header words, length field, extra
// blocks and payload.
int32_t encodedSizeOf(uint64_t extra, uint64_t payload, int idWords, uint32_t total) {
  // A single-fragment message takes 8 bytes less. A 12-byte payload with no extra blocks and no id
  // words gives 12 + 16 - 8 = 20 bytes plus the width of its length field.
  uint64_t size = extra + payload + lengthFieldWidth(payload) + 16 + 4 * idWords;
  if (total == 1) size -= 8;
  return static_cast<int32_t>(size);
}

// Allocates the fragment with new and hands it to the caller. Number 0 of total 1 makes it a
// complete message by itself, and its size is worked out without id words.
OutgoingFragment0 *systemFragment(MessageCode code, uint32_t priority, const void *payload,
                                  size_t length) {
  auto *f = new OutgoingFragment0;
  f->code = code;
  f->priority = priority;
  f->number = 0;
  f->total = 1;
  if (length) f->body.append(payload, length);
  f->encodedSize = encodedSizeOf(0, length, 0, 1);
  return f;
}

// The bytes of a file attachment and its descriptor: file size and time,
// block range, tag, block size, flags, then the path and the hint.
pmbool planFileAttachment(Err &err, const AttachmentEntry &entry, uint64_t &totalBytes,
                          std::shared_ptr<const std::vector<uint8_t>> &descriptor) {
  AssetFile &file = *entry.file;
  const uint32_t blockSize = file.getBlockSize();
  const char *path = file.getSpecificPath();
  const size_t pathLength = path ? std::strlen(path) : 0;
  if (blockSize == 0xFFFFFFFFu) return PN_SET_ERROR(err, kErrNotAllowed, "dataFile has not been open");
  // The descriptor stores the path length in one byte, so 255 is the longest path it can describe.
  if (pathLength == 0 || pathLength > 255)
    return PN_SET_ERROR(err, kErrNotAllowed, "dataFile must have a specific path");
  // The sum is widened to 64 bits so that a large start and count cannot wrap round and pass the
  // check.
  if (static_cast<uint64_t>(entry.startBlock) + entry.numBlocks > file.blockCount)
    return PN_SET_ERROR(err, kErrInvalidArgument, "startBlock=%u and/or numBlocks %d is invalid for %s",
                        entry.startBlock, static_cast<int>(entry.numBlocks), path);
  totalBytes = 0;
  if (entry.numBlocks) {
    // Only the file's final block may be short. Blocks 2 to 4 of a 5-block file, with 1000-byte
    // blocks and a last one of 200, give 2 * 1000 + 200 = 2200 bytes; in a 6-block file the same
    // range gives 3000.
    const bool endsAtLast = entry.startBlock + entry.numBlocks == file.blockCount;
    totalBytes = static_cast<uint64_t>(entry.numBlocks - 1) * blockSize +
                 (endsAtLast ? file.getLastBlockSize() : blockSize);
  }
  const size_t hintLength = entry.hint2.getLength();
  auto bytes = std::make_shared<std::vector<uint8_t>>(kFileDescriptorSize + pathLength + hintLength);
  uint8_t *d = bytes->data();
  storeU64(d, file.stat.size);
  storeU64(d + 8, static_cast<uint64_t>(file.stat.modTime));
  // A range without bytes is described as start 0 and count 0, whatever start the entry holds.
  storeU32(d + 16, totalBytes ? entry.startBlock : 0);
  storeU32(d + 20, totalBytes ? entry.numBlocks : 0);
  storeU32(d + 24, entry.userTag);
  storeU32(d + 28, blockSize);
  d[32] = entry.fileFlags & 1u;
  d[33] = static_cast<uint8_t>(pathLength);
  ZnUtils::storeU16(d + 34, static_cast<uint16_t>(hintLength));
  std::memcpy(d + kFileDescriptorSize, path, pathLength);
  if (hintLength) {
    // The entry is const, so the hint is gathered into one contiguous block in a local copy and
    // not in place.
    Buffer copy;
    copy.replaceWith(&entry.hint2);
    std::memcpy(d + kFileDescriptorSize + pathLength, copy.pullup(SIZE_MAX), hintLength);
  }
  descriptor = std::move(bytes);
  return true;
}

} // namespace

// The links live in the fragment itself, so it can be in one list at a time. In an empty list head
// and tail are both null, and the first fragment becomes both.
void FragmentList::pushBack(Fragment *f) {
  f->next = nullptr;
  f->previous = tail;
  (tail ? tail->next : head) = f;
  tail = f;
  ++count;
}

void FragmentList::pushFront(Fragment *f) {
  f->previous = nullptr;
  f->next = head;
  (head ? head->previous : tail) = f;
  head = f;
  ++count;
}

// Ownership passes to the caller, with both links cleared so the fragment can go into another
// list. An empty list gives null.
Fragment *FragmentList::popFront() {
  Fragment *f = head;
  if (!f) return nullptr;
  head = f->next;
  (head ? head->previous : tail) = nullptr;
  f->next = f->previous = nullptr;
  --count;
  return f;
}

// The list owns what it holds: every fragment still linked is deleted.
void FragmentList::clear() {
  while (Fragment *f = popFront()) delete f;
}

void OutgoingFragment0::write(Buffer &out, PumpSession *, int *) {
  uint8_t h[kMaxFragmentHeader];
  const size_t n = writeHeader(h, static_cast<uint32_t>(body.getLength()));
  // The body's flags are merged into the first header word after writeHeader has filled it, and
  // before the header is appended.
  uint32_t header0 = ZnUtils::loadU32(h) | H0_BodyFragment;
  if (endsConversation) header0 |= H0_EndsConversation;
  if (hasBarrierBlock()) header0 |= H0_HasBarrier;
  storeU32(h, header0);
  out.append(h, n);
  if (hasBarrierBlock()) {
    // The block is one type byte, a 4-byte count and 4 bytes per entry, so three entries take 5 +
    // 12 = 17 bytes. encodeFragments uses the same sum for encodedSize; change both together.
    std::vector<uint8_t> block(5 + 4 * notBefore.size());
    block[0] = static_cast<uint8_t>(barrierType);
    storeU32(block.data() + 1, static_cast<uint32_t>(notBefore.size()));
    for (size_t i = 0; i < notBefore.size(); ++i) storeU32(block.data() + 5 + 4 * i, notBefore[i]);
    out.append(block.data(), block.size());
  }
  out.appendBuf(body);
}

// Header, prefix and descriptor go out before the file is read. A failed read therefore leaves a
// fragment without its payload in the chunk, and *failed is how the caller learns of it.
void OutgoingFragmentA::write(Buffer &out, PumpSession *session, int *failed) {
  uint8_t h[kMaxFragmentHeader];
  const size_t n = writeHeader(h, payloadSize);
  out.append(h, n);
  out.append(prefix, sizeof prefix);
  if (file) {
    out.append(descriptor->data(), descriptor->size());
    // An empty file range still sends its descriptor, but there is no block to read.
    if (payloadSize == 0) return;
    // The block is read straight into a buffer that moves into the chunk.
    Buffer data;
    void *bytes = data.expandToContiguousBlock(payloadSize);
    const int32_t got = bytes ? file->readBlock(block, bytes) : kBlockIoFailed;
    // Anything but the full length counts as a failure, including a short read.
    if (got == static_cast<int32_t>(payloadSize)) {
      out.appendBuf(data);
      return;
    }
    if (failed) *failed = 1;
    PumpSessionImpl *impl = session ? implOf(session) : nullptr;
    if (impl && impl->callbacks.OnSessionError) {
      PumpCallbacks::ErrorInfo info;
      info.type = 7;
      info.assetFile = file.get();
      // A negative result is passed on as it is. A short count, such as 500 of 1000 bytes, would
      // look like success, so it is reported as kBlockIoFailed.
      info.readResult = got < 0 ? got : kBlockIoFailed;
      impl->callbacks.OnSessionError(session, info, impl->userData);
    }
    return;
  }
  if (payloadSize && shared) {
    // The shared buffer is made contiguous once; each fragment copies its range.
    const uint32_t index = ZnUtils::loadU32(prefix + 4);
    // With a stride of 65536, the fragment with index 2 starts at byte 131072. The index is
    // widened first so that offsets beyond 32 bits do not wrap.
    const uint64_t offset = static_cast<uint64_t>(index) * stride;
    const auto *base = static_cast<const uint8_t *>(shared->buffer().pullup(SIZE_MAX));
    out.append(base + offset, payloadSize);
  }
}

OutgoingFragment0 *makeConnectionAccepted(uint64_t sessionId, uint32_t value) {
  uint8_t payload[12];
  storeU64(payload, sessionId);
  storeU32(payload + 8, value);
  return systemFragment(PNetMsg_ConnectionAccepted, 5, payload, sizeof payload);
}

OutgoingFragment0 *makeKeepAlive() { return systemFragment(PumpKeepAlive, 5, nullptr, 0); }

OutgoingFragment0 *makeCancelFreestandingInTransit(uint32_t priority, MessageFullID messageId) {
  uint8_t payload[4];
  // The sequence is the upper half of the full id; the lower 32 bits are not sent.
  storeU32(payload, static_cast<uint32_t>(messageId >> 32) & kMaxSequence);
  return systemFragment(PNetMsg_CancelFreestandingInTransit, priority, payload, sizeof payload);
}

OutgoingFragment0 *makeEndOfSessionAcknowledged() {
  return systemFragment(PNetMsg_EndOfSessionAcknowledged, 5, nullptr, 0);
}

pmbool Message::encodeFragments(Err &err, const PumpSession *session, FragmentList &out,
                                int idWords, SendExtras *extras) {
  if (err.isError()) return false;
  uint32_t fragmentSize = implOf(session)->callbacks.attachmentFragmentSize;
  if (fragmentSize == 0) fragmentSize = 0x10000;

  // One plan per attachment, in attachment order, made before anything of
  // the message is taken: the message's total must be known before the
  // first fragment is made, and a refusal leaves the message as it was.
  const size_t n = impl_->attachments.size();
  std::unique_ptr<AttachmentFragmentPlan[]> plans(new AttachmentFragmentPlan[n]);
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> descriptors(n);
  for (size_t i = 0; i < n; ++i) {
    const AttachmentEntry &entry = *impl_->attachments[i];
    AttachmentFragmentPlan &plan = plans[i];
    plan.totalLength = 0;
    if (entry.isFile()) {
      if (!planFileAttachment(err, entry, plan.totalLength, descriptors[i])) return false;
      plan.fragmentSize = entry.file->getBlockSize();
      // An attachment without blocks or bytes still gets one fragment, which tells the receiver
      // that it exists.
      plan.fragmentCount = entry.numBlocks ? entry.numBlocks : 1;
    } else {
      plan.totalLength = entry.data.getLength();
      plan.fragmentSize = fragmentSize;
      // Rounds up: 150000 bytes in fragments of 65536 need 3, with lengths 65536, 65536 and 18928.
      plan.fragmentCount = plan.totalLength == 0 ? 1 : static_cast<uint32_t>((plan.totalLength + fragmentSize - 1) / fragmentSize);
    }
  }
  // The 1 is the body fragment. Attachments of 3 and 1 fragments give a total of 5, with sequences
  // 1 to 3 and then 4.
  uint32_t fragmentTotal = 1;
  for (size_t i = 0; i < n; ++i) fragmentTotal += plans[i].fragmentCount;
  uint32_t sequence = 1;
  for (size_t i = 0; i < n; ++i) {
    const AttachmentEntry &entry = *impl_->attachments[i];
    AttachmentFragmentPlan &plan = plans[i];
    if (descriptors[i]) {
      plan.fileDescriptor = std::malloc(descriptors[i]->size());
      if (!plan.fileDescriptor) return PN_SET_ERROR(err, kErrInternal, "Out of memory");
      std::memcpy(plan.fileDescriptor, descriptors[i]->data(), descriptors[i]->size());
    }
    plan.fragments = static_cast<AttachmentFragmentPlan::Fragment *>(
        std::malloc(sizeof(AttachmentFragmentPlan::Fragment) * plan.fragmentCount));
    if (!plan.fragments) return PN_SET_ERROR(err, kErrInternal, "Out of memory");
    for (uint32_t index = 0; index < plan.fragmentCount; ++index) {
      uint32_t length = 0;
      if (plan.totalLength && entry.isFile()) {
        // The test is against the end of the file, not of the range: a range that stops earlier
        // ends with a full block.
        const bool last = entry.startBlock + index + 1 == entry.file->blockCount;
        length = last ? entry.file->getLastBlockSize() : plan.fragmentSize;
      } else if (plan.totalLength) {
        const uint64_t offset = static_cast<uint64_t>(index) * plan.fragmentSize;
        length = static_cast<uint32_t>(std::min<uint64_t>(plan.fragmentSize, plan.totalLength - offset));
      }
      plan.fragments[index] = {length, sequence++};
    }
  }

  auto body = std::make_unique<OutgoingFragment0>();
  // A deserialized message holds its content in its own fields, so the body bytes must be produced
  // again. Otherwise the stored bytes are moved out without a copy.
  if (flags & MF_Deserialized) {
    SerializeInfo info;
    info.session = session;
    serialize(info, body->body);
    // No attachment data has been moved yet at this point, and the unique_ptr frees the unfinished
    // body fragment.
    if (info.err.isError()) {
      err = info.err;
      return false;
    }
    flags &= ~MF_Deserialized;
  } else {
    body->body.moveAssign(&impl_->body);
  }
  body->code = code;
  body->priority = priority;
  const bool reduceLatency = extras && extras->reduceLatency;

  FragmentList attachments;
  for (size_t i = 0; i < n; ++i) {
    AttachmentEntry &entry = *impl_->attachments[i];
    const AttachmentFragmentPlan &plan = plans[i];
    const bool isFile = entry.isFile();
    RefCountedBuffer *shared = nullptr;
    if (!isFile) {
      shared = RefCountedBuffer::New();
      shared->buffer().moveAssign(&entry.data);
    }
    const uint32_t stride = plan.totalLength ? plan.fragmentSize : 0;
    for (uint32_t index = 0; index < plan.fragmentCount; ++index) {
      auto *f = new OutgoingFragmentA;
      f->code = code;
      f->priority = priority;
      f->number = plan.fragments[index].sequence;
      f->total = fragmentTotal;
      f->stride = stride;
      f->payloadSize = plan.fragments[index].length;
      if (isFile) {
        f->file = entry.file;
        f->descriptor = descriptors[i];
        f->block = entry.startBlock + index;
      } else {
        f->shared = shared;
        // Each fragment needs one reference. New supplies the first and every fragment but the
        // last adds one, so 3 fragments end with 3 references.
        if (index + 1 < plan.fragmentCount) shared->addRefCount(1);
      }
      storeU32(f->prefix, static_cast<uint32_t>(entry.id));
      // write reads this index back from the prefix to find its range in the shared buffer, so the
      // position must agree with the one used there.
      storeU32(f->prefix + 4, index);
      storeU32(f->prefix + 8, plan.fragmentCount);
      storeU64(f->prefix + 12, plan.totalLength);
      if (isFile) f->prefix[20] = 0x80;
      f->reduceLatency = reduceLatency;
      // 24 bytes of prefix, followed for files by the descriptor, which is repeated in every
      // fragment of the attachment.
      const uint64_t extra = 24 + (isFile ? descriptors[i]->size() : 0);
      f->encodedSize = encodedSizeOf(extra, f->payloadSize, idWords, fragmentTotal);
      attachments.pushBack(f);
    }
  }

  body->total = fragmentTotal;
  body->endsConversation = flags & MF_EndsTheConversation;
  if (extras && (!extras->notBefore.empty() || extras->kind != 0)) {
    // The list is taken from extras and left empty there, so the ids go out with this message
    // only.
    body->notBefore.swap(extras->notBefore);
    extras->notBefore.clear();
    body->barrierType = extras->kind;
  }
  body->reduceLatency = reduceLatency;
  // Must come after the barrier fields are set, since hasBarrierBlock depends on them.
  const uint64_t barrierBytes = body->hasBarrierBlock() ? 5 + 4 * body->notBefore.size() : 0;
  body->encodedSize = encodedSizeOf(barrierBytes, body->body.getLength(), idWords, fragmentTotal);

  // The body goes first, then the attachment fragments in sequence order. Ownership of them all
  // moves to out.
  out.pushBack(body.release());
  while (Fragment *f = attachments.popFront()) out.pushBack(f);
  return true;
}

} // namespace Pellam::Networking
