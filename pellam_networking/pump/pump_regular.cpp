// The network sides' common code: sending into the outgoing lists,
// building chunks with their in-flight records, and processing received
// chunks fragment by fragment into messages.
#include <algorithm>
#include <unordered_set>

#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpRegularCommon.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/pump/pump_regular";

namespace {
const char *const kNoText = nullptr;
bool isFreeUserMessage(MessageFullID id, MessageCode code) { return code >= 64 && !isConversationId(id); }

// Bytes a message will hold in memory while queued: its serialized body
// and memory attachments, and a little for each header.
uint64_t memoryBytesOf(const Message &m, uint64_t bodyBytes) {
  uint64_t bytes = 64 + bodyBytes;
  for (const auto &entry : m.impl()->attachments) bytes += 64 + (entry->isFile() ? 0 : entry->data.getLength());
  return bytes;
}
} // namespace

PumpRegularCommon::PumpRegularCommon(const PumpCallbacks *table, void *data, bool clientSide)
    : PumpSessionImpl(table, data, &sessionLock),
      nextConversationId(clientSide ? 0x80000C00u : 0xC00u),
      cancelledIds(std::make_unique<CancelledIdRing>()) {
  freeQueues = &ownFreeQueues;
  conversations = &ownConversations;
  nextFreestandingId = firstFreestandingId(clientSide);
}

PumpRegularCommon::~PumpRegularCommon() {
  removeAllTimedCallbacks();
  drainMessages(ownFreeQueues, nullptr, nullptr);
  while (Message *m = ownConversations.takeAnyQueued()) m->release();
}

pmbool PumpRegularCommon::sendCommon(Err &err, SendMessageOptions &options, FragmentQueues &outgoing) {
  Message &m = *options.message;
  if (stateFlags & SF_EndOfSession)
    return PN_SET_ERROR(err, kErrShutdown, "End of session state: no more messages can be sent or received");
  // A body still in object form is serialized aside first: the bound
  // counts what it will hold, and a refused message keeps its object.
  Buffer serialized;
  const bool inObjectForm = (m.flags & Message::MF_Deserialized) != 0;
  if (inObjectForm) {
    Message::SerializeInfo info;
    info.session = this;
    m.serialize(info, serialized);
    if (info.err.isError()) {
      err = info.err;
      return false;
    }
  }
  // Refused before anything of the message or its conversation is taken:
  // what it will hold in memory until its fragments go out (file blocks
  // are read then).
  const uint64_t estimate = memoryBytesOf(m, inObjectForm ? serialized.getLength() : m.impl()->body.getLength());
  const uint64_t queued = queuedBytes.load(std::memory_order_relaxed);
  if (queued + estimate > sendLimits.maxQueuedBytes)
    return PN_SET_ERROR(err, kErrNotAllowed,
                        "Too many bytes queued for sending (%llu queued, %llu more, limit %llu)",
                        static_cast<unsigned long long>(queued), static_cast<unsigned long long>(estimate),
                        static_cast<unsigned long long>(sendLimits.maxQueuedBytes));
  // From the conversation step to the queueing of the fragments under one
  // hold of the lock: a send that fails on the way leaves the message, its
  // options and the conversation as they were, and the end of session
  // takes effect only with a message that is queued.
  std::unique_lock<std::recursive_mutex> guard(sessionLock);
  if (stateFlags & SF_Finalizing) return err.setError(kErrShutdown, kPnSourceFile, __LINE__, kNoText);
  if (stateFlags & SF_EndOfSession)
    return PN_SET_ERROR(err, kErrShutdown, "End of session state: no more messages can be sent or received");
  ConversationStepUndo step;
  if (options.convID != 0 && !assignConversationId(err, options, m, nextConversationId, &step)) return false;
  SendExtras *extras = options.extras;
  const std::vector<uint32_t> notBeforeGiven = extras ? extras->notBefore : std::vector<uint32_t>();
  if (extras && extras->kind != 0) {
    // Not before the user messages this end sent earlier and the peer may
    // not have whole yet: any of their fragments still queued (an
    // attachment's last pieces may wait after its body went), those in a
    // chunk being built, then the chunks in flight. A builder records its
    // chunk in flight before it lets go of its building record, so none
    // is missed between the two looks.
    for (int i = 4; i >= 0; --i)
      for (Fragment *f = outgoing.lists[i].first; f; f = f->next)
        if (isFreeUserMessage(f->messageId, f->code)) extras->notBefore.push_back(sequenceOf(f->messageId));
    for (const std::vector<uint32_t> &sequences : chunksBeingBuilt_)
      extras->notBefore.insert(extras->notBefore.end(), sequences.begin(), sequences.end());
    {
      std::lock_guard<std::mutex> inFlightGuard(inFlightLock);
      for (const InFlight &record : inFlight)
        extras->notBefore.insert(extras->notBefore.end(), record.sequences.begin(), record.sequences.end());
    }
    // In the order found (the outgoing lists from priority 5 down, then the
    // chunks in flight), each sequence once.
    std::vector<uint32_t> once;
    std::unordered_set<uint32_t> seen;
    once.reserve(extras->notBefore.size());
    seen.reserve(extras->notBefore.size());
    for (uint32_t sequence : extras->notBefore)
      if (seen.insert(sequence).second) once.push_back(sequence);
    extras->notBefore.swap(once);
  }
  Buffer bodyBefore;
  if (inObjectForm) {
    bodyBefore.moveAssign(&m.impl()->body);
    m.impl()->body.moveAssign(&serialized);
    m.flags &= ~Message::MF_Deserialized;
  }
  FragmentList fragments;
  // A refusal comes before anything of the message is taken.
  if (!m.encodeFragments(err, this, fragments, options.convID != 0 ? 2 : 1, extras)) {
    if (inObjectForm) {
      m.impl()->body.moveAssign(&bodyBefore);
      m.flags |= Message::MF_Deserialized;
    }
    if (extras) extras->notBefore = notBeforeGiven;
    undoConversationStep(options, m, step);
    return false;
  }
  if (extras && extras->kind == 2) {
    stateFlags |= SF_EndOfSession;
    if (extras->endOfSessionValue != 0) endOfSessionValue = extras->endOfSessionValue;
    signalWork(0x2);
  }
  for (Fragment *f = fragments.head; f; f = f->next) {
    auto *piece = dynamic_cast<OutgoingFragmentA *>(f);
    const uint64_t fileBytes = piece && piece->file ? piece->payloadSize : 0;
    f->chargeQueued(queuedBytes, static_cast<uint64_t>(f->encodedSize) - fileBytes);
  }
  if (options.convID == 0) m.id = takeFreestandingId(nextFreestandingId);
  bool first = true;
  while (Fragment *f = fragments.popFront()) {
    f->messageId = m.id;
    outgoing.appendWithAging(f, first);
    first = false;
  }
  options.messageId = m.id;
  guard.unlock();
  m.release(); // everything of it now travels in its fragments
  signalWork(0x1);
  return true;
}

bool PumpRegularCommon::buildOutgoingChunk(Buffer &out, uint64_t chunkId, FragmentQueues &outgoing,
                                           int *leftForLackOfRoom) {
  if (leftForLackOfRoom) *leftForLackOfRoom = 0;
  Buffer payload;
  std::vector<uint32_t> sequences;
  std::list<std::vector<uint32_t>>::iterator building;
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    const uint32_t limit = callbacks.maxChunkPayload;
    bool lowLatencyOnly = false;
    for (bool firstFragment = true;; firstFragment = false) {
      const size_t written = payload.getLength();
      if (!firstFragment && written >= limit) break;
      bool doesNotFit = false;
      Fragment *f = popNextFragment(outgoing, firstFragment ? 0 : static_cast<uint32_t>(limit - written),
                                    !firstFragment && lowLatencyOnly, &doesNotFit);
      if (!f) {
        if (firstFragment) return false;
        if (doesNotFit && leftForLackOfRoom) *leftForLackOfRoom = 1;
        break;
      }
      int failed = 0;
      f->write(payload, this, &failed);
      // Every message with a fragment in the chunk: a barrier sent while
      // the chunk is unacknowledged waits for the whole message.
      if (isFreeUserMessage(f->messageId, f->code) &&
          std::find(sequences.begin(), sequences.end(), sequenceOf(f->messageId)) == sequences.end())
        sequences.push_back(sequenceOf(f->messageId));
      lowLatencyOnly = lowLatencyOnly || f->reduceLatency;
      delete f;
      if (failed) return false;
    }
    // Taken out of the lists: a barrier sent from now on finds these
    // messages here until the chunk's in-flight record holds them.
    building = chunksBeingBuilt_.insert(chunksBeingBuilt_.end(), sequences);
  }
  {
    std::lock_guard<std::mutex> guard(inFlightLock);
    inFlight.push_back({chunkId, std::move(sequences)});
  }
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    chunksBeingBuilt_.erase(building);
  }
  LogicalChunkHeader header;
  LogicalChunkHeader::build(header, payload, chunkId, sessionSecret ? &sessionSecret : nullptr,
                            checksumRequired ? 1 : 0);
  uint8_t bytes[kMaxChunkHeader];
  const size_t n = LogicalChunkHeader::write(header, bytes);
  out.append(bytes, n);
  out.appendBuf(payload);
  return true;
}

void PumpRegularCommon::chunkAcknowledged(uint64_t chunkId) {
  std::lock_guard<std::mutex> guard(inFlightLock);
  inFlight.remove_if([&](const InFlight &r) { return r.chunkId == chunkId; });
}

size_t PumpRegularCommon::inFlightCount() {
  std::lock_guard<std::mutex> guard(inFlightLock);
  return inFlight.size();
}

void PumpRegularCommon::reportProtocolError(int32_t type, const IncomingChunk &chunk) {
  if (linkState.fetch_or(LS_ErrorReported) & LS_ErrorReported) return;
  if (!callbacks.OnSessionError) return;
  PumpCallbacks::ErrorInfo info;
  info.type = type;
  info.err = chunk.err;
  if (!info.err.isError()) PN_SET_ERROR(info.err, kErrMalformed, "Miscellaneous protocol/parse error");
  info.context = chunk.context.c_str();
  callbacks.OnSessionError(this, info, userData);
}

void PumpRegularCommon::reportTransportError(Err &err) {
  if (err.isError() && callbacks.OnSessionError) {
    PumpCallbacks::ErrorInfo info;
    info.type = 5;
    info.err = err;
    callbacks.OnSessionError(this, info, userData);
  }
  ScopedCriticalSection held(&sessionLock);
  held.lock();
  if (!(stateFlags & SF_Finalizing)) finalize(held);
}

pmbool PumpRegularCommon::processChunkPayload(IncomingChunk &chunk) {
  if (chunk.header.payloadLength < 1 || chunk.bytesLeft < 1) return true;
  auto drainRest = [&] {
    if (chunk.bytesLeft > 0 && chunk.receive) chunk.receive->drain(static_cast<size_t>(chunk.bytesLeft));
    chunk.bytesLeft = 0;
  };
  chunk.stop = false;
  while (chunk.bytesLeft > 0) {
    if (!processIncomingFragment(chunk)) {
      drainRest();
      reportProtocolError(5, chunk);
      return false;
    }
    if (chunk.stop) {
      drainRest();
      return false;
    }
  }
  return true;
}

void PumpRegularCommon::unfile(Message *m) {
  if (conversationKeyOf(m->id) == kFreeKey)
    ownFreeQueues.remove(m);
  else
    ownConversations.unqueue(m);
}

pmbool PumpRegularCommon::processIncomingFragment(IncomingChunk &chunk) {
  ChunkReader header(&chunk);
  if (!readFragmentHeader(header)) return false;
  ScopedCriticalSection held(&sessionLock);
  held.lock();
  const MessageFullID id = header.messageId;
  const uint32_t key = conversationKeyOf(id);
  Message *m = key == kFreeKey ? ownFreeQueues.findById(id) : ownConversations.findQueuedMessage(id);
  // System fragments carry no ID: each one is a message of its own.
  if (id == 0) m = nullptr;
  if (!m) {
    // A message that will never be delivered (cancelled, or no object to
    // read it into) counts as delivered for the barriers that name it.
    if (isFreeUserMessage(id, header.messageCode) && cancelledIds->shouldDrop(id)) {
      deliveredIds->record(id);
      return skipFragment(header);
    }
    // The end of session was delivered after every message it names: one
    // that begins now would never be taken, so its chunk is refused rather
    // than acknowledged.
    if (id != 0 && endOfSessionDelivered_) {
      held.unlock();
      header.failureKind = 5;
      return PN_CHUNK_ERROR(chunk, nullptr, "Message %llx received after the end of session",
                            static_cast<unsigned long long>(id));
    }
    m = createIncomingMessage(header.messageCode);
    if (!m) {
      if (isFreeUserMessage(id, header.messageCode)) deliveredIds->record(id);
      held.unlock();
      if (!skipFragment(header)) return false;
      if (callbacks.SessionEvent) {
        PumpCallbacks::EventInfo event;
        event.kind = 1;
        event.code = header.messageCode;
        callbacks.SessionEvent(this, event, userData);
      }
      return true;
    }
    if (header.fragmentTotalCount > 1 &&
        reassembly.messages.load(std::memory_order_relaxed) >= limits.maxMessagesInReassembly) {
      m->release();
      held.unlock();
      header.failureKind = 5;
      return PN_CHUNK_ERROR(chunk, nullptr, "Too many messages in reassembly (limit %d)",
                            static_cast<int>(limits.maxMessagesInReassembly));
    }
    m->impl()->beginIncoming(isClientSide(), header);
    if (header.fragmentTotalCount > 1) m->impl()->enterReassembly(reassembly);
    if (key == kFreeKey) {
      ownFreeQueues.appendWithAging(m, false);
    } else {
      ConversationState *s = ownConversations.find(key);
      if (!s && (s = ownConversations.findOrInsert(key))) s->lastSent = 0, s->lastDelivered = 0;
      if (!s) {
        m->release();
        return PN_SET_ERROR(chunk.err, kErrInternal, "Conversation table is full");
      }
      ownConversations.queueInOrder(*s, m);
    }
  } else if (!(m->receiveState.load() & 1u)) {
    return skipFragment(header);
  } else if (header.fragmentTotalCount != m->impl()->fragmentTotal) {
    header.failureKind = 5;
    PN_CHUNK_ERROR(chunk, nullptr, "Fragment total changed from %u to %u", m->impl()->fragmentTotal,
                   header.fragmentTotalCount);
    unfile(m);
    cancelledIds->insert(id);
    m->release();
    held.unlock();
    reportProtocolError(5, chunk);
    held.lock();
    finalize(held);
    return false;
  } else if (m->impl()->receivedFragments.contains(header.fragmentNumber)) {
    // A fragment that already arrived is consumed and not counted again.
    return skipFragment(header);
  }

  int disposition = 0;
  AttachmentReadContext context;
  context.session = this;
  context.limits = &limits;
  context.blockRecords = &blockRecords;
  // A block written into a file is told to SessionEvent (kind 4, the block
  // in the code word) once this fragment is done with and the lock is free.
  struct BlockEvent {
    PumpRegularCommon &session;
    ScopedCriticalSection &lock;
    AttachmentReadContext &written;
    ~BlockEvent() {
      if (!written.writtenFile || !session.callbacks.SessionEvent) return;
      lock.unlock();
      PumpCallbacks::EventInfo event;
      event.kind = 4;
      event.code = static_cast<MessageCode>(written.writtenBlock);
      event.assetFile = written.writtenFile.get();
      session.callbacks.SessionEvent(&session, event, session.userData);
    }
  } blockEvent{*this, held, context};
  pmbool stored = header.fragmentNumber == 0 ? readBodyFragment(header, *m, &disposition)
                                             : readAttachmentFragment(header, *m, context, &disposition);
  if (stored && disposition == kDispositionDuplicate) return true;
  if (stored && !disposition) {
    m->impl()->receivedFragments.insert(header.fragmentNumber);
    if (m->impl()->fragmentsExpected == 1 && !checkAttachmentsComplete(header, *m))
      stored = false, disposition = kDispositionFailed;
  }
  if (!stored || disposition) {
    unfile(m);
    cancelledIds->insert(id);
    if (isFreeUserMessage(id, header.messageCode)) deliveredIds->record(id);
    m->release();
    if (!stored || (disposition & kDispositionFailSession)) {
      held.unlock();
      reportProtocolError(header.failureKind == -1 ? 5 : header.failureKind, chunk);
      held.lock();
      finalize(held);
      return false;
    }
    return true;
  }

  if (header.messageCode < 64 && header.fragmentNumber == 0 && header.fragmentTotalCount == 1) {
    SystemMessageContext context;
    context.err = &chunk.err;
    context.message = m;
    if (!handleSystemMessage(&context) && chunk.err.code != kErrNotImplemented) {
      unfile(m);
      m->release();
      return false;
    }
    if (chunk.err.code == kErrNotImplemented) {
      chunk.err.clear();
    } else {
      unfile(m);
      m->release();
      if (context.group) context.group->cancelById(context.value);
      if (context.stop) {
        chunk.stop = true;
        // The peer took the end of session after everything it names: the
        // one sign that the session ended whole (a downstream may also end
        // cleanly without it).
        if (callbacks.SessionEvent) {
          held.unlock();
          PumpCallbacks::EventInfo event;
          event.kind = PumpCallbacks::EventInfo::kEndOfSessionAcknowledged;
          callbacks.SessionEvent(this, event, userData);
        }
      }
      return true;
    }
  }

  m->impl()->receivingSession = this;
  if (--m->impl()->fragmentsExpected > 0) return true;
  m->impl()->leaveReassembly();
  if (key != kFreeKey) {
    onConversationMessageArrived(m);
    return true;
  }
  if (m->flags & Message::MF_Barrier)
    collectOlder(ownFreeQueues, m->impl()->notBefore, sequenceOf(m->id), nullptr);
  onFreeMessageArrived(held, m);
  return true;
}

void PumpRegularCommon::cancelFreestandingImpl(MessageFullID id) {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  if (stateFlags & SF_Finalizing) return;
  if (OutgoingFragment0 *notice = cancelQueuedFreestanding(outgoingQueue(), id)) queueOutgoingFragment(notice);
}

void PumpRegularCommon::cancelMessagesByTypeImpl(MessageCode code) {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  if (stateFlags & SF_Finalizing) return;
  for (OutgoingFragment0 *notice : cancelQueuedByCode(outgoingQueue(), code)) queueOutgoingFragment(notice);
}

void PumpRegularCommon::onEndOfSessionReceived(ScopedCriticalSection &held) {
  stateFlags |= SF_EndOfSession;
  endOfSessionDelivered_ = true;
  if (!endOfSessionAcknowledgeQueued_ && !holdEndOfSessionAck) {
    endOfSessionAcknowledgeQueued_ = true;
    queueOutgoingFragment(makeEndOfSessionAcknowledged());
  }
  held.unlock();
}

pmbool PumpRegularCommon::acknowledgeEndOfSessionImpl(Err &err) {
  if (stateFlags & SF_Finalizing)
    return PN_SET_ERROR(err, kErrShutdown, "The session is ending: its end of session cannot be acknowledged");
  if (!endOfSessionDelivered_) return PN_SET_ERROR(err, kErrNotAllowed, "No end of session was received to acknowledge");
  if (endOfSessionAcknowledgeQueued_)
    return PN_SET_ERROR(err, kErrNotAllowed, "The end of session was already acknowledged");
  endOfSessionAcknowledgeQueued_ = true;
  queueOutgoingFragment(makeEndOfSessionAcknowledged());
  return true;
}

pmbool PumpRegularCommon::handleSystemMessage(void *opaque) {
  auto &context = *static_cast<SystemMessageContext *>(opaque);
  Buffer &body = context.message->impl()->body;
  switch (context.message->code) {
  case PumpKeepAlive:
    return true;
  case PNetMsg_CancelFreestandingInTransit: {
    const MessageFullID id = applyCancelNotice(*context.err, body, isClientSide(), *cancelledIds, ownFreeQueues);
    if (!id) return false;
    deliveredIds->record(id); // never delivered now: barriers naming it need not wait

    if (group) {
      context.group = group;
      context.value = id;
    }
    return true;
  }
  case PNetMsg_EndOfSessionAcknowledged:
    if (!checkEndOfSessionAcknowledged(*context.err, body)) return false;
    context.stop = true;
    return true;
  default:
    return context.err->setError(kErrNotImplemented, kPnSourceFile, __LINE__, kNoText);
  }
}

} // namespace Pellam::Networking
