// TransmitAssetInPieces: the piece layout of a file, sending the pieces
// whose blocks are available, in order, and cancelling them.
#include "pellam_asset_pieces.h"

#include <algorithm>
#include <new>

#include "pellam_pump_session.h"
#include "znutils/core/Table.h"

namespace {
// Splits a file into pieces of whole blocks and hands them to a caller's function as the blocks
// become present. initialize fixes the layout once; sendPieces is then called repeatedly,
// continuing at nextPiece and stopping at the first piece whose blocks are not all there. Message
// ids that come back are kept so that cancelAllPieceMessages can withdraw them. The held file
// reference doubles as a stop signal: once a non-empty file is released, sendPieces reports
// nothing remaining.
constexpr const char *kPnSourceFile = "asset_pieces";
const char *const kNoText = nullptr;
} // namespace

namespace Pellam::Networking {

struct TransmitAssetInPiecesImpl {
  AssetFile::Ref file;
  int32_t blocksPerPiece = 0;    ///< -1 whole file, 0 empty file
  int32_t blocksInLastPiece = 0; ///< 0: the last piece is full
  uint32_t fullPieces = 0;
  uint32_t pieceSize = 0;
  uint32_t nextPiece = 0;
  int32_t piecesRemaining = 0;
  uint8_t modeFlags = 0; ///< bit 0 intermediary, bit 1 whole file
  // Indexed by piece, with 0 where there is no message to cancel. In whole-file mode it is not
  // sized in advance and gets at most one appended id.
  ZnUtils::Table<MessageFullID, 100> messageIds;

  bool wholeFile() const { return modeFlags & 2u; }
  uint32_t pieceCount() const { return fullPieces + (blocksInLastPiece > 0 ? 1u : 0u); }
  // Lays out the pieces of a file of size bytes in blocks of blockSize;
  // false when they do not fit the counters.
  bool layOut(uint64_t size, uint32_t blockSize, uint32_t &requested);
};

// Also rounds requested up to whole blocks. With size 3000, blockSize 400 and requested 1000:
// blocks is 3, pieceSize and requested become 1200, fullPieces is 2 and rest is 600, so
// blocksInLastPiece is 2 and there are 3 pieces.
bool TransmitAssetInPiecesImpl::layOut(uint64_t size, uint32_t blockSize, uint32_t &requested) {
  if (size == 0) {
    requested = 0;
    return true; // nothing will be sent
  }
  if (blockSize == 0 || blockSize == 0xFFFFFFFFu) return false;
  if (requested == 0) {
    // The whole file as one piece, sent once it is complete.
    modeFlags |= 2u;
    // -1 keeps this mode distinct from the 0 of an empty file and adds nothing in pieceCount(),
    // which gives 1.
    blocksPerPiece = blocksInLastPiece = -1;
    fullPieces = 1;
    pieceSize = 0;
    piecesRemaining = 1;
    return true;
  }
  const uint64_t blocks = (static_cast<uint64_t>(requested) + blockSize - 1) / blockSize;
  const uint64_t bytes = blocks * blockSize;
  if (blocks > INT32_MAX || bytes > UINT32_MAX) return false;
  const uint64_t full = size / bytes;
  const uint64_t rest = size % bytes;
  const uint64_t pieces = full + (rest > 0 ? 1 : 0);
  if (pieces > INT32_MAX) return false;
  blocksPerPiece = static_cast<int32_t>(blocks);
  pieceSize = static_cast<uint32_t>(bytes);
  requested = pieceSize;
  fullPieces = static_cast<uint32_t>(full);
  blocksInLastPiece = static_cast<int32_t>((rest + blockSize - 1) / blockSize);
  if (!messageIds.setCount(static_cast<int32_t>(pieces), true)) return false;
  std::fill(messageIds.data, messageIds.data + messageIds.count, 0);
  piecesRemaining = static_cast<int32_t>(pieces);
  return true;
}

pmbool TransmitAssetInPieces::initialize(Err &err, const AssetFile::Ref &file, uint32_t &pieceSize,
                                         bool intermediary) {
  if (err.isError()) return false;
  if (impl_) return err.setError(kErrState, kPnSourceFile, __LINE__, kNoText);
  if (!file || !(file->currentState() & (AF_Reading | AF_Receiving)))
    return err.setError(kErrInvalidArgument, kPnSourceFile, __LINE__, kNoText);
  impl_ = new (std::nothrow) TransmitAssetInPiecesImpl;
  if (!impl_) return err.setError(kErrInvalidArgument, kPnSourceFile, __LINE__, kNoText);
  impl_->file = file;
  impl_->modeFlags = intermediary ? 1u : 0u;
  if (!impl_->layOut(file->stat.size, file->getBlockSize(), pieceSize)) {
    // Dropping impl_ lets initialize be tried again; otherwise the next attempt would end in
    // kErrState.
    freeMem();
    if (!err.isError()) err.setError(kErrInvalidArgument, kPnSourceFile, __LINE__, kNoText);
    return false;
  }
  if (impl_->blocksPerPiece == 0) impl_->file.reset(); // an empty file: nothing to hold
  return true;
}

pmbool TransmitAssetInPieces::initializeAsSender(Err &err, const AssetFile::Ref &file, uint32_t &pieceSize) {
  return initialize(err, file, pieceSize, false);
}

// pieceSize comes by value here, so the rounded size is not reported back to the caller as it is
// for a sender.
pmbool TransmitAssetInPieces::initializeAsIntermediary(Err &err, const AssetFile::Ref &file, uint32_t pieceSize) {
  return initialize(err, file, pieceSize, true);
}

pmbool TransmitAssetInPieces::sendPieces(Err &err, int32_t &remaining, SendPieceFn sender, void *userData) {
  if (err.isError()) return false;
  TransmitAssetInPiecesImpl *t = impl_;
  if (!t) return err.setError(kErrNotInitialized, kPnSourceFile, __LINE__, kNoText);
  if (t->blocksPerPiece == 0) {
    remaining = -1;
    return err.setError(kErrNotAllowed, kPnSourceFile, __LINE__, kNoText);
  }
  remaining = t->piecesRemaining;
  if (remaining == 0) return true;
  if (!t->file) {
    t->piecesRemaining = remaining = 0;
    return true;
  }
  SendPieceMessageInfo info;
  info.file = t->file; // held for the calls below
  info.userData = userData;
  // A failed piece ends the transmission; remaining keeps the pieces that
  // were left before it.
  auto fail = [&]() -> pmbool {
    // With the count zeroed and the file dropped, later calls return true with remaining 0 and do
    // not retry. Ids of pieces sent earlier stay available for cancelling.
    if (!err.isError()) err.setError(kErrSocket, kPnSourceFile, __LINE__, kNoText);
    t->piecesRemaining = 0;
    t->file.reset();
    return false;
  };

  if (t->wholeFile()) {
    if (!(info.file->currentState() & AF_Complete)) return true; // sent once the file is complete
    info.pieceIndex = 0;
    info.pieceCount = 1;
    MessageFullID id = 0;
    const pmbool sent = sender(err, info, id);
    t->file.reset();
    t->piecesRemaining = remaining = 0;
    if (!sent || err.isError()) return fail();
    if (id != 0) t->messageIds.append(id);
    return true;
  }

  const uint32_t available = info.file->getNumPresentBlocksFromStart(true);
  const uint32_t perPiece = static_cast<uint32_t>(t->blocksPerPiece);
  uint64_t sent = static_cast<uint64_t>(t->nextPiece) * perPiece;
  // Also guards the unsigned subtraction in the loop: past this point available exceeds sent, and
  // a pass adds at most ready to sent.
  if (available == 0 || available <= sent) return true;
  const uint32_t count = t->pieceCount();
  while (t->piecesRemaining > 0) {
    const uint64_t ready = available - sent;
    const bool last = t->nextPiece + 1 == count;
    // Take pieces of 3, 3 and 2 blocks. With 7 blocks present, pieces 0 and 1 go out, ready is
    // then 1 and the loop stops because 2 are needed. Once 8 are present, the next call resumes
    // with sent = 6 and sends the last piece with numBlocks = 2.
    const uint32_t needed = last && t->blocksInLastPiece > 0 ? static_cast<uint32_t>(t->blocksInLastPiece) : perPiece;
    if (ready < needed) break;
    info.pieceIndex = t->nextPiece;
    info.pieceCount = count;
    info.pieceSize = t->pieceSize;
    info.firstBlock = static_cast<uint32_t>(sent);
    info.numBlocks = static_cast<uint32_t>(std::min<uint64_t>(ready, perPiece));
    MessageFullID id = 0;
    if (!sender(err, info, id) || err.isError()) return fail();
    if (id != 0) t->messageIds[static_cast<int32_t>(info.pieceIndex)] = id;
    sent += info.numBlocks;
    ++t->nextPiece;
    remaining = --t->piecesRemaining;
  }
  if (t->piecesRemaining == 0) t->file.reset();
  return true;
}

// Can be repeated: an id is zeroed after its cancel attempt, and the error is discarded so that
// the other messages are still tried. Releasing the file also stops pieces not yet sent, since
// sendPieces then sets the remaining count to 0.
void TransmitAssetInPieces::cancelAllPieceMessages(const PumpSessionRef &session) {
  if (!impl_ || !session) return;
  for (int32_t i = 0; i < impl_->messageIds.count; ++i) {
    MessageFullID &id = impl_->messageIds[i];
    if (id == 0) continue;
    Err ignored;
    session->cancelFreestandingMessage(ignored, id);
    id = 0;
  }
  impl_->file.reset();
}

// Cancels no messages. Their ids are lost with impl_, so cancelAllPieceMessages has to run first
// if they are to be withdrawn.
void TransmitAssetInPieces::freeMem() {
  delete impl_;
  impl_ = nullptr;
}

} // namespace Pellam::Networking
