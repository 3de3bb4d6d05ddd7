// File attachments between two network sides (sent from an asset file,
// received into the one the receiver's callback names), and what a
// hostile peer's fragment sequences and a full send queue get.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <sys/time.h>
#include <thread>

#include "AssetTestSupport.h"
#include "PumpFragmentBytes.h"
#include "PumpLoopLink.h"
#include "TestSupport.h"

using namespace Pellam;
using namespace Pellam::Networking;
using namespace PnTest;

namespace {

// The callback is a plain function without a FileLink at hand, so the folder reaches it through
// this global. Constructing a FileLink overwrites it, so a second link in the same test would also
// redirect files that arrive for the first.
std::string g_receiveFolder; // where the receiving side's callback puts files

// The receiver's OnIncomingFileAttachment: a new file under the folder by
// the received name, waiting for its blocks.
void receiveIntoFolder(PumpSession *, void *opaque, void *) {
  // The opaque argument carries the attachment's description in and the chosen file out. Leaving
  // info.file untouched is how this callback reports that it has no file to receive into.
  auto &info = *static_cast<PumpCallbacks::IncomingFileAttachmentInfo *>(opaque);
  AssetFile::Ref file = AssetFile::New();
  if (!file->setPath(ZnUtils::CharString(g_receiveFolder.c_str()), ZnUtils::CharString(info.path))) return;
  FileStatInfo stat;
  stat.size = info.fileSize;
  stat.modTime = static_cast<int64_t>(info.fileTime);
  uint32_t blockSize = info.blockSize;
  Err err;
  // The file is handed over only once writeNew has succeeded, so the session does not get one that
  // could not be prepared.
  if (file->writeNew(err, blockSize, stat, AssetFile::Option_Truncate)) info.file = std::move(file);
}

// A Link whose client sends files from one temporary folder while its server receives into
// another. The tests use names such as in/data.bin, so both folders need an "in" subfolder: the
// constructor makes the receiving one and localFile the sending one.
struct FileLink : Link {
  TempDir sent, received;
  FileLink() {
    g_receiveFolder = received.path();
    ::mkdir(received.file("in").c_str(), 0700); // the receiver makes no folders
    server->callbacks.OnIncomingFileAttachment = receiveIntoFolder;
  }
  // A local file of the sending side, open for reading in blocks of blockSize.
  AssetFile::Ref localFile(const std::string &name, const std::string &bytes, uint32_t blockSize, time_t mtime) {
    ::mkdir((sent.path() + "/in").c_str(), 0700);
    writeFile(sent.file(name), bytes);
    // Access and modification time are both set, in whole seconds, so that a test can compare the
    // received file's time for equality. This happens before the open, so the open already meets
    // the final time.
    const timeval times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimes(sent.file(name).c_str(), times);
    AssetFile::Ref file = AssetFile::New();
    Err err;
    // Folder and name are passed separately because the name alone travels with the attachment:
    // the receiver sees in/data.bin and puts it under its own folder.
    EXPECT_TRUE(file->setPath(ZnUtils::CharString(sent.path().c_str()), ZnUtils::CharString(name.c_str())));
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded as
    // a test failure and the file is returned all the same.
    EXPECT_TRUE(file->openExisting(err, blockSize, 0)) << err.getErrMsg();
    return file;
  }
};

// The file has 5 * 4096 + 100 = 20580 bytes, which makes six blocks with a last one of 100 bytes.
// The test thereby covers a short final block as well as the name, size, time, tag and block count
// that travel with the file.
TEST(PumpFileAttachments, ArriveByteForByteUnderTheirFinalNameWithTheirTime) {
  FileLink link;
  const std::string data = patternBytes(5 * 4096 + 100, 3);
  AssetFile::Ref file = link.localFile("in/data.bin", data, 4096, 1500000000);
  Blob *m = new Blob(100, "with a file", 2);
  Buffer hint;
  hint.append("hint", 4);
  Err err;
  // The last two arguments are the first block and the number of blocks. Passing 0 and 0 takes the
  // whole file, as the count of 6 on the receiving side confirms.
  ASSERT_TRUE(m->addFileAttachment(err, 7, file, 42, &hint, 0, 0)) << err.getErrMsg();
  // A chunk may carry 12288 bytes here, less than the 20580 of the file, so flush has to move more
  // than one chunk.
  link.client->callbacks.maxChunkPayload = 3 * 4096; // the file travels over several chunks
  send(link.client, m);
  EXPECT_GT(link.flush(link.client, link.server), 1);
  ASSERT_TRUE(link.serverRecord.errors.empty()) << link.serverRecord.errors[0].err.getErrMsg();

  Blob *got = take(link.server);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->text, "with a file");
  FileStatInfo stat;
  const char *path = nullptr;
  EXPECT_EQ(got->getAttachmentInfo(7, &stat, &path), Message::AT_File);
  EXPECT_STREQ(path, "in/data.bin");
  EXPECT_EQ(stat.size, data.size());
  Message::TransmittedFileAttachmentInfo info;
  AssetFile::Ref in = got->getFileAttachment(err, 7, &info);
  ASSERT_TRUE(in);
  // The second request yields no file and sets no error either, so a caller has to test the
  // returned reference and cannot rely on err alone.
  EXPECT_FALSE(got->getFileAttachment(err, 7, nullptr)); // handed over once
  EXPECT_FALSE(err.isError());
  EXPECT_EQ(info.numBlocks, 6u);
  EXPECT_EQ(info.userTag, 42u);
  EXPECT_TRUE(in->state & AF_Complete);
  EXPECT_TRUE(in->allDataBlocksDelivered());
  EXPECT_EQ(readFile(link.received.file("in/data.bin")), data);
  EXPECT_EQ(mtimeOf(link.received.file("in/data.bin")), 1500000000);
  // While blocks arrive, the file stands under this temporary name. Its absence shows that
  // completion moved the data to the final name and left no second copy.
  EXPECT_FALSE(exists(link.received.file("in/data.bin.in-progress.tmp")));
  EXPECT_EQ(link.serverRecord.dropped.size(), 6u); // one block event per block
  got->release();
}

// Sends an 8 KiB file as `name` and lets the server take only the first
// chunk, so the receive stands midway.
void receiveTheFirstChunkOnly(FileLink &link, const char *name) {
  // Eight blocks of 1024 bytes against a chunk payload of 2048 cannot fit into one chunk. The
  // helper therefore builds and processes a single chunk by hand, where flush would carry the
  // transfer on to its end.
  AssetFile::Ref file = link.localFile(name, patternBytes(8 * 1024), 1024, 1500000000);
  Blob *m = new Blob(100, "cut", 2);
  Err err;
  ASSERT_TRUE(m->addFileAttachment(err, 1, file, 0, nullptr, 0, 0));
  link.client->callbacks.maxChunkPayload = 2048;
  send(link.client, m);
  Buffer wire;
  int left = 0;
  // Message and file stay unfinished on the server after this one chunk. Nothing in the helper
  // builds a second one, so the caller decides how the receive ends.
  ASSERT_TRUE(link.client->buildOutgoingChunk(wire, 1, link.client->out, &left));
  IncomingChunk chunk;
  ASSERT_EQ(chunk.readHeader(wire), LogicalChunkHeader::kComplete);
  ASSERT_TRUE(link.server->processChunkPayload(chunk));
}

TEST(PumpFileAttachments, ASessionEndingMidFileLeavesNoFileBehind) {
  FileLink link;
  // A fatal assertion inside a helper leaves just the helper. This wrapper makes the test stop
  // too, so that it does not judge a receive that was not set up.
  ASSERT_NO_FATAL_FAILURE(receiveTheFirstChunkOnly(link, "in/cut.bin"));
  // Checked first so that the absence of the temporary file further down means it was removed, and
  // not that it had not been created.
  EXPECT_TRUE(exists(link.received.file("in/cut.bin.in-progress.tmp")));
  link.server->abort();
  link.serverRef.reset(); // the last use: messages in reassembly go with the session
  EXPECT_FALSE(exists(link.received.file("in/cut.bin.in-progress.tmp")));
  EXPECT_FALSE(exists(link.received.file("in/cut.bin")));
}

TEST(PumpFileAttachments, ASessionEndingMidFileKeepsTheEarlierCompleteFile) {
  FileLink link;
  writeFile(link.received.file("in/again.bin"), "the earlier complete file");
  ASSERT_NO_FATAL_FAILURE(receiveTheFirstChunkOnly(link, "in/again.bin"));
  EXPECT_TRUE(exists(link.received.file("in/again.bin.in-progress.tmp")));
  // The incoming blocks go to the temporary name, so the earlier file can still be read unchanged
  // in the middle of the transfer.
  EXPECT_EQ(readFile(link.received.file("in/again.bin")), "the earlier complete file");
  link.server->abort();
  link.serverRef.reset();
  EXPECT_EQ(readFile(link.received.file("in/again.bin")), "the earlier complete file");
  EXPECT_FALSE(exists(link.received.file("in/again.bin.in-progress.tmp")));
}

// The receiver's OnIncomingFileAttachment for pieces of one file: the
// file on its way while it is held here (as a receiving application
// keeps one asset file per name).
AssetFile::Ref g_onItsWay;
// The first call creates the file through receiveIntoFolder and keeps it; later calls hand out
// that same file, whichever message asks. If creation fails, g_onItsWay stays empty and the next
// call tries again. The global reference outlives the session, so a test has to reset it for the
// receive to end.
void receiveIntoOneFile(PumpSession *session, void *opaque, void *user) {
  auto &info = *static_cast<PumpCallbacks::IncomingFileAttachmentInfo *>(opaque);
  if (!g_onItsWay) {
    receiveIntoFolder(session, opaque, user);
    g_onItsWay = info.file;
  }
  info.file = g_onItsWay;
}

// The count includes the entries "." and ".." and the descriptor opendir itself uses. These add
// the same amount to each call, so results are good for comparing with one another but not as
// absolute numbers. The result is 0 if the directory cannot be opened.
int openDescriptors() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// One 8-byte block in each 32,768 of a file of 2^31 - 2 blocks, one
// message each: every block makes the block records take a page. The
// pages are charged to the session, which fails before they pass its
// limit, and every charge is given back when the receive ends.
TEST(PumpFileAttachments, SparseBlocksAreBoundedByTheSessionsBlockRecordLimit) {
  FileLink link;
  // Counted once the link stands, so that a later surplus comes from the receive and not from
  // setting up the sessions.
  const int fdsBefore = openDescriptors();
  link.server->callbacks.OnIncomingFileAttachment = receiveIntoOneFile;
  // This comes to 2 * (32768 + 64) = 65664 bytes, the figure the expected error text names. A
  // change to the page or table size has to be followed in both places.
  constexpr uint64_t kLimit = 2 * (8 * 4096 + 8 * 8); // 8 pages of each record, and its table of 8
  link.server->limits.maxBlockRecordBytes = kLimit;
  // A shared reference of the test's own keeps the account readable after the session is gone,
  // which the final check for zero needs.
  const std::shared_ptr<BlockRecordAccount> account = link.server->blockRecords;
  constexpr uint64_t kSize = 0x7FFFFFFEull * 8;
  constexpr uint32_t kPage = BlockBits::kPageWords * 64;
  uint32_t stored = 0;
  for (uint32_t k = 0; k < 20; ++k) {
    // Stepping the upper half by one gives a new message id per round: 0xA000000100000000 for k =
    // 0, 0xA000000200000000 for k = 1. Each round is thus a complete message of a body and one
    // block.
    const uint64_t id = 0xA000000100000000ull + (static_cast<uint64_t>(k) << 32);
    Buffer wire;
    // The block number k * kPage falls on the first block of another record page: 0, 32768, 65536
    // and so on. Eight bytes of payload are thereby enough to make the records grow by a page.
    appendChunk(wire, {bodyFragment(2, "", id), attachmentFragment(1, 2, 1, 0, 1, kSize, 0x80, 8, 0x5A, id, "in/sparse.bin", k * kPage)},
                k + 1);
    IncomingChunk chunk;
    ASSERT_EQ(chunk.readHeader(wire), LogicalChunkHeader::kComplete);
    if (!link.server->processChunkPayload(chunk)) break;
    ++stored;
    EXPECT_LE(account->bytes.load(), kLimit);
  }
  // Rounds 0 to 7 use up the eight pages the limit allows for; the ninth block is refused and ends
  // the loop well before its 20 rounds.
  EXPECT_EQ(stored, 8u);
  ASSERT_EQ(link.serverRecord.errors.size(), 1u);
  EXPECT_EQ(link.serverRecord.errors[0].err.code, kErrMalformed);
  EXPECT_STREQ(link.serverRecord.errors[0].err.getErrMsg(),
               "File attachment 1: block records of files being received exceed the session's limit of 65664 bytes");
  // The account stands exactly at the limit after the refusal, so the charge that was turned down
  // has not been added to it.
  EXPECT_EQ(account->bytes.load(), kLimit);
  // The order matters: the session, the delivered messages and g_onItsWay can all refer to the
  // file. The global goes last, so that the checks after it see the effect of the final reference
  // being dropped.
  link.server->abort();
  while (Blob *m = take(link.server)) m->release();
  link.serverRef.reset();
  g_onItsWay.reset(); // the receive ends: the file is removed at once
  EXPECT_EQ(account->bytes.load(), 0u);
  EXPECT_FALSE(exists(link.received.file("in/sparse.bin.in-progress.tmp")));
  // Its descriptor, whose last close frees the blocks, is closed off this
  // thread, soon.
  for (int i = 0; i < 100 && openDescriptors() > fdsBefore; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LE(openDescriptors(), fdsBefore);
}

// A file that arrives whole gives its present record's charge back while
// it is still held for reading.
TEST(PumpFileAttachments, AWholeFileGivesItsBlockRecordChargeBack) {
  FileLink link;
  const std::shared_ptr<BlockRecordAccount> account = link.server->blockRecords;
  AssetFile::Ref file = link.localFile("in/whole.bin", patternBytes(3 * 1024), 1024, 1500000000);
  Blob *m = new Blob(100, "whole", 2);
  Err err;
  ASSERT_TRUE(m->addFileAttachment(err, 1, file, 0, nullptr, 0, 0));
  send(link.client, m);
  link.flush(link.client, link.server);
  ASSERT_TRUE(link.serverRecord.errors.empty()) << link.serverRecord.errors[0].err.getErrMsg();
  Blob *got = take(link.server);
  ASSERT_NE(got, nullptr);
  AssetFile::Ref in = got->getFileAttachment(err, 1, nullptr);
  ASSERT_TRUE(in);
  EXPECT_TRUE(in->state & AF_Complete);
  // Read while "in" still holds the file, so the zero comes from the file being complete and not
  // from its being destroyed.
  EXPECT_EQ(account->bytes.load(), 0u);
  got->release();
}

// The file of 4 * 512 + 10 = 2058 bytes has blocks 0 to 4, the last with 10 bytes. Starting at 1,
// three blocks are full ones; starting at 2, the range ends with the short block, giving 512, 512
// and 10.
TEST(PumpFileAttachments, RangesTravelAsWholeBlocks) {
  FileLink link;
  AssetFile::Ref file = link.localFile("in/five.bin", patternBytes(4 * 512 + 10), 512, 1600000000);
  struct Case {
    int start;
    unsigned count;
    std::vector<uint32_t> payloads;
  } cases[] = {{1, 3, {512, 512, 512}}, {2, 3, {512, 512, 10}}};
  for (const Case &c : cases) {
    Blob m(100, "r", 1);
    Err err;
    ASSERT_TRUE(m.addFileAttachment(err, 1, file, 0, nullptr, c.start, c.count));
    FragmentList list;
    ASSERT_TRUE(m.encodeFragments(err, PnTest::EncodingSession().get(), list, 1, nullptr));
    std::vector<uint32_t> payloads;
    // The head of the list is the body fragment, so the walk starts after it. The cast relies on
    // the rest being attachment fragments, which holds because the message has one file attachment
    // and nothing else. Three of them and the body make the total of 4.
    for (Fragment *f = list.head->next; f; f = f->next) payloads.push_back(static_cast<OutgoingFragmentA *>(f)->payloadSize);
    EXPECT_EQ(payloads, c.payloads) << "blocks from " << c.start;
    EXPECT_EQ(list.head->total, 4u);
  }
  Blob m(100, "r", 1);
  Err err;
  // Blocks 3, 4 and 5 would be needed, but the file ends with block 4. The range is refused as a
  // whole and not shortened to what exists.
  EXPECT_FALSE(m.addFileAttachment(err, 1, file, 0, nullptr, 3, 3));
  EXPECT_STREQ(err.getErrMsg(), "startBlock=3 and/or numBlocks 3 is invalid for in/five.bin");
}

TEST(PumpFileAttachments, NameLeavingTheFolderIsRefusedAndNothingIsWritten) {
  FileLink link;
  Buffer wire;
  appendChunk(wire,
              {bodyFragment(2), attachmentFragment(1, 2, 1, 0, 1, 8, 0x80, 8, 0x41, 0xA000000100000000ull, "../evil")},
              1);
  IncomingChunk chunk;
  ASSERT_EQ(chunk.readHeader(wire), LogicalChunkHeader::kComplete);
  // The fragment itself is well formed, so the refusal comes from its name. It carries
  // kErrBadResponse, where fragments with inconsistent numbers get kErrMalformed.
  EXPECT_FALSE(link.server->processChunkPayload(chunk));
  ASSERT_EQ(link.serverRecord.errors.size(), 1u);
  EXPECT_EQ(link.serverRecord.errors[0].err.code, kErrBadResponse);
  EXPECT_STREQ(link.serverRecord.errors[0].err.getErrMsg(), "Failed to prepare for receiving attachment ../evil");
  EXPECT_FALSE(exists(link.received.path() + "/../evil"));
  // The test has not called abort, so the session went into this state by itself on the refused
  // attachment.
  EXPECT_TRUE(link.server->isInAbortState());
}

// With no blocks there is no arrival of data that could finish the file. It still has to become
// complete, take its final name and get its time, just as a file with content does.
TEST(PumpFileAttachments, AnEmptyFileArrivesEmptyUnderItsName) {
  FileLink link;
  AssetFile::Ref file = link.localFile("in/empty.bin", "", 4096, 1500000000);
  Blob *m = new Blob(100, "empty", 2);
  Err err;
  ASSERT_TRUE(m->addFileAttachment(err, 1, file, 0, nullptr, 0, 0)) << err.getErrMsg();
  send(link.client, m);
  link.flush(link.client, link.server);
  ASSERT_TRUE(link.serverRecord.errors.empty()) << link.serverRecord.errors[0].err.getErrMsg();
  Blob *got = take(link.server);
  ASSERT_NE(got, nullptr);
  Message::TransmittedFileAttachmentInfo info;
  AssetFile::Ref in = got->getFileAttachment(err, 1, &info);
  ASSERT_TRUE(in);
  EXPECT_EQ(info.numBlocks, 0u);
  EXPECT_TRUE(in->state & AF_Complete);
  EXPECT_TRUE(exists(link.received.file("in/empty.bin")));
  EXPECT_EQ(readFile(link.received.file("in/empty.bin")), "");
  EXPECT_EQ(mtimeOf(link.received.file("in/empty.bin")), 1500000000);
  EXPECT_FALSE(exists(link.received.file("in/empty.bin.in-progress.tmp")));
  got->release();
}

// What adding and taking attachments refuse, with code and text (an empty
// text: the code's own).
TEST(PumpFileAttachments, AttachmentRefusals) {
  FileLink link;
  // Three files in different states feed the table: one open with a path inside a folder, one with
  // such a path but not opened, and one opened through a simple path. The last has no
  // folder-relative name to send.
  AssetFile::Ref open = link.localFile("in/r.bin", patternBytes(2 * 512), 512, 1500000000);
  AssetFile::Ref closed = AssetFile::New();
  ASSERT_TRUE(closed->setPath(ZnUtils::CharString(link.sent.path().c_str()), ZnUtils::CharString("in/none.bin")));
  AssetFile::Ref simple = AssetFile::New();
  uint32_t blockSize = 512;
  Err setup;
  ASSERT_TRUE(simple->setSimplePath(ZnUtils::CharString(link.sent.file("in/r.bin").c_str())));
  ASSERT_TRUE(simple->openExisting(setup, blockSize, 0)) << setup.getErrMsg();
  Buffer longHint;
  // The hint is exactly 65536 bytes long and is already refused, so the longest one accepted must
  // be shorter than that.
  longHint.append(std::string(0x10000, 'h').data(), 0x10000);
  Buffer memory;
  memory.append("m", 1);
  Blob m(100, "refusals", 1);
  Err err;
  // IDs 1 and 2 are taken beforehand, one by a file and one by memory. The cases about files,
  // ranges and hints use the free ID 3, so their refusal cannot be due to the ID.
  ASSERT_TRUE(m.addFileAttachment(err, 1, open, 0, nullptr, 0, 0));
  ASSERT_TRUE(m.addMemAttachment(err, 2, memory));
  // Each row makes one call on the shared message and expects it to fail. As refused calls add
  // nothing, ID 3 can serve several rows. The range row asks for blocks 1 and 2 of a file that has
  // just blocks 0 and 1.
  struct Case {
    const char *name;
    std::function<bool(Err &)> call;
    int code;
    const char *text;
  } cases[] = {
      {"no specific path", [&](Err &e) { return m.addFileAttachment(e, 3, simple, 0, nullptr, 0, 0); }, kErrNotAllowed,
       "dataFile must have a specific path"},
      {"not open", [&](Err &e) { return m.addFileAttachment(e, 3, closed, 0, nullptr, 0, 0); }, kErrNotAllowed,
       "dataFile has not been open"},
      {"range past the end", [&](Err &e) { return m.addFileAttachment(e, 3, open, 0, nullptr, 1, 2); },
       kErrInvalidArgument, "startBlock=1 and/or numBlocks 2 is invalid for in/r.bin"},
      {"hint too long", [&](Err &e) { return m.addFileAttachment(e, 3, open, 0, &longHint, 0, 0); },
       kErrInvalidArgument, "hint2 is limited at 64KB"},
      {"ID in use", [&](Err &e) { return m.addFileAttachment(e, 1, open, 0, nullptr, 0, 0); }, kErrNoSuchId, ""},
      {"ID 0", [&](Err &e) { return m.addFileAttachment(e, 0, open, 0, nullptr, 0, 0); }, kErrInvalidArgument, ""},
      {"memory taken as a file", [&](Err &e) { return static_cast<bool>(m.getFileAttachment(e, 2, nullptr)); },
       kErrInvalidArgument, "Only file-based attachments can be retrieved with this method"},
      {"file taken as memory",
       [&](Err &e) {
         Buffer out;
         return static_cast<bool>(m.getMemAttachment(e, 1, out, true));
       },
       kErrInvalidArgument, "File-based attachments cannot be retrieved as a memory buffer"},
  };
  for (const Case &c : cases) {
    Err e;
    EXPECT_FALSE(c.call(e)) << c.name;
    EXPECT_EQ(e.code, c.code) << c.name;
    if (*c.text) {
      EXPECT_STREQ(e.getErrMsg(), c.text) << c.name;
    }
  }
}

// File attachment fragments a receiver refuses, before it asks for a file
// or after its callback has begun receiving into one: a complete file of
// that name stays as it is.
struct RefusedFile {
  // Becomes part of the generated test name, so it may hold letters and digits but no spaces.
  const char *name;
  std::vector<Bytes> fragments; ///< after the body fragment, in one chunk
  int code;
  const char *text;
};

class PumpRefusedFiles : public ::testing::TestWithParam<RefusedFile> {};

// A file attachment fragment whose descriptor names another block size
// than the payload it carries (the last 36 + path bytes before it).
Bytes withBlockSize(Bytes fragment, uint32_t payload, size_t pathLength, uint32_t blockSize) {
  // Counting back from the end, the fragment holds the payload, the path and a 36-byte descriptor,
  // with the block size 28 bytes into the descriptor. For a payload of 4 and the 10 letters of
  // in/new.bin that is 22 bytes before the end. Both lengths must match those the fragment was
  // built with, or other bytes get overwritten.
  const size_t at = fragment.size() - payload - pathLength - 36 + 28;
  // The value is written with its low byte first: a block size of 8 becomes 08 00 00 00.
  for (int i = 0; i < 4; ++i) fragment[at + i] = static_cast<uint8_t>(blockSize >> (8 * i));
  return fragment;
}

TEST_P(PumpRefusedFiles, LeaveTheCompleteFileAlone) {
  FileLink link;
  writeFile(link.received.file("in/kept.bin"), "complete");
  // The row with a NUL in its name would mean this file if the name were cut at the NUL, so it has
  // to exist for the test to show that it is left alone.
  writeFile(link.received.file("a"), "complete");
  Buffer wire;
  // The body announces the total number of fragments, itself included. The rows must agree with
  // that: one attachment fragment is built with a total of 2, two with a total of 3.
  std::vector<Bytes> fragments{bodyFragment(1 + static_cast<uint32_t>(GetParam().fragments.size()))};
  fragments.insert(fragments.end(), GetParam().fragments.begin(), GetParam().fragments.end());
  appendChunk(wire, fragments, 1);
  IncomingChunk chunk;
  ASSERT_EQ(chunk.readHeader(wire), LogicalChunkHeader::kComplete);
  EXPECT_FALSE(link.server->processChunkPayload(chunk));
  ASSERT_EQ(link.serverRecord.errors.size(), 1u);
  EXPECT_EQ(link.serverRecord.errors[0].err.code, GetParam().code);
  EXPECT_STREQ(link.serverRecord.errors[0].err.getErrMsg(), GetParam().text);
  // The session is ended before the files are looked at, so that the clean-up of a receive already
  // begun is part of what is checked.
  link.server->abort();
  link.serverRef.reset();
  EXPECT_EQ(readFile(link.received.file("in/kept.bin")), "complete");
  EXPECT_EQ(readFile(link.received.file("a")), "complete");
  EXPECT_FALSE(exists(link.received.file("in/kept.bin.in-progress.tmp")));
}

// In BlocksPastTheSize, 8 bytes in blocks of 2 make four blocks, so a claim of five is refused. In
// ShortBlock, a 16-byte file in blocks of 8 must bring 8 bytes for block 0, but the fragment has
// 4. The two rows with a changed descriptor differ in whether a complete file already stands under
// the first name.
INSTANTIATE_TEST_SUITE_P(
    Table, PumpRefusedFiles,
    ::testing::Values(
        RefusedFile{"EmptyFileWithABlock",
                    {attachmentFragment(1, 2, 1, 0, 1, 0, 0x80, 0, 0, 0xA000000100000000ull, "in/kept.bin")},
                    kErrMalformed, "File attachment 1: blocks 0+1 outside a file of 0 bytes"},
        RefusedFile{"BlocksPastTheSize",
                    {attachmentFragment(1, 2, 1, 0, 5, 8, 0x80, 2, 0, 0xA000000100000000ull, "in/kept.bin")},
                    kErrMalformed, "File attachment 1: blocks 0+5 outside a file of 8 bytes"},
        // A block shorter than its block size would be written with the
        // bytes after it in the chunk.
        RefusedFile{"ShortBlock",
                    {withBlockSize(attachmentFragment(1, 2, 1, 0, 2, 16, 0x80, 4, 0, 0xA000000100000000ull, "in/new.bin"),
                                   4, 10, 8)},
                    kErrMalformed, "File attachment 1: block 0 of 4 bytes, expected 8"},
        RefusedFile{"NulInTheName",
                    {attachmentFragment(1, 2, 1, 0, 1, 8, 0x80, 8, 0, 0xA000000100000000ull, std::string("a\0b.bin", 7))},
                    kErrBadResponse, "Failed to prepare for receiving attachment a (the name holds a NUL byte)"},
        // Reassembly: a later piece of the attachment must repeat its kind
        // and its descriptor.
        RefusedFile{"KindChanged",
                    {attachmentFragment(1, 3, 1, 0, 2, 16, 0x80, 8, 0, 0xA000000100000000ull, "in/new.bin"),
                     attachmentFragment(2, 3, 1, 1, 2, 16, 0, 8)},
                    kErrMalformed, "Attachment 1: previosly knew isFile=1, this fragment says 0"},
        RefusedFile{"DescriptorChanged",
                    {attachmentFragment(1, 3, 1, 0, 2, 16, 0x80, 8, 0, 0xA000000100000000ull, "in/new.bin"),
                     attachmentFragment(2, 3, 1, 1, 2, 16, 0x80, 8, 0, 0xA000000100000000ull, "in/other.bin")},
                    kErrMalformed,
                    "File attachment 1: mismatch between previously known descriptor and the one from this fragment"},
        // The callback began receiving the complete file's name (a block
        // arrived), then the next piece is refused.
        RefusedFile{"RefusedAfterTheCallback",
                    {attachmentFragment(1, 3, 1, 0, 2, 16, 0x80, 8, 0, 0xA000000100000000ull, "in/kept.bin"),
                     attachmentFragment(2, 3, 1, 1, 2, 16, 0x80, 8, 0, 0xA000000100000000ull, "in/other.bin")},
                    kErrMalformed,
                    "File attachment 1: mismatch between previously known descriptor and the one from this fragment"}),
    [](const auto &info) { return std::string(info.param.name); });

// Hostile sequences of memory attachment fragments: what a receiver
// delivers (and with which attachment bytes), or the error it ends with.
struct Sequence {
  const char *name;
  std::vector<Bytes> fragments; // each in its own chunk
  int delivered;
  std::string attachment; // of the delivered message's attachment 1
  // A row that names an error is judged by that error alone; its delivered count and attachment
  // are then not looked at.
  std::string error;
};

// Ids for a second and a third message next to the one the fragment builders use by default.
// Exceeding a limit of two messages in reassembly takes three unfinished ones.
constexpr uint64_t kId2 = 0xA000000200000000ull, kId3 = 0xA000000300000000ull;

class PumpHostileSequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(PumpHostileSequences, NeitherCompleteEarlyNorHoldWithoutBound) {
  Link link;
  // Both limits are set low enough for rows of a few fragments to reach them, and high enough for
  // the remaining rows to stay below.
  link.server->limits.maxMessagesInReassembly = 2;
  link.server->limits.maxReassemblyBytes = 100;
  uint64_t chunkId = 1;
  for (const Bytes &f : GetParam().fragments) {
    Buffer wire;
    appendChunk(wire, {f}, chunkId++);
    IncomingChunk chunk;
    ASSERT_EQ(chunk.readHeader(wire), LogicalChunkHeader::kComplete);
    // Feeding stops at the first refused chunk, so a row with an error ends with exactly one error
    // recorded.
    if (!link.server->processChunkPayload(chunk)) break;
  }
  if (GetParam().error.empty()) {
    EXPECT_TRUE(link.serverRecord.errors.empty()) << link.serverRecord.errors[0].err.getErrMsg();
  } else {
    ASSERT_EQ(link.serverRecord.errors.size(), 1u);
    EXPECT_EQ(link.serverRecord.errors[0].err.code, kErrMalformed);
    EXPECT_EQ(link.serverRecord.errors[0].err.getErrMsg(), GetParam().error);
    return;
  }
  int delivered = 0;
  // Taking goes on until nothing is left, so a message delivered twice, or one too many, shows in
  // the count.
  for (Blob *m; (m = take(link.server)) != nullptr; ++delivered) {
    Buffer data;
    Err err;
    if (!GetParam().attachment.empty() && m->getMemAttachment(err, 1, data, false)) {
      const size_t n = data.getLength();
      EXPECT_EQ(std::string(static_cast<const char *>(data.pullup(SIZE_MAX)), n), GetParam().attachment);
    }
    EXPECT_EQ(m->text, "");
    m->release();
  }
  EXPECT_EQ(delivered, GetParam().delivered);
}

// When a piece is repeated the first copy stays, hence AAAABBBB although C arrived later, and the
// repeat does not count towards completion. ReassemblyBytes shows that declared sizes are what
// counts: the pieces bring 40 + 40 = 80 bytes, but the attachments announce 80 + 80 = 160 against
// a limit of 100. In PiecesLeavingAGap both pieces together cover 32 of 40 bytes, which is an
// error and not a shorter attachment.
INSTANTIATE_TEST_SUITE_P(
    Table, PumpHostileSequences,
    ::testing::Values(
        Sequence{"RepeatedPieceDoesNotComplete",
                 {bodyFragment(3), attachmentFragment(1, 3, 1, 0, 2, 8, 0, 4, 'A'),
                  attachmentFragment(1, 3, 1, 0, 2, 8, 0, 4, 'A')},
                 0, "", ""},
        Sequence{"RepeatedPieceThenTheLastOne",
                 {bodyFragment(3), attachmentFragment(1, 3, 1, 0, 2, 8, 0, 4, 'A'),
                  attachmentFragment(1, 3, 1, 0, 2, 8, 0, 4, 'C'), attachmentFragment(2, 3, 1, 1, 2, 8, 0, 4, 'B')},
                 1, "AAAABBBB", ""},
        Sequence{"RepeatedPieceUnderAnotherNumber",
                 {bodyFragment(3), attachmentFragment(1, 3, 1, 0, 2, 8, 0, 4, 'A'),
                  attachmentFragment(2, 3, 1, 0, 2, 8, 0, 4, 'C')},
                 0, "", ""},
        Sequence{"RepeatedBody", {bodyFragment(2), bodyFragment(2), attachmentFragment(1, 2, 1, 0, 1, 4, 0, 4, 'D')},
                 1, "DDDD", ""},
        Sequence{"TotalChanged", {bodyFragment(3), attachmentFragment(1, 4, 1, 0, 2, 8, 0, 4)}, 0, "",
                 "Fragment total changed from 3 to 4"},
        Sequence{"CompleteWithAnAttachmentShort",
                 {bodyFragment(3), attachmentFragment(1, 3, 1, 0, 5, 20, 0, 4), attachmentFragment(2, 3, 1, 1, 5, 20, 0, 4)},
                 0, "", "Attachment 1: message complete with 2 of 5 fragments"},
        Sequence{"TooManyInReassembly", {bodyFragment(2), bodyFragment(2, "", kId2), bodyFragment(2, "", kId3)}, 0, "",
                 "Too many messages in reassembly (limit 2)"},
        Sequence{"ReassemblyBytes",
                 {bodyFragment(3), attachmentFragment(1, 3, 1, 0, 2, 80, 0, 40), bodyFragment(3, "", kId2),
                  attachmentFragment(1, 3, 1, 0, 2, 80, 0, 40, 0x5A, kId2)},
                 0, "", "Attachment 1: attachments in reassembly exceed the session's limit of 100 bytes"},
        Sequence{"PiecesLeavingAGap",
                 {bodyFragment(3), attachmentFragment(1, 3, 1, 0, 2, 40, 0, 16), attachmentFragment(2, 3, 1, 1, 2, 40, 0, 16)},
                 0, "", "Attachment 1: fragment outside its total size"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PumpSendLimits, QueuedBytesAreBoundedAndTheRefusedMessageStaysWhole) {
  Link link;
  link.client->sendLimits.maxQueuedBytes = 100000;
  auto withAttachment = [](size_t n) {
    Blob *m = new Blob(100, "q", 1);
    Buffer data;
    data.append(patternBytes(n).data(), n);
    Err err;
    EXPECT_TRUE(m->addMemAttachment(err, 1, data));
    return m;
  };
  // The first 60000 bytes fit under 100000; a second attachment of that size would bring the queue
  // to at least 120000.
  send(link.client, withAttachment(60000));
  Blob *refused = withAttachment(60000);
  SendMessageOptions o;
  o.message = refused;
  Err err;
  EXPECT_FALSE(link.client->send(err, o));
  EXPECT_EQ(err.code, kErrNotAllowed);
  EXPECT_NE(std::string(err.getErrMsg()).find("Too many bytes queued for sending"), std::string::npos);
  FileStatInfo size;
  // A refused message still belongs to the caller with its attachment in place, which is why the
  // same object can be sent again below.
  EXPECT_EQ(refused->getAttachmentInfo(1, &size, nullptr), Message::AT_Memory);
  EXPECT_EQ(size.size, 60000u);
  link.flush(link.client, link.server);
  EXPECT_EQ(link.client->queuedBytes.load(), 0u);
  send(link.client, refused); // room again once the first went out
  link.flush(link.client, link.server);
  for (int i = 0; i < 2; ++i) {
    Blob *m = take(link.server);
    ASSERT_NE(m, nullptr);
    m->release();
  }
}

} // namespace

namespace {

// The body has not been serialized when the limit is checked, so its size has to be worked out
// from the object. Its 1000 letters alone exceed the limit of 200, and the refusal must come
// without turning the message into its wire form.
TEST(PumpSendLimits, ABodyInObjectFormCountsItsSerializedSize) {
  Link link;
  link.client->sendLimits.maxQueuedBytes = 200;
  Blob *big = new Blob(100, std::string(1000, 'b'), 1);
  SendMessageOptions o;
  o.message = big;
  Err err;
  EXPECT_FALSE(link.client->send(err, o));
  EXPECT_EQ(err.code, kErrNotAllowed);
  EXPECT_EQ(o.message, big);
  EXPECT_EQ(big->id, 0u);
  EXPECT_TRUE(big->flags & Message::MF_Deserialized); // still in object form
  EXPECT_EQ(big->text.size(), 1000u);
  EXPECT_EQ(link.client->queuedBytes.load(), 0u);
  // The failed send did not take the message over, so the test releases it itself.
  big->release();
  send(link.client, new Blob(100, std::string(100, 's'), 1)); // 64 + 100 fits
}

TEST(PumpSendLimits, ARefusedContinuationKeepsItsPlaceInTheConversation) {
  Link link;
  link.client->sendLimits.maxQueuedBytes = 1000;
  SendMessageOptions start;
  start.convID = ConvID_Start;
  send(link.client, new Blob(100, "first", 1), &start);
  // The successful send wrote the new conversation's id into the options, replacing ConvID_Start.
  const ConversationID conv = start.convID;
  ASSERT_NE(conv, ConvID_Start);
  send(link.client, new Blob(100, std::string(700, 'f'), 1)); // fills the queue

  // The texts alone come to 5 + 700 + 300 = 1005 bytes, above the limit of 1000, so this message
  // is refused until the queue has been flushed.
  Blob *next = new Blob(100, std::string(300, 'n'), 1);
  SendMessageOptions o;
  o.convID = conv;
  o.message = next;
  Err err;
  EXPECT_FALSE(link.client->send(err, o));
  EXPECT_EQ(err.code, kErrNotAllowed);
  EXPECT_EQ(next->id, 0u);
  // A refused starter draws no conversation.
  Blob *starter = new Blob(100, std::string(300, 's'), 1);
  SendMessageOptions s;
  s.convID = ConvID_Start;
  s.message = starter;
  err.clear();
  EXPECT_FALSE(link.client->send(err, s));
  EXPECT_EQ(s.convID, ConvID_Start);
  EXPECT_EQ(starter->id, 0u);
  starter->release();

  link.flush(link.client, link.server);
  err.clear();
  // The same options and message are used again after the flush, which works because the refusal
  // left both unchanged.
  ASSERT_TRUE(link.client->send(err, o)) << err.getErrMsg();
  // "first" was number 1 in the conversation. Had the refused attempt used up a number, this
  // message would be 3 and leave a gap.
  EXPECT_EQ(sequenceOf(o.messageId), 2u);
  link.flush(link.client, link.server);
  for (int i = 0; i < 2; ++i) {
    Blob *m = take(link.server);
    ASSERT_NE(m, nullptr);
    m->release();
  }
  // The two messages taken so far came without naming a conversation. The continuation is asked
  // for by its conversation id.
  ReceiveMessageOptions r;
  r.convID = conv;
  Blob *second = take(link.server, r);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text.size(), 300u);
  second->release();
}

} // namespace

namespace {

// A send refused at encode (its file attachment was closed after it was
// added) leaves the message, its options, the conversation and the end of
// session as they were: the same message goes out whole once the file is
// open again.
TEST(PumpSendLimits, ASendRefusedAtEncodeChangesNothing) {
  FileLink link;
  const std::string data = patternBytes(3 * 512 + 7, 5);
  AssetFile::Ref file = link.localFile("in/late.bin", data, 512, 1500000000);
  Err err;
  SendMessageOptions start;
  start.convID = ConvID_Start;
  send(link.client, new Blob(100, "first", 2), &start);
  const ConversationID conv = start.convID;
  const size_t conversationsBefore = link.client->conversations->size();
  const uint64_t queuedBefore = link.client->queuedBytes.load();

  Blob *next = new Blob(101, "with the file", 2);
  ASSERT_TRUE(next->addFileAttachment(err, 9, file, 0, nullptr, 0, 0)) << err.getErrMsg();
  // Adding requires an open file, so it is closed afterwards. That way the refusal comes from
  // within send, at a point where an id, a place in the conversation or the end of session could
  // already have been assigned.
  file->close();
  struct Case {
    const char *name;
    ConversationID conv;
    bool endOfSession;
    bool endsConversation;
  } cases[] = {{"continuation", conv, false, false},
               {"last of the conversation", conv, false, true},
               {"starter", ConvID_Start, false, false},
               {"end of session", 0, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The flags are set afresh for each case, so that the end-of-conversation mark of one case
    // does not carry over into the next.
    next->flags = Message::MF_Deserialized | (c.endsConversation ? Message::MF_EndsTheConversation : 0u);
    SendMessageOptions o;
    o.convID = c.conv;
    o.message = next;
    err.clear();
    if (c.endOfSession) {
      ASSERT_TRUE(o.becomeEndOfSessionMessage(err, 40));
    }
    EXPECT_FALSE(link.client->send(err, o));
    EXPECT_STREQ(err.getErrMsg(), "dataFile has not been open");
    EXPECT_EQ(o.message, next);
    EXPECT_EQ(o.convID, c.conv);
    EXPECT_EQ(o.messageId, 0u);
    EXPECT_EQ(next->id, 0u);
    EXPECT_TRUE(next->flags & Message::MF_Deserialized);
    EXPECT_EQ(next->text, "with the file");
    EXPECT_EQ(link.client->conversations->size(), conversationsBefore);
    // This matters most for the case that ends the conversation: the refused message must not
    // close it, since the later successful send continues it.
    EXPECT_NE(link.client->conversations->find(conv), nullptr);
    EXPECT_FALSE(link.client->stateFlags & SF_EndOfSession);
    // The value 40 is used again for the real end of session below, where it does get stored.
    // Finding it here would mean that the refused send had already recorded it.
    EXPECT_NE(link.client->endOfSessionValue, 40u);
    o.message = nullptr;
  }
  next->flags = Message::MF_Deserialized;
  EXPECT_EQ(link.client->queuedBytes.load(), queuedBefore);

  err.clear();
  uint32_t blockSize = 512;
  // The message refers to this same file object, so opening it again is enough and the attachment
  // need not be added a second time.
  ASSERT_TRUE(file->openExisting(err, blockSize, 0)) << err.getErrMsg();
  SendMessageOptions o;
  o.convID = conv;
  o.message = next;
  ASSERT_TRUE(link.client->send(err, o)) << err.getErrMsg();
  EXPECT_EQ(sequenceOf(o.messageId), 2u); // the refusals took no place in the conversation
  SendMessageOptions bye;
  ASSERT_TRUE(bye.becomeEndOfSessionMessage(err, 40));
  // The message that ends the session is queued after the one with the file, and a single flush
  // then carries both across.
  send(link.client, new Blob(102, "bye", 2), &bye);
  EXPECT_EQ(link.client->endOfSessionValue, 40u);
  link.flush(link.client, link.server);

  Blob *first = take(link.server);
  ASSERT_NE(first, nullptr);
  first->release();
  ReceiveMessageOptions r;
  r.convID = conv;
  Blob *got = take(link.server, r);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->text, "with the file");
  AssetFile::Ref arrived = got->getFileAttachment(err, 9, nullptr);
  ASSERT_TRUE(arrived) << err.getErrMsg();
  EXPECT_EQ(readFile(link.received.file("in/late.bin")), data);
  got->release();
  Blob *end = take(link.server);
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(end->flags & Message::MF_EndOfSession);
  end->release();
}

} // namespace
