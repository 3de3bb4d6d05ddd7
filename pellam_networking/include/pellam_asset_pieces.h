#pragma once
// TransmitAssetInPieces: cuts an asset file into pieces of whole blocks and
// has the caller's sender function send each piece as its own message as
// soon as all of the piece's blocks are available. A sender initialises it
// over a local file (every block available at once); an intermediary over a
// file it is itself receiving, whose pieces become available as their
// blocks are delivered from the start of the file, so that a relay passes
// a file on while it arrives. Pieces go out strictly in order. The object
// keeps the ID of every piece message for cancelAllPieceMessages.
//
// A piece size of 0 sends the whole file as one piece (blocks 0 and 0,
// which a file attachment reads as every block) once the file is complete.
// One thread drives an object.

#include <cstdint>

#include "pellam_asset_file.h"
#include "pellam_err.h"
#include "pellam_pump_message.h"

namespace Pellam::Networking {

class PumpSessionRef;
struct TransmitAssetInPiecesImpl;

class PELLAM_API TransmitAssetInPieces {
public:
  struct SendPieceMessageInfo {
    AssetFile::Ref file; ///< held for the call
    void *userData = nullptr;
    uint32_t pieceIndex = 0;
    uint32_t pieceCount = 0;
    uint32_t pieceSize = 0; ///< bytes of a full piece (0 for the whole file)
    uint32_t firstBlock = 0;
    uint32_t numBlocks = 0; ///< 0 with firstBlock 0: the whole file
  };
  /// Sends the piece's message and stores its ID (or leaves 0); false, with
  /// or without an error in err, stops the transmission.
  using SendPieceFn = pmbool (*)(Err &err, SendPieceMessageInfo &info, MessageFullID &messageId);

  TransmitAssetInPieces() = default;
  ~TransmitAssetInPieces() { freeMem(); }
  TransmitAssetInPieces(const TransmitAssetInPieces &) = delete;
  TransmitAssetInPieces &operator=(const TransmitAssetInPieces &) = delete;

  /// pieceSize is rounded up to whole blocks and written back. -802 when
  /// already initialised, -815 when the pieces cannot be laid out.
  pmbool initializeAsSender(Err &err, const AssetFile::Ref &file, uint32_t &pieceSize);
  /// For a file still arriving: pieces wait for their blocks' delivery.
  pmbool initializeAsIntermediary(Err &err, const AssetFile::Ref &file, uint32_t pieceSize);
  /// Sends every piece that has become ready; remaining gets the pieces
  /// still to send. -805 when not initialised, -820 (remaining -1) for an
  /// empty file, -826 when the sender returned false without an error.
  pmbool sendPieces(Err &err, int32_t &remaining, SendPieceFn sender, void *userData);
  /// Cancels the piece messages already sent (errors ignored); no piece
  /// is sent afterwards.
  void cancelAllPieceMessages(const PumpSessionRef &session);
  void freeMem();

private:
  pmbool initialize(Err &err, const AssetFile::Ref &file, uint32_t &pieceSize, bool intermediary);
  TransmitAssetInPiecesImpl *impl_ = nullptr;
};

} // namespace Pellam::Networking
