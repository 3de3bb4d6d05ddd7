// Outgoing fragments: encoding a message into fragments, writing them into
// a chunk, and the pump's system fragments.
#include <algorithm>

#include "pellam_networking_private/PumpFragments.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "znutils/core/ByteOrder.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/pump/fragments_out";

using ZnUtils::storeU32;
using ZnUtils::storeU64;

namespace {

// Bytes a fragment takes in a chunk: header words, length field, extra
// blocks and payload.
int32_t encodedSizeOf(uint64_t extra, uint64_t payload, int idWords, uint32_t total) {
  uint64_t size = extra + payload + lengthFieldWidth(payload) + 16 + 4 * idWords;
  if (total == 1) size -= 8;
  return size > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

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

} // namespace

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

Fragment *FragmentList::popFront() {
  Fragment *f = head;
  if (!f) return nullptr;
  head = f->next;
  (head ? head->previous : tail) = nullptr;
  f->next = f->previous = nullptr;
  --count;
  return f;
}

void FragmentList::clear() {
  while (Fragment *f = popFront()) delete f;
}

void OutgoingFragment0::write(Buffer &out, PumpSession *, int *) {
  uint8_t h[kMaxFragmentHeader];
  const size_t n = writeHeader(h, static_cast<uint32_t>(body.getLength()));
  uint32_t header0 = ZnUtils::loadU32(h) | H0_BodyFragment;
  if (endsConversation) header0 |= H0_EndsConversation;
  if (hasBarrierBlock()) header0 |= H0_HasBarrier;
  storeU32(h, header0);
  out.append(h, n);
  if (hasBarrierBlock()) {
    std::vector<uint8_t> block(5 + 4 * notBefore.size());
    block[0] = static_cast<uint8_t>(barrierType);
    storeU32(block.data() + 1, static_cast<uint32_t>(notBefore.size()));
    for (size_t i = 0; i < notBefore.size(); ++i) storeU32(block.data() + 5 + 4 * i, notBefore[i]);
    out.append(block.data(), block.size());
  }
  out.appendBuf(body);
}

void OutgoingFragmentA::write(Buffer &out, PumpSession *, int *) {
  uint8_t h[kMaxFragmentHeader];
  const size_t n = writeHeader(h, payloadSize);
  out.append(h, n);
  out.append(prefix, sizeof prefix);
  if (payloadSize && shared) {
    // The shared buffer is made contiguous once; each fragment copies its range.
    const uint32_t index = ZnUtils::loadU32(prefix + 4);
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
  storeU32(payload, static_cast<uint32_t>(messageId >> 32) & kMaxSequence);
  return systemFragment(PNetMsg_CancelFreestandingInTransit, priority, payload, sizeof payload);
}

OutgoingFragment0 *makeEndOfSessionAcknowledged() {
  return systemFragment(PNetMsg_EndOfSessionAcknowledged, 5, nullptr, 0);
}

pmbool Message::encodeFragments(Err &err, const PumpSession *session, FragmentList &out,
                                int idWords, SendExtras *extras, uint32_t fragmentSize) {
  if (err.isError()) return false;
  if (fragmentSize == 0) fragmentSize = 0x10000;
  auto body = std::make_unique<OutgoingFragment0>();
  if (flags & MF_Deserialized) {
    SerializeInfo info;
    info.session = session;
    serialize(info, body->body);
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

  // Plan every attachment first: the message's total must be known before
  // the first fragment is made.
  struct Plan {
    AttachmentEntry *entry;
    uint64_t totalBytes;
    uint32_t count;
    uint32_t firstNumber;
  };
  std::vector<Plan> plans;
  uint64_t total = 1;
  for (const auto &entry : impl_->attachments) {
    const uint64_t bytes = entry->data.getLength();
    const uint64_t count = bytes == 0 ? 1 : (bytes + fragmentSize - 1) / fragmentSize;
    plans.push_back({entry.get(), bytes, static_cast<uint32_t>(count), static_cast<uint32_t>(total)});
    total += count;
  }
  if (total > UINT32_MAX)
    return PN_SET_ERROR(err, kErrInvalidArgument, "Too many attachment fragments");
  const uint32_t fragmentTotal = static_cast<uint32_t>(total);
  const bool reduceLatency = extras && extras->reduceLatency;

  FragmentList attachments;
  for (const Plan &plan : plans) {
    RefCountedBuffer *shared = RefCountedBuffer::New();
    shared->buffer().moveAssign(&plan.entry->data);
    for (uint32_t index = 0; index < plan.count; ++index) {
      auto *f = new OutgoingFragmentA;
      f->code = code;
      f->priority = priority;
      f->number = plan.firstNumber + index;
      f->total = fragmentTotal;
      f->stride = plan.totalBytes ? fragmentSize : 0;
      const uint64_t offset = static_cast<uint64_t>(index) * fragmentSize;
      f->payloadSize = static_cast<uint32_t>(std::min<uint64_t>(fragmentSize, plan.totalBytes - offset));
      if (plan.totalBytes == 0) f->payloadSize = 0;
      storeU32(f->prefix, static_cast<uint32_t>(plan.entry->id));
      storeU32(f->prefix + 4, index);
      storeU32(f->prefix + 8, plan.count);
      storeU64(f->prefix + 12, plan.totalBytes);
      f->shared = shared;
      if (index + 1 < plan.count) shared->addRefCount(1);
      f->reduceLatency = reduceLatency;
      f->encodedSize = encodedSizeOf(24, f->payloadSize, idWords, fragmentTotal);
      attachments.pushBack(f);
    }
  }

  body->total = fragmentTotal;
  body->endsConversation = flags & MF_EndsTheConversation;
  if (extras && (!extras->notBefore.empty() || extras->kind != 0)) {
    body->notBefore.swap(extras->notBefore);
    extras->notBefore.clear();
    body->barrierType = extras->kind;
  }
  body->reduceLatency = reduceLatency;
  const uint64_t barrierBytes = body->hasBarrierBlock() ? 5 + 4 * body->notBefore.size() : 0;
  body->encodedSize = encodedSizeOf(barrierBytes, body->body.getLength(), idWords, fragmentTotal);

  out.pushBack(body.release());
  while (Fragment *f = attachments.popFront()) out.pushBack(f);
  return true;
}

} // namespace Pellam::Networking
