// Sending asset files in pieces of whole blocks: the piece layout, an
// intermediary that forwards pieces as their blocks are delivered, a
// failing sender, an empty file and cancelling the pieces sent.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AssetTestSupport.h"
#include "PumpTestSupport.h"
#include "TestSupport.h"
#include "pellam_asset_pieces.h"
#include "pellam_pump_session.h"

using namespace Pellam;
using namespace Pellam::Networking;
using namespace PnTest;

namespace {

using Range = std::pair<uint32_t, uint32_t>; // first block, block count

// Passed to sendPieces as userData and handed back to recordPiece, so one object both steers the
// callback and collects what it was asked to send.
struct Calls {
  std::vector<Range> ranges;
  bool fail = false;
  PumpSession *session = nullptr; // when set, each piece is sent as a message there
};

// Stands in for the code that sends one piece. It must hand back an id for the piece. On the fail
// path it returns false without filling err, so the kErrSocket that the failing-sender test
// expects has to come from sendPieces itself.
pmbool recordPiece(Err &err, TransmitAssetInPieces::SendPieceMessageInfo &info, MessageFullID &id) {
  auto &calls = *static_cast<Calls *>(info.userData);
  if (calls.fail) return false;
  calls.ranges.emplace_back(info.firstBlock, info.numBlocks);
  if (calls.session) {
    SendMessageOptions o;
    o.message = new TextMessage(100, "piece", 2);
    if (!calls.session->send(err, o)) return false;
    id = o.messageId;
  } else {
    // Without a session the id is made up, nonzero and different for each piece: piece 0 gets
    // 0xA000000100000000, piece 1 gets 0xA000000200000000.
    id = 0xA000000000000000ull | (static_cast<uint64_t>(info.pieceIndex + 1) << 32);
  }
  return true;
}

// A local file of size bytes in blocks of blockSize, open for reading.
AssetFile::Ref localFile(const TempDir &dir, size_t size, uint32_t blockSize) {
  // The file must be on disk before openExisting. Repeated calls with the same dir rewrite the
  // same f.bin.
  writeFile(dir.file("f.bin"), patternBytes(size));
  AssetFile::Ref file = AssetFile::New();
  Err err;
  EXPECT_TRUE(file->setPath(ZnUtils::CharString(dir.path().c_str()), ZnUtils::CharString("f.bin")));
  EXPECT_TRUE(file->openExisting(err, blockSize, 0)) << err.getErrMsg();
  return file;
}

// One row of the table. pieceSize is what the caller asks for, usedPieceSize what
// initializeAsSender writes back into its argument.
struct Layout {
  const char *name;
  size_t size;
  uint32_t blockSize, pieceSize, usedPieceSize;
  std::vector<Range> ranges;
};

class AssetPiecesLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(AssetPiecesLayout, PiecesOfWholeBlocksInOrder) {
  TempDir dir;
  const Layout &c = GetParam();
  TransmitAssetInPieces pieces;
  uint32_t pieceSize = c.pieceSize;
  Err err;
  ASSERT_TRUE(pieces.initializeAsSender(err, localFile(dir, c.size, c.blockSize), pieceSize));
  EXPECT_EQ(pieceSize, c.usedPieceSize);
  Calls calls;
  // A value that sendPieces should not produce, so the 0 checked below must have been written by
  // the call.
  int32_t remaining = -5;
  ASSERT_TRUE(pieces.sendPieces(err, remaining, recordPiece, &calls)) << err.getErrMsg();
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(calls.ranges, c.ranges);
  ASSERT_TRUE(pieces.sendPieces(err, remaining, recordPiece, &calls));
  EXPECT_EQ(calls.ranges.size(), c.ranges.size()); // nothing more
  // An object that has sent everything still can't be initialized a second time.
  EXPECT_FALSE(pieces.initializeAsSender(err, localFile(dir, c.size, c.blockSize), pieceSize));
  EXPECT_EQ(err.code, kErrState);
}

// 100000 bytes is rounded up to two blocks of 65536, giving 131072. A file of 3 * 512 + 1 bytes
// needs a fourth block for its last byte. Piece size 0 stays 0 and yields a single piece {0, 0},
// where a block count of 0 means the whole file, not its 10 blocks.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetPiecesLayout,
    ::testing::Values(Layout{"TenBlocksIn100000BytePieces", 10 * 65536, 65536, 100000, 131072,
                             {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}}},
                      Layout{"ThreeBlockPiecesLastOfOne", 10 * 4096, 4096, 3 * 4096, 3 * 4096,
                             {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
                      Layout{"BelowABlockIsOneBlock", 3 * 512 + 1, 512, 100, 512, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
                      Layout{"WholeFile", 5000, 512, 0, 0, {{0, 0}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AssetPieces, EmptyFileAndFailingSender) {
  TempDir dir;
  Err err;
  {
    TransmitAssetInPieces pieces;
    uint32_t pieceSize = 4096;
    // An empty file is accepted here and its piece size becomes 0; the refusal comes only from
    // sendPieces, with remaining set to -1.
    ASSERT_TRUE(pieces.initializeAsSender(err, localFile(dir, 0, 512), pieceSize));
    EXPECT_EQ(pieceSize, 0u);
    int32_t remaining = 0;
    Calls calls;
    EXPECT_FALSE(pieces.sendPieces(err, remaining, recordPiece, &calls));
    EXPECT_EQ(err.code, kErrNotAllowed);
    EXPECT_EQ(remaining, -1);
  }
  err.clear();
  TransmitAssetInPieces pieces;
  int32_t remaining = 0;
  // Calling too early fails but does no lasting harm: the same object is initialized and used
  // below.
  EXPECT_FALSE(pieces.sendPieces(err, remaining, recordPiece, nullptr));
  EXPECT_EQ(err.code, kErrNotInitialized);
  err.clear();
  uint32_t pieceSize = 1024;
  ASSERT_TRUE(pieces.initializeAsSender(err, localFile(dir, 4096, 512), pieceSize));
  Calls calls;
  calls.fail = true;
  EXPECT_FALSE(pieces.sendPieces(err, remaining, recordPiece, &calls));
  EXPECT_EQ(err.code, kErrSocket);
  EXPECT_EQ(remaining, 4); // the four pieces left when the first one failed
  err.clear();
  calls.fail = false;
  // The callback would succeed now, so the empty ranges show that a failed piece is not retried
  // and the later ones are not attempted.
  EXPECT_TRUE(pieces.sendPieces(err, remaining, recordPiece, &calls)); // the transmission ended
  EXPECT_EQ(remaining, 0);
  EXPECT_TRUE(calls.ranges.empty());
}

// A file being received: 10 blocks of 64 bytes, all present.
AssetFile::Ref receivingFile(const TempDir &dir) {
  AssetFile::Ref file = AssetFile::New();
  EXPECT_TRUE(file->setPath(ZnUtils::CharString(dir.path().c_str()), ZnUtils::CharString("r.bin")));
  FileStatInfo stat;
  stat.size = 640;
  stat.modTime = 1500000000;
  uint32_t blockSize = 64;
  Err err;
  EXPECT_TRUE(file->writeNew(err, blockSize, stat, AssetFile::Option_Truncate)) << err.getErrMsg();
  // Written and delivered are separate states: all ten blocks are written below, yet pieces go out
  // only for blocks the tests pass to markBlocksDelivered.
  file->startDeliveryTracking();
  const std::string data = patternBytes(640);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_GE(file->writeBlock(i, data.data() + 64 * i), 1);
  return file;
}

TEST(AssetPieces, IntermediaryForwardsPiecesAsTheirBlocksAreDelivered) {
  TempDir dir;
  AssetFile::Ref file = receivingFile(dir);
  // Blocks 0 to 4 are delivered and a piece is 128 / 64 = 2 blocks. Pieces {0, 2} and {2, 2} can
  // go, but {4, 2} also needs block 5, so three of the five pieces remain.
  file->markBlocksDelivered(0, 5);
  TransmitAssetInPieces pieces;
  Err err;
  ASSERT_TRUE(pieces.initializeAsIntermediary(err, file, 128));
  Calls calls;
  int32_t remaining = 0;
  ASSERT_TRUE(pieces.sendPieces(err, remaining, recordPiece, &calls));
  EXPECT_EQ(calls.ranges, (std::vector<Range>{{0, 2}, {2, 2}}));
  EXPECT_EQ(remaining, 3);
  // Delivers blocks 5 to 9. The next call resumes at block 4 and doesn't repeat the first two
  // pieces.
  file->markBlocksDelivered(5, 5);
  ASSERT_TRUE(pieces.sendPieces(err, remaining, recordPiece, &calls));
  EXPECT_EQ(calls.ranges, (std::vector<Range>{{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}}));
  EXPECT_EQ(remaining, 0);
}

TEST(AssetPieces, CancelAllPieceMessagesCancelsExactlyThoseSent) {
  TempDir dir;
  PumpCallbacks cb;
  cb.MessageFactory = [](const PumpSession *, void *, MessageCode c) -> Message * { return new TextMessage(c); };
  PumpSession::NewLocalPumpInfo info;
  info.cliToServerCallbacks = info.srvToClientCallbacks = &cb;
  PumpSessionRef cli, srv;
  Err err;
  ASSERT_TRUE(PumpSession::NewInProcessLocal(err, info, cli, srv, nullptr));
  AssetFile::Ref file = receivingFile(dir);
  // Only two of the five pieces can be sent, so the cancel happens in the middle of the
  // transmission.
  file->markBlocksDelivered(0, 4);
  TransmitAssetInPieces pieces;
  ASSERT_TRUE(pieces.initializeAsIntermediary(err, file, 128));
  Calls calls;
  // With a session set, recordPiece returns real message ids, which the cancel needs to find the
  // messages.
  calls.session = cli.get();
  int32_t remaining = 0;
  ASSERT_TRUE(pieces.sendPieces(err, remaining, recordPiece, &calls));
  ASSERT_EQ(calls.ranges.size(), 2u);
  // Queued on the same session after the pieces but not sent through them, so it must survive the
  // cancel.
  TextMessage *keep = new TextMessage(101, "other", 2);
  SendMessageOptions o;
  o.message = keep;
  ASSERT_TRUE(cli->send(err, o));
  pieces.cancelAllPieceMessages(cli);
  ReceiveMessageOptions r;
  ASSERT_TRUE(srv->receive(err, r));
  ASSERT_NE(r.message, nullptr);
  EXPECT_EQ(r.message->code, 101); // the two pieces are gone, the other message stays
  r.message->release();
  // Cleared so that the null check below reflects the second receive, which succeeds even when
  // there is no message.
  r.message = nullptr;
  ASSERT_TRUE(srv->receive(err, r));
  EXPECT_EQ(r.message, nullptr);
  // All blocks are delivered now, yet no piece follows: cancelling also ends the transmission, and
  // sendPieces reports success with nothing remaining.
  file->markBlocksDelivered(4, 6);
  ASSERT_TRUE(pieces.sendPieces(err, remaining, recordPiece, &calls));
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(calls.ranges.size(), 2u);
  cli->abort();
}

} // namespace
