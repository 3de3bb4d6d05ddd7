// Incoming fragments: the body fragment with its barrier block, memory
// attachment fragments placed by offset, and skipping unwanted fragments.
// Every announced size is checked against the bytes in the chunk and the
// receiver's limits before anything is allocated.
#include <cstring>

#include "pellam_networking_private/PumpFragments.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "znutils/core/ByteOrder.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/pump/fragments_in";

using ZnUtils::loadU16;
using ZnUtils::loadU32;
using ZnUtils::loadU64;

namespace {

constexpr uint8_t kPrefixFileFlag = 0x80;
constexpr size_t kPrefixSize = 24;
constexpr size_t kDescriptorSize = 36;
const char kEndOfChunk[] = "Unexpected end of chunk (not enough bytes)";

struct Prefix {
  uint32_t attachmentId, index, count;
  uint64_t totalSize;
  bool isFile;
};

Prefix decodePrefix(const uint8_t *p) {
  return {loadU32(p), loadU32(p + 4), loadU32(p + 8), loadU64(p + 12), (p[20] & kPrefixFileFlag) != 0};
}

// Consumes a barrier block; the numbers go to notBefore when it is given.
pmbool takeBarrierBlock(ConsumeDataBytes &in, uint8_t *type, std::vector<uint32_t> *notBefore) {
  const char *noText = nullptr;
  const uint8_t *p = in.take(5);
  if (!p) return PN_CHUNK_ERROR(in.chunk, &in, kEndOfChunk);
  *type = p[0];
  const uint32_t count = loadU32(p + 1);
  if (count > kMaxSequence) return PN_CHUNK_ERROR(in.chunk, &in, noText);
  if (!in.has(4ull * count)) return PN_CHUNK_ERROR(in.chunk, &in, kEndOfChunk);
  p = in.take(4ull * count);
  if (notBefore)
    for (uint32_t i = 0; i < count; ++i) notBefore->push_back(loadU32(p + 4 * i));
  return true;
}

// Places one memory fragment in the attachment's pre-sized block. The
// block is allocated on the attachment's first data, only after its
// announced size passed the limit.
pmbool storeMemoryPayload(ChunkReader &header, ConsumeDataBytes &in, AttachmentEntry &entry,
                          const Prefix &prefix, const uint8_t *payload, uint32_t length) {
  if (length == 0) {
    if (prefix.index == 0 && prefix.count == 1) return true;
    return PN_CHUNK_ERROR(*header.chunk, &in,
                          "Attachment payload of size 0 only acceptable for frag 0 of 1");
  }
  const bool last = prefix.index + 1 == prefix.count;
  const uint64_t offset =
      last ? prefix.totalSize - length : static_cast<uint64_t>(prefix.index) * length;
  if (length > prefix.totalSize || offset + length > prefix.totalSize)
    return PN_CHUNK_ERROR(*header.chunk, &in, "Attachment %u: fragment outside its total size",
                          prefix.attachmentId);
  if (entry.data.getLength() != prefix.totalSize) {
    if (!entry.data.isEmpty())
      return PN_CHUNK_ERROR(*header.chunk, &in, "Attachment %u: total size changed",
                            prefix.attachmentId);
    if (!entry.data.expandToContiguousBlock(prefix.totalSize))
      return PN_CHUNK_ERROR(*header.chunk, &in, "Attachment %u: no memory for %llu bytes",
                            prefix.attachmentId, static_cast<unsigned long long>(prefix.totalSize));
  }
  auto *block = static_cast<uint8_t *>(entry.data.pullup(SIZE_MAX));
  std::memcpy(block + offset, payload, length);
  return true;
}

} // namespace

pmbool readBodyFragment(ChunkReader &header, Message &message, int *disposition) {
  *disposition = kDispositionKeep;
  MessageImpl &impl = *message.impl();
  message.flags &= ~Message::MF_Deserialized;
  if (header.headerWord & H0_EndsConversation) message.flags |= Message::MF_EndsTheConversation;
  ConsumeDataBytes in(*header.chunk);
  if (header.headerWord & H0_HasBarrier) {
    uint8_t type = 0;
    if (!takeBarrierBlock(in, &type, &impl.notBefore)) return *disposition = kDispositionFailed, false;
    if (type > 2) {
      *disposition = kDispositionFailed;
      return PN_CHUNK_ERROR(*header.chunk, &in, "Received invalid barrierType=%u", type);
    }
    if (type >= 1) message.flags |= Message::MF_Barrier;
    if (type == 2) message.flags |= Message::MF_EndOfSession;
  }
  const uint32_t length = static_cast<uint32_t>(header.bodyLength);
  const uint8_t *payload = in.take(length);
  if (length && !payload) {
    *disposition = kDispositionFailed;
    return PN_CHUNK_ERROR(*header.chunk, &in, kEndOfChunk);
  }
  impl.body.append(payload, length);
  return true;
}

pmbool readAttachmentFragment(ChunkReader &header, Message &message, const ReceiveLimits &limits,
                              int *disposition) {
  *disposition = kDispositionFailed;
  MessageImpl &impl = *message.impl();
  IncomingChunk &chunk = *header.chunk;
  ConsumeDataBytes in(chunk);
  const char *noText = nullptr;
  if (impl.fragmentsExpected <= 0)
    return PN_CHUNK_ERROR(chunk, &in, "Too many attachment fragments received");
  const uint8_t *p = in.take(kPrefixSize);
  if (!p) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
  const Prefix prefix = decodePrefix(p);
  if (prefix.attachmentId == 0 || prefix.count == 0 || prefix.index >= prefix.count)
    return PN_CHUNK_ERROR(chunk, &in, noText);

  header.failureKind = 5;
  const AttachmentID attachmentId = static_cast<AttachmentID>(prefix.attachmentId);
  AttachmentEntry *entry = impl.findAttachment(attachmentId);
  if (entry && entry->isFile() != prefix.isFile)
    return PN_CHUNK_ERROR(chunk, &in, "Attachment %u: previosly knew isFile=%d, this fragment says %d",
                          prefix.attachmentId, entry->isFile() ? 1 : 0, prefix.isFile ? 1 : 0);
  if (prefix.isFile) {
    // File attachments need the session's OnIncomingFileAttachment
    // callback, which this receiver does not offer.
    header.failureKind = 9;
    return chunk.err.setError(kErrNotInitialized, kPnSourceFile, __LINE__,
                              "File-based attachment received but incomingFileAttachmentCb "
                              "callback not implemented");
  }
  if (!entry) {
    uint64_t held = 0;
    for (const auto &e : impl.attachments) held += e->announcedSize;
    if (prefix.totalSize > limits.maxMemoryAttachmentBytes ||
        held + prefix.totalSize > limits.maxMemoryAttachmentBytes)
      return PN_CHUNK_ERROR(chunk, &in, "Attachment %u: %llu bytes exceed the limit of %llu",
                            prefix.attachmentId, static_cast<unsigned long long>(prefix.totalSize),
                            static_cast<unsigned long long>(limits.maxMemoryAttachmentBytes));
    auto created = std::make_unique<AttachmentEntry>();
    created->id = attachmentId;
    created->announcedSize = prefix.totalSize;
    entry = created.get();
    impl.attachments.push_back(std::move(created));
  } else if (entry->announcedSize != prefix.totalSize) {
    return PN_CHUNK_ERROR(chunk, &in, "Attachment %u: total size changed", prefix.attachmentId);
  }

  const uint32_t length = static_cast<uint32_t>(header.bodyLength);
  const uint8_t *payload = in.take(length);
  if (length && !payload) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
  if (!storeMemoryPayload(header, in, *entry, prefix, payload, length)) return false;
  *disposition = kDispositionKeep;
  return true;
}

pmbool skipFragment(ChunkReader &header) {
  IncomingChunk &chunk = *header.chunk;
  ConsumeDataBytes in(chunk);
  const char *noText = nullptr;
  if (header.fragmentNumber != 0) {
    const uint8_t *p = in.take(kPrefixSize);
    if (!p) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
    if (p[20] & kPrefixFileFlag) {
      const uint8_t *d = in.take(kDescriptorSize);
      if (!d) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
      const uint32_t pathLength = d[33];
      const uint32_t hintLength = loadU16(d + 34);
      if (pathLength == 0) return PN_CHUNK_ERROR(chunk, &in, noText);
      if (!in.take(pathLength + hintLength)) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
    }
  }
  if (header.headerWord & H0_HasBarrier) {
    uint8_t type = 0;
    if (!takeBarrierBlock(in, &type, nullptr)) return false;
  }
  const uint32_t length = static_cast<uint32_t>(header.bodyLength);
  if (length && !in.take(length)) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
  return true;
}

} // namespace Pellam::Networking
