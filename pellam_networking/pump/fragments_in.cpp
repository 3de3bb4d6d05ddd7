// Incoming fragments: the body fragment with its barrier block, memory
// attachment fragments placed by offset, file attachment blocks written
// into the asset file the session names, and skipping unwanted fragments.
// Every announced size is checked against the bytes in the chunk and the
// receiver's limits before anything is allocated.
#include <algorithm>
#include <cstring>

#include "pellam_networking_private/AssetFileImpl.h"
#include "pellam_networking_private/PumpFragments.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpSessionImpl.h"
#include "znutils/core/ByteOrder.h"

namespace Pellam::Networking {

// Turns the fragments of an incoming chunk into message content. A body fragment sets the message
// flags and appends to the body; an attachment fragment is decoded, compared with what earlier
// fragments of the same attachment announced, and then stored in memory or written as a file
// block. The first fragment of an attachment creates its entry, and later ones must agree with it.
// The disposition tells the caller whether a fragment was kept, was a duplicate or failed, and
// once all fragments are in, checkAttachmentsComplete confirms that no piece is lacking. Unwanted
// fragments are stepped over without being stored.
static const char kPnSourceFile[] = "pellam_networking/pump/fragments_in";

using ZnUtils::loadU16;
using ZnUtils::loadU32;
using ZnUtils::loadU64;

namespace {

constexpr uint8_t kPrefixFileFlag = 0x80;
constexpr size_t kPrefixSize = 24;
constexpr size_t kDescriptorSize = kFileDescriptorSize;
const char kEndOfChunk[] = "Unexpected end of chunk (not enough bytes)";

struct Prefix {
  uint32_t attachmentId, index, count;
  uint64_t totalSize;
  bool isFile;
};

// The id, index and count take four bytes each, the total size eight bytes from offset 12, and the
// file flag is the top bit of byte 20. The last three bytes of the prefix are not looked at.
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
  // The count comes from the peer, so it is bounded and then compared with the bytes present
  // before the numbers are read. The 4ull makes the product 64 bits wide, so it cannot wrap.
  if (count > kMaxSequence) return PN_CHUNK_ERROR(in.chunk, &in, noText);
  if (!in.has(4ull * count)) return PN_CHUNK_ERROR(in.chunk, &in, kEndOfChunk);
  p = in.take(4ull * count);
  if (notBefore)
    for (uint32_t i = 0; i < count; ++i) notBefore->push_back(loadU32(p + 4 * i));
  return true;
}

// Stores one memory fragment. The pieces must cover the attachment's
// total exactly once; memory is taken as their bytes arrive.
pmbool storeMemoryPayload(ChunkReader &header, ConsumeDataBytes &in, AttachmentEntry &entry,
                          const Prefix &prefix, const uint8_t *payload, uint32_t length) {
  // An empty piece adds no bytes, so it is accepted only as the whole of an empty attachment.
  // Anywhere else it would mark an index as arrived without bringing any of the total.
  if (length == 0 && !(prefix.index == 0 && prefix.count == 1))
    return PN_CHUNK_ERROR(*header.chunk, &in,
                          "Attachment payload of size 0 only acceptable for frag 0 of 1");
  // Must come before place, which is handed the same numbers: this is where a piece that does not
  // fit the announced total is turned away.
  if (!entry.memoryPieces.fits(prefix.index, prefix.count, prefix.totalSize, length))
    return PN_CHUNK_ERROR(*header.chunk, &in, "Attachment %u: fragment outside its total size", prefix.attachmentId);
  if (length) entry.memoryPieces.place(entry.data, prefix.index, prefix.count, prefix.totalSize, payload, length);
  return true;
}

} // namespace

// The barrier block, when present, lies before the body bytes and has to be consumed first. The
// disposition starts as keep, so each failing return has to set it to failed itself.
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
    // Type 2 sets both flags, because an end of session is also a barrier; type 0 sets neither,
    // though its sequence numbers are still collected in notBefore.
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

namespace {

// Length of block b of a file laid out in blocks of blockSize with a last
// block of lastBlockSize.
uint32_t fileBlockLength(const AssetFile &file, uint32_t b) {
  // Only the final block of the file may be shorter. A file of 10 bytes in blocks of 4 has three
  // blocks, and block 2 is 2 bytes long.
  return b + 1 == file.blockCount ? file.getLastBlockSize() : file.getBlockSize();
}

// A new received file attachment: the session's OnIncomingFileAttachment
// names the asset file its blocks go to. The file must match the
// descriptor (block size, size, range) before any block is written.
pmbool prepareIncomingFile(ChunkReader &header, ConsumeDataBytes &in, Message &message, AttachmentReadContext &context,
                           AttachmentEntry &entry, const Prefix &prefix) {
  IncomingChunk &chunk = *header.chunk;
  const uint8_t *d = entry.receivedDescriptor.data();
  PumpSessionImpl *session = context.session ? implOf(context.session) : nullptr;
  // Without a session and its callback there is nobody to name a file for the blocks, so the
  // fragment is refused, with a failure kind of its own.
  if (!session || !session->callbacks.OnIncomingFileAttachment) {
    header.failureKind = 9;
    return chunk.err.setError(kErrNotInitialized, kPnSourceFile, __LINE__,
                              "File-based attachment received but incomingFileAttachmentCb callback not implemented");
  }
  // There is one fragment per block, except that an empty file has no blocks and still travels as
  // one fragment; hence the minimum of 1.
  if (prefix.count != std::max<uint32_t>(entry.numBlocks, 1) || (entry.numBlocks == 0 && prefix.totalSize != 0))
    return PN_CHUNK_ERROR(chunk, &in, "File attachment %u: %u fragments for %u blocks", prefix.attachmentId,
                          prefix.count, entry.numBlocks);
  // The path goes to the application as a C string, which would end at a NUL byte and so name a
  // different file from the one received.
  if (entry.receivedPath.find('\0') != std::string::npos)
    return chunk.err.setError(kErrBadResponse, kPnSourceFile, __LINE__,
                              "Failed to prepare for receiving attachment %s (the name holds a NUL byte)",
                              entry.receivedPath.c_str());
  // The descriptor must lay out in its own block size before the
  // application is asked for a file (which may replace one of that name).
  {
    const uint32_t blockSize = loadU32(d + 28);
    const uint64_t size = loadU64(d);
    // Rounds up without adding to size first, which could overflow: 10 bytes in blocks of 4 give 2
    // + 1 = 3 blocks. The block range is then summed in 64 bits, so a large startBlock cannot wrap
    // past the test.
    const uint64_t blocks = blockSize ? (size / blockSize + (size % blockSize ? 1 : 0)) : 0;
    if (blockSize == 0 || static_cast<uint64_t>(entry.startBlock) + entry.numBlocks > blocks)
      return PN_CHUNK_ERROR(chunk, &in, "File attachment %u: blocks %u+%u outside a file of %llu bytes",
                            prefix.attachmentId, entry.startBlock, entry.numBlocks,
                            static_cast<unsigned long long>(size));
  }
  PumpCallbacks::IncomingFileAttachmentInfo info;
  info.path = entry.receivedPath.c_str();
  info.userTag = entry.userTag;
  info.hint = &entry.receivedHint;
  info.flags = entry.fileFlags & 1;
  info.code = message.code;
  info.blockSize = loadU32(d + 28);
  info.fileSize = loadU64(d);
  info.fileTime = loadU64(d + 8);
  info.attachmentId = prefix.attachmentId;
  // The callback answers through info, by setting file and, if the content is already there,
  // alreadyComplete. The path and hint it sees point into entry and are not copies.
  session->callbacks.OnIncomingFileAttachment(context.session, &info, session->userData);
  if (!info.file)
    return chunk.err.setError(kErrBadResponse, kPnSourceFile, __LINE__, "Failed to prepare for receiving attachment %s",
                              entry.receivedPath.c_str());
  entry.file = std::move(info.file);
  entry.alreadyComplete = info.alreadyComplete != 0;
  AssetFile &file = *entry.file;
  // The file comes from the application, so it is compared with the descriptor again. Later writes
  // compute block numbers and lengths from this file and rely on the range having been settled
  // here.
  const bool fits = file.getBlockSize() == info.blockSize && file.stat.size == info.fileSize &&
                    static_cast<uint64_t>(entry.startBlock) + entry.numBlocks <= file.blockCount;
  if (!fits) {
    // Only a file that was to be received is abandoned; one that was already complete is left as
    // it is.
    if (!entry.alreadyComplete) impl(file).abandonReceive();
    return chunk.err.setError(kErrBadResponse, kPnSourceFile, __LINE__,
                              "Failed to prepare for receiving attachment %s (the file does not match its descriptor)",
                              entry.receivedPath.c_str());
  }
  if (!entry.alreadyComplete) {
    if (!(file.currentState() & AF_Receiving))
      return chunk.err.setError(kErrBadResponse, kPnSourceFile, __LINE__,
                                "Failed to prepare for receiving attachment %s (the file is not receiving)",
                                entry.receivedPath.c_str());
    file.startDeliveryTracking();
  }
  return true;
}

// One block of a received file attachment.
pmbool storeFileBlock(ChunkReader &header, ConsumeDataBytes &in, AttachmentEntry &entry, AttachmentReadContext &context,
                      const Prefix &prefix, const uint8_t *payload, uint32_t length) {
  IncomingChunk &chunk = *header.chunk;
  // Nothing is written for a file that is already there, but success is still returned, so the
  // caller marks the piece as arrived and the message can complete.
  if (entry.alreadyComplete) return true;
  AssetFile &file = *entry.file;
  if (entry.numBlocks == 0) {
    // An empty file: its one fragment carries no data and completes it.
    if (length != 0) return PN_CHUNK_ERROR(chunk, &in, "File attachment %u: data for an empty file", prefix.attachmentId);
    // There is no block whose writing could finish an empty file, so it is completed explicitly. A
    // file that does have blocks counts as being in the wrong state.
    const int32_t result = file.blockCount == 0 ? impl(file).completeEmptyReceive() : kBlockWrongState;
    if (result < 1) {
      header.failureKind = 8;
      return chunk.err.setError(kErrFileIO, kPnSourceFile, __LINE__, "Failed to complete the empty file %s (%d)",
                                entry.receivedPath.c_str(), static_cast<int>(result));
    }
    return true;
  }
  // The index counts within the range sent, not within the file: with startBlock 100, index 3 is
  // block 103. The index is below the count, which equals numBlocks, and the range was checked
  // against the file when the entry was made.
  const uint32_t block = entry.startBlock + prefix.index;
  if (length != fileBlockLength(file, block))
    return PN_CHUNK_ERROR(chunk, &in, "File attachment %u: block %u of %u bytes, expected %u", prefix.attachmentId,
                          block, length, fileBlockLength(file, block));
  // Refused before the records take a page for it: a peer sending one
  // small block in every page of a huge file would make them hold 4 KiB
  // per block it sent. The session's account lies within its peer's,
  // which bounds all the sessions of that address together.
  if (context.blockRecords && context.limits) {
    const std::shared_ptr<BlockRecordAccount> &account = *context.blockRecords;
    switch (impl(file).chargeRecordPages(block, account, context.limits->maxBlockRecordBytes)) {
    case BlockRecordAccount::kCharged: break;
    case BlockRecordAccount::kOverOwnLimit:
      return PN_CHUNK_ERROR(chunk, &in,
                            "File attachment %u: block records of files being received exceed the session's limit of %llu bytes",
                            prefix.attachmentId, static_cast<unsigned long long>(context.limits->maxBlockRecordBytes));
    case BlockRecordAccount::kOverEnclosingLimit:
      return PN_CHUNK_ERROR(chunk, &in,
                            "File attachment %u: block records of files being received exceed the limit of %llu bytes "
                            "for peer %s",
                            prefix.attachmentId, static_cast<unsigned long long>(account->within->limit),
                            account->within->holder.c_str());
    }
  }
  const int32_t result = file.writeBlock(block, payload);
  if (result < 1) {
    header.failureKind = 8;
    // The system's reason (a full disk: ENOSPC) when the write to disk failed.
    const int why = result == kBlockIoFailed ? impl(file).lastWriteErrno.load() : 0;
    if (why != 0)
      return chunk.err.setError(kErrFileIO, kPnSourceFile, __LINE__, "Failed to write block %u of %s (%d, error %d: %s)",
                                block, entry.receivedPath.c_str(), static_cast<int>(result), why, std::strerror(why));
    return chunk.err.setError(kErrFileIO, kPnSourceFile, __LINE__, "Failed to write block %u of %s (%d)", block,
                              entry.receivedPath.c_str(), static_cast<int>(result));
  }
  // Reports to the caller which block was just written. Both fields are left alone when the file
  // was already complete or is empty.
  context.writtenFile = entry.file;
  context.writtenBlock = block;
  return true;
}

// The descriptor of a file attachment fragment, with its path and hint;
// the fields of a first fragment go into entry.
pmbool takeFileDescriptor(ChunkReader &header, ConsumeDataBytes &in, std::vector<uint8_t> &bytes) {
  IncomingChunk &chunk = *header.chunk;
  const char *noText = nullptr;
  // Fixed part of the descriptor by offset: file size 0, file time 8, first block 16, number of
  // blocks 20, user tag 24, block size 28, flags 32, path length 33 (one byte), hint length 34
  // (two bytes). The path and then the hint follow it.
  const uint8_t *d = in.take(kDescriptorSize);
  if (!d) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
  const uint32_t numBlocks = loadU32(d + 20);
  const uint32_t pathLength = d[33];
  const uint32_t hintLength = loadU16(d + 34);
  // No blocks only for an empty file, which travels as one fragment without data.
  const bool emptyFile = loadU64(d) == 0 && loadU32(d + 16) == 0;
  if ((numBlocks == 0 && !emptyFile) || pathLength == 0) return PN_CHUNK_ERROR(chunk, &in, noText);
  // The fixed part, path and hint are kept as one run of bytes, so comparing two such vectors
  // shows a difference in any field.
  bytes.assign(d, d + kDescriptorSize);
  const uint8_t *rest = in.take(pathLength + hintLength);
  if (!rest) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
  bytes.insert(bytes.end(), rest, rest + pathLength + hintLength);
  return true;
}

void fillReceivedFileFields(AttachmentEntry &entry) {
  const uint8_t *d = entry.receivedDescriptor.data();
  const uint32_t pathLength = d[33];
  entry.startBlock = loadU32(d + 16);
  entry.numBlocks = loadU32(d + 20);
  entry.userTag = loadU32(d + 24);
  entry.fileFlags = d[32] & 1u;
  entry.receivedPath.assign(reinterpret_cast<const char *>(d + kDescriptorSize), pathLength);
  // The stored bytes hold nothing but the fixed part, path and hint, so what remains after the
  // first two is the hint.
  const size_t hintLength = entry.receivedDescriptor.size() - kDescriptorSize - pathLength;
  if (hintLength) entry.receivedHint.append(d + kDescriptorSize + pathLength, hintLength);
}

} // namespace

// For callers that have only limits to give. The context is local, so the block written to a file
// is not reported back through this form.
pmbool readAttachmentFragment(ChunkReader &header, Message &message, const ReceiveLimits &limits,
                              int *disposition) {
  AttachmentReadContext context;
  context.limits = &limits;
  return readAttachmentFragment(header, message, context, disposition);
}

// Reads the prefix and, for a file, the descriptor; finds or creates the entry; then takes the
// payload and stores it. The disposition is failed from the start and changes only on the two
// successful ways out, so an early return needs no care.
pmbool readAttachmentFragment(ChunkReader &header, Message &message, AttachmentReadContext &context,
                              int *disposition) {
  *disposition = kDispositionFailed;
  static const ReceiveLimits kDefaultLimits;
  const ReceiveLimits &limits = context.limits ? *context.limits : kDefaultLimits;
  MessageImpl &impl = *message.impl();
  IncomingChunk &chunk = *header.chunk;
  ConsumeDataBytes in(chunk);
  const char *noText = nullptr;
  // No further attachment fragment is accepted once the message expects none, before a byte of it
  // is read.
  if (impl.fragmentsExpected <= 0)
    return PN_CHUNK_ERROR(chunk, &in, "Too many attachment fragments received");
  const uint8_t *p = in.take(kPrefixSize);
  if (!p) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
  const Prefix prefix = decodePrefix(p);
  if (prefix.attachmentId == 0 || prefix.count == 0 || prefix.index >= prefix.count)
    return PN_CHUNK_ERROR(chunk, &in, noText);
  std::vector<uint8_t> descriptor;
  if (prefix.isFile && !takeFileDescriptor(header, in, descriptor)) return false;

  // Failures from here on carry kind 5, unless a helper replaces it with 8 for a failed file write
  // or 9 for a lacking callback.
  header.failureKind = 5;
  const AttachmentID attachmentId = static_cast<AttachmentID>(prefix.attachmentId);
  AttachmentEntry *entry = impl.findAttachment(attachmentId);
  if (entry && entry->isFile() != prefix.isFile)
    return PN_CHUNK_ERROR(chunk, &in, "Attachment %u: previosly knew isFile=%d, this fragment says %d",
                          prefix.attachmentId, entry->isFile() ? 1 : 0, prefix.isFile ? 1 : 0);
  // Each fragment of a file repeats the descriptor, and it must match the first one byte for byte,
  // as the file was opened from that one.
  if (entry && prefix.isFile && entry->receivedDescriptor != descriptor)
    return PN_CHUNK_ERROR(chunk, &in,
                          "File attachment %u: mismatch between previously known descriptor and the one from this fragment",
                          prefix.attachmentId);
  if (entry && (entry->announcedSize != prefix.totalSize || entry->pieceCount != prefix.count))
    return PN_CHUNK_ERROR(chunk, &in, "Attachment %u: total size changed", prefix.attachmentId);
  if (!entry) {
    auto created = std::make_unique<AttachmentEntry>();
    created->id = attachmentId;
    created->announcedSize = prefix.totalSize;
    created->pieceCount = prefix.count;
    if (prefix.isFile) {
      created->kind = 1;
      created->receivedDescriptor = std::move(descriptor);
      fillReceivedFileFields(*created);
      // The new entry is not yet in the message here, so a refused file leaves no entry behind.
      if (!prepareIncomingFile(header, in, message, context, *created, prefix)) return false;
    } else {
      // Counts announced sizes, not bytes that have arrived, so several attachments cannot each
      // pass the limit while still nearly empty. With a limit of 100 and 60 announced, another 50
      // is refused. The new size is tested alone first, so that a huge one is refused before it
      // can wrap the sum.
      uint64_t held = 0;
      for (const auto &e : impl.attachments)
        if (!e->isFile()) held += e->announcedSize;
      if (prefix.totalSize > limits.maxMemoryAttachmentBytes ||
          held + prefix.totalSize > limits.maxMemoryAttachmentBytes)
        return PN_CHUNK_ERROR(chunk, &in, "Attachment %u: %llu bytes exceed the limit of %llu", prefix.attachmentId,
                              static_cast<unsigned long long>(prefix.totalSize),
                              static_cast<unsigned long long>(limits.maxMemoryAttachmentBytes));
      if (impl.budget &&
          impl.budget->bytes.load(std::memory_order_relaxed) + prefix.totalSize > limits.maxReassemblyBytes)
        return PN_CHUNK_ERROR(chunk, &in, "Attachment %u: attachments in reassembly exceed the session's limit of %llu bytes",
                              prefix.attachmentId, static_cast<unsigned long long>(limits.maxReassemblyBytes));
      if (!impl.reservePeerReassembly(prefix.totalSize))
        return PN_CHUNK_ERROR(chunk, &in, "Attachment %u: attachments in reassembly exceed the limit of %llu bytes for peer %s",
                              prefix.attachmentId, static_cast<unsigned long long>(impl.peerBudget->limit),
                              impl.peerBudget->holder.c_str());
      // Comes after all the limit tests, so an attachment refused by one of them is never charged
      // here.
      impl.chargeReassembly(prefix.totalSize);
    }
    // The raw pointer stays valid after the move, because the vector holds owning pointers and the
    // entry itself does not change place.
    entry = created.get();
    impl.attachments.push_back(std::move(created));
  }

  const uint32_t length = static_cast<uint32_t>(header.bodyLength);
  // Taken before the duplicate test, so the bytes of a repeated piece are consumed as well.
  const uint8_t *payload = in.take(length);
  if (length && !payload) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
  if (entry->pieces.contains(prefix.index)) {
    // A piece that already arrived (under another fragment number) is not
    // stored again and does not count towards the message.
    *disposition = kDispositionDuplicate;
    return true;
  }
  const pmbool stored = entry->isFile() ? storeFileBlock(header, in, *entry, context, prefix, payload, length)
                                        : storeMemoryPayload(header, in, *entry, prefix, payload, length);
  if (!stored) return false;
  // Marked only after storing succeeded, so an index in pieces stands for data that was accepted.
  entry->pieces.insert(prefix.index);
  *disposition = kDispositionKeep;
  return true;
}

// Memory attachments must have both the announced length and all their pieces; files are judged by
// their pieces alone. If pieces 0 and 2 of 3 are there, the error reads "2 of 3 fragments".
pmbool checkAttachmentsComplete(ChunkReader &header, Message &message) {
  for (const auto &entry : message.impl()->attachments) {
    const bool whole = entry->isFile() || entry->data.getLength() == entry->announcedSize;
    if (whole && entry->pieces.holdsAllBelow(entry->pieceCount)) continue;
    header.failureKind = 5;
    return PN_CHUNK_ERROR(*header.chunk, nullptr, "Attachment %u: message complete with %llu of %u fragments",
                          static_cast<unsigned>(entry->id), static_cast<unsigned long long>(entry->pieces.count()),
                          entry->pieceCount);
  }
  return true;
}

// Follows the same layout as the reading functions, without a message to store into, and still
// fails when the chunk ends early.
pmbool skipFragment(ChunkReader &header) {
  IncomingChunk &chunk = *header.chunk;
  ConsumeDataBytes in(chunk);
  const char *noText = nullptr;
  // Fragment 0 is the body and has no attachment prefix; any other number starts with one.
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
    // The block's length depends on its count, so it has to be parsed even here; the null list
    // discards the numbers.
    if (!takeBarrierBlock(in, &type, nullptr)) return false;
  }
  const uint32_t length = static_cast<uint32_t>(header.bodyLength);
  if (length && !in.take(length)) return PN_CHUNK_ERROR(chunk, &in, kEndOfChunk);
  return true;
}

} // namespace Pellam::Networking
