// Asset files: block layouts, receiving in any order under the in-progress
// name, completion, result codes, options of writeNew, closing, delivery
// records and names that must stay inside their folder.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AssetTestSupport.h"
#include "TestSupport.h"
#include "pellam_asset_file.h"
#include "pellam_networking_private/AssetFileImpl.h"
#include "pellam_networking_private/AssetPaths.h"
#include "pellam_networking_private/PassThroughCache.h"
#include "platform/PageStore.h"

using namespace Pellam;
using namespace Pellam::Networking;
using PnTest::exists;

namespace {

constexpr int64_t kSenderTime = 1600000000;

class AssetFileTest : public ::testing::Test {
protected:
  AssetFile::Ref receiver(const std::string &name) {
    AssetFile::Ref f = AssetFile::New();
    EXPECT_TRUE(f->setPath(dir.path().c_str(), name.c_str()));
    return f;
  }
  static FileStatInfo infoOf(uint64_t size, int64_t time = kSenderTime) {
    FileStatInfo info;
    info.size = size;
    info.modTime = time;
    return info;
  }
  std::string finalPath(const std::string &name) const { return dir.file(name); }
  std::string inProgress(const std::string &name) const { return dir.file(name) + ".in-progress.tmp"; }

  PnTest::TempDir dir;
  Err err;
};

struct LayoutCase {
  const char *name;
  uint64_t size;
  uint32_t requested;
  uint32_t blockSize;
  uint32_t blockCount;
  uint32_t lastBlock;
};

class AssetFileLayoutTest : public AssetFileTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AssetFileLayoutTest, NormalisesAndLaysOut) {
  const LayoutCase &c = GetParam();
  AssetFile::Ref f = receiver("f.bin");
  uint32_t bs = c.requested;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(c.size), AssetFile::Option_Truncate)) << err.getErrMsg();
  EXPECT_EQ(c.blockSize, bs); // written back to the caller
  EXPECT_EQ(c.blockSize, f->getBlockSize());
  EXPECT_EQ(c.blockCount, f->blockCount);
  EXPECT_EQ(c.lastBlock, f->getLastBlockSize());
}

INSTANTIATE_TEST_SUITE_P(Layouts, AssetFileLayoutTest,
                         ::testing::Values(LayoutCase{"size5_becomes8", 100, 5, 8, 13, 4},
                                           LayoutCase{"below8", 20, 1, 8, 3, 4},
                                           LayoutCase{"size65536_stays", 3 * 65536, 65536, 65536, 3, 65536},
                                           LayoutCase{"oneByteFile", 1, 65536, 65536, 1, 1},
                                           LayoutCase{"emptyFile", 0, 16, 16, 0, 16}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AssetFileTest, ReceivesOutOfOrderAndTakesTheFinalNameOnlyAtTheLastBlock) {
  const std::string data = PnTest::patternBytes(10 * 64 + 17);
  AssetFile::Ref f = receiver("sub.bin");
  uint32_t bs = 64;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(data.size()), AssetFile::Option_Truncate));
  ASSERT_EQ(11u, f->blockCount);
  EXPECT_TRUE(exists(inProgress("sub.bin")));
  EXPECT_EQ(inProgress("sub.bin"), f->getCurrentAbsolutePath());

  std::vector<char> out(64);
  EXPECT_EQ(kBlockNotArrived, f->readBlock(5, out.data()));
  const uint32_t order[] = {10, 3, 3, 0, 7, 1, 2, 4, 5, 6, 8};
  for (uint32_t i : order) {
    EXPECT_EQ(kBlockStored, f->writeBlock(i, PnTest::blockOf(data, 64, i).data())) << i;
    EXPECT_FALSE(exists(finalPath("sub.bin")));
  }
  EXPECT_EQ(17, f->readBlock(10, out.data())); // arrived blocks are served while receiving
  EXPECT_EQ(9u, f->getNumPresentBlocksFromStart(false));
  EXPECT_EQ(kBlockBadArgument, f->writeBlock(11, data.data())); // past the end
  EXPECT_EQ(kBlockBadArgument, f->writeBlock(0, nullptr));
  EXPECT_EQ(kBlockCompletedFile, f->writeBlock(9, PnTest::blockOf(data, 64, 9).data()));

  EXPECT_TRUE(exists(finalPath("sub.bin")));
  EXPECT_FALSE(exists(inProgress("sub.bin")));
  EXPECT_EQ(data, PnTest::readFile(finalPath("sub.bin")));
  EXPECT_EQ(kSenderTime, PnTest::mtimeOf(finalPath("sub.bin")));
  EXPECT_EQ(AF_Reading | AF_ReadOnly | AF_Complete, f->state & (AF_Reading | AF_ReadOnly | AF_Complete));
  EXPECT_EQ(kBlockWrongState, f->writeBlock(0, data.data()));
  EXPECT_EQ(data, PnTest::readAllBlocks(*f));
  EXPECT_EQ(kBlockBadArgument, f->readBlock(11, out.data()));
  EXPECT_EQ(kBlockBadArgument, f->readBlock(0, nullptr));
  f.reset();
  EXPECT_TRUE(exists(finalPath("sub.bin"))); // a complete file is only closed
}

TEST_F(AssetFileTest, ReleasingAnIncompleteReceiveLeavesNoFileUnderEitherName) {
  AssetFile::Ref f = receiver("new.bin");
  uint32_t bs = 8;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(24), AssetFile::Option_Truncate));
  EXPECT_EQ(kBlockStored, f->writeBlock(0, "abcdefgh"));
  f.reset();
  EXPECT_FALSE(exists(finalPath("new.bin")));
  EXPECT_FALSE(exists(inProgress("new.bin")));
}

// A receive over a complete file of the same name: the earlier file keeps
// its bytes until the new one is whole, whichever way the receive ends early.
struct EarlyEnd {
  const char *name;
  uint32_t options;
  void (*end)(AssetFile::Ref &);
};

class AssetFileEarlyEndTest : public AssetFileTest, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(AssetFileEarlyEndTest, LeavesTheEarlierCompleteFileAsItWas) {
  PnTest::writeFile(finalPath("kept.bin"), "complete copy");
  AssetFile::Ref f = receiver("kept.bin");
  uint32_t bs = 8;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(24), GetParam().options)) << err.getErrMsg();
  EXPECT_EQ("complete copy", PnTest::readFile(finalPath("kept.bin")));
  EXPECT_EQ(kBlockStored, f->writeBlock(2, "ABCDEFGH"));
  EXPECT_EQ("complete copy", PnTest::readFile(finalPath("kept.bin")));
  GetParam().end(f);
  f.reset();
  EXPECT_EQ("complete copy", PnTest::readFile(finalPath("kept.bin")));
  EXPECT_FALSE(exists(inProgress("kept.bin")));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AssetFileEarlyEndTest,
    ::testing::Values(EarlyEnd{"released", AssetFile::Option_Truncate, [](AssetFile::Ref &) {}},
                      EarlyEnd{"closed", AssetFile::Option_CreateNew, [](AssetFile::Ref &f) { f->close(); }},
                      EarlyEnd{"mismatchOfOptionEight", AssetFile::Option_OpenOrTruncateOnFileinfoMismatch,
                               [](AssetFile::Ref &) {}},
                      EarlyEnd{"abandonedAfterABlock", AssetFile::Option_Truncate,
                               [](AssetFile::Ref &f) { impl(*f).abandonReceive(); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AssetFileTest, ACompleteReceiveReplacesTheEarlierFileAtItsLastBlock) {
  PnTest::writeFile(finalPath("kept.bin"), "complete copy");
  AssetFile::Ref f = receiver("kept.bin");
  uint32_t bs = 8;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(16), AssetFile::Option_Truncate));
  EXPECT_EQ(kBlockStored, f->writeBlock(1, "ABCDEFGH"));
  EXPECT_EQ("complete copy", PnTest::readFile(finalPath("kept.bin")));
  EXPECT_EQ(kBlockCompletedFile, f->writeBlock(0, "abcdefgh"));
  EXPECT_EQ("abcdefghABCDEFGH", PnTest::readFile(finalPath("kept.bin")));
  EXPECT_EQ(kSenderTime, PnTest::mtimeOf(finalPath("kept.bin")));
  EXPECT_FALSE(exists(inProgress("kept.bin")));
}

TEST_F(AssetFileTest, OptionCreateNewRefusesALeftoverAndTruncateReusesIt) {
  PnTest::writeFile(inProgress("left.bin"), "leftover bytes");
  AssetFile::Ref f = receiver("left.bin");
  uint32_t bs = 8;
  EXPECT_FALSE(f->writeNew(err, bs, infoOf(8), AssetFile::Option_CreateNew));
  EXPECT_EQ(kErrFileIO, err.code);
  EXPECT_NE(std::string::npos, std::string(err.getErrMsg()).find("Failed to create "));
  Err err2;
  ASSERT_TRUE(f->writeNew(err2, bs, infoOf(8), AssetFile::Option_Truncate));
  EXPECT_EQ("", PnTest::readFile(inProgress("left.bin"))); // emptied
  EXPECT_EQ(kBlockCompletedFile, f->writeBlock(0, "12345678"));
  EXPECT_EQ("12345678", PnTest::readFile(finalPath("left.bin")));
}

TEST_F(AssetFileTest, OptionEightOpensAMatchingFileAndReceivesAMismatch) {
  PnTest::writeFile(finalPath("same.bin"), "0123456789");
  FileStatInfo here;
  here.modTime = kSenderTime;
  ASSERT_TRUE(here.updateFileModTime(finalPath("same.bin").c_str(), true));
  AssetFile::Ref f = receiver("same.bin");
  uint32_t bs = 4;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(10), AssetFile::Option_OpenOrTruncateOnFileinfoMismatch));
  EXPECT_TRUE(f->state & AF_Complete);
  EXPECT_TRUE(f->state & AF_ReadOnly);
  EXPECT_EQ(2u, f->getNumPresentBlocksFromStart(false)); // 4 became 8
  EXPECT_FALSE(exists(inProgress("same.bin")));
  // Asked again with another stamp: refused, the file stays.
  EXPECT_FALSE(f->writeNew(err, bs, infoOf(10, kSenderTime + 1), AssetFile::Option_OpenOrTruncateOnFileinfoMismatch));
  EXPECT_EQ(kErrState, err.code);
  EXPECT_NE(std::string::npos, std::string(err.getErrMsg()).find("does not match requested stamp/size"));

  AssetFile::Ref g = receiver("other.bin");
  PnTest::writeFile(finalPath("other.bin"), "different");
  Err err2;
  ASSERT_TRUE(g->writeNew(err2, bs, infoOf(10), AssetFile::Option_OpenOrTruncateOnFileinfoMismatch));
  EXPECT_TRUE(g->state & AF_Receiving);
  EXPECT_EQ("different", PnTest::readFile(finalPath("other.bin"))); // replaced only once complete
}

TEST_F(AssetFileTest, ArgumentAndStateErrors) {
  AssetFile::Ref f = receiver("e.bin");
  uint32_t bs = 0;
  EXPECT_FALSE(f->writeNew(err, bs, infoOf(8), 0));
  EXPECT_EQ(kErrInvalidArgument, err.code);
  struct Case {
    uint32_t options;
    int64_t time;
    const char *text;
  } cases[] = {{3, kSenderTime, "unspecified error"},
               {8, -1, "Option_OpenOrTruncateOnFileinfoMismatch requires a valid modification stamp"}};
  for (const Case &c : cases) {
    Err e;
    bs = 8;
    EXPECT_FALSE(f->writeNew(e, bs, infoOf(8, c.time), c.options));
    EXPECT_EQ(kErrInvalidArgument, e.code);
    EXPECT_STREQ(c.text, e.getErrMsg());
  }
  Err e1, e2, e3;
  bs = 8;
  ASSERT_TRUE(f->writeNew(e1, bs, infoOf(16), 0));
  EXPECT_FALSE(f->writeNew(e2, bs, infoOf(16), 0));
  EXPECT_STREQ("writeNew() already called", e2.getErrMsg());
  uint32_t rbs = 64;
  EXPECT_TRUE(f->openExisting(e3, rbs, 0)); // a reader may use the arrived blocks
  EXPECT_EQ(8u, rbs);
  EXPECT_FALSE(f->openExisting(e3, rbs, 1));
  EXPECT_EQ(kErrState, e3.code);
  Err held;
  held.setError(-810, "x", 1, "earlier");
  EXPECT_FALSE(f->openExisting(held, rbs, 0)); // an Err that holds an error does nothing
  EXPECT_EQ(-810, held.code);
}

TEST_F(AssetFileTest, EmptyFileTakesItsNameAtClose) {
  AssetFile::Ref f = receiver("empty.bin");
  uint32_t bs = 8;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(0), 0));
  EXPECT_EQ(kBlockBadArgument, f->writeBlock(0, "x"));
  f->close();
  EXPECT_TRUE(exists(finalPath("empty.bin")));
  EXPECT_FALSE(exists(inProgress("empty.bin")));
  EXPECT_EQ(kSenderTime, PnTest::mtimeOf(finalPath("empty.bin")));
  // After the close the path is composed again for a new receive.
  Err e;
  ASSERT_TRUE(f->writeNew(e, bs, infoOf(8), 0));
  EXPECT_EQ(kBlockCompletedFile, f->writeBlock(0, "abcdefgh"));
}

TEST_F(AssetFileTest, OpensAndReadsAnExistingFile) {
  const std::string data = PnTest::patternBytes(1000);
  PnTest::writeFile(finalPath("local.bin"), data);
  AssetFile::Ref f = receiver("local.bin");
  uint32_t bs = 100;
  ASSERT_TRUE(f->openExisting(err, bs, 0));
  EXPECT_EQ(104u, bs);
  EXPECT_EQ(10u, f->blockCount);
  EXPECT_EQ(data, PnTest::readAllBlocks(*f));
  EXPECT_EQ(kBlockWrongState, f->writeBlock(0, data.data())); // read-only

  AssetFile::Ref missing = receiver("none.bin");
  Err e;
  EXPECT_FALSE(missing->openExisting(e, bs, 0));
  EXPECT_EQ(kErrFileIO, e.code);
  EXPECT_NE(std::string::npos, std::string(e.getErrMsg()).find("Failed to open "));
}

TEST_F(AssetFileTest, FinalNameThatCannotBeTakenFailsAndLeavesNoInProgressFile) {
  ASSERT_EQ(0, ::mkdir(finalPath("taken").c_str(), 0700));
  PnTest::writeFile(finalPath("taken") + "/inside", "x"); // a folder that cannot be replaced
  AssetFile::Ref f = receiver("taken");
  uint32_t bs = 8;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(8), 0));
  EXPECT_EQ(kBlockFinalizeFailed, f->writeBlock(0, "abcdefgh"));
  EXPECT_TRUE(f->state & AF_Receiving);
  f.reset();
  EXPECT_FALSE(exists(inProgress("taken")));
  EXPECT_EQ("x", PnTest::readFile(finalPath("taken") + "/inside"));
}

TEST_F(AssetFileTest, WritesInPlaceWhenOpenedForReadAndWrite) {
  PnTest::writeFile(finalPath("rw.bin"), "0123456789abcdef");
  AssetFile::Ref f = receiver("rw.bin");
  uint32_t bs = 8;
  ASSERT_TRUE(f->openExisting(err, bs, 1));
  EXPECT_FALSE(f->state & AF_ReadOnly);
  EXPECT_EQ(kBlockStored, f->writeBlock(1, "ABCDEFGH"));
  EXPECT_EQ(kBlockBadArgument, f->writeBlock(2, "past end"));
  f.reset();
  EXPECT_EQ("01234567ABCDEFGH", PnTest::readFile(finalPath("rw.bin")));
}

TEST_F(AssetFileTest, DeliveryRecordCountsFromTheStartAndFreesItselfWhenFull) {
  AssetFile::Ref f = receiver("d.bin");
  uint32_t bs = 8;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(80), 0));
  f->startDeliveryTracking();
  const std::string data = PnTest::patternBytes(80);
  for (uint32_t i = 0; i < 10; ++i) f->writeBlock(i, PnTest::blockOf(data, 8, i).data());
  EXPECT_FALSE(f->allDataBlocksDelivered());
  f->markBlocksDelivered(2, 3);
  EXPECT_EQ(0u, f->getNumPresentBlocksFromStart(true));
  f->markBlocksDelivered(0, 2);
  EXPECT_EQ(5u, f->getNumPresentBlocksFromStart(true));
  f->markBlocksDelivered(5, 100); // bits beyond the record are ignored
  EXPECT_TRUE(f->allDataBlocksDelivered());
  EXPECT_EQ(10u, f->getNumPresentBlocksFromStart(true));
}

// Writers and a reader of arrived blocks at once, across the rename and
// reopen at completion (block I/O runs outside the file lock); also with
// pass-through caching, whose runs go to disk and leave the cache while
// blocks are still written and read.
struct ConcurrentCase {
  const char *name;
  uint32_t blockSize;
  uint32_t blocks;
  bool passThrough;
};

class AssetFileConcurrentTest : public AssetFileTest, public ::testing::WithParamInterface<ConcurrentCase> {};

TEST_P(AssetFileConcurrentTest, TakesBlocksFromSeveralThreadsWhileOneReadsThem) {
  const ConcurrentCase &c = GetParam();
  const std::string data = PnTest::patternBytes(static_cast<size_t>(c.blocks) * c.blockSize - 3);
  AssetFile::Ref f = receiver("mt.bin");
  f->enableThreadSafety();
  uint32_t bs = c.blockSize;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(data.size()), 0));
  if (c.passThrough) f->enablePassThroughCaching();
  std::atomic<int> completions{0};
  std::vector<std::thread> writers;
  for (uint32_t t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (uint32_t i = t; i < c.blocks; i += 4)
        if (f->writeBlock(i, PnTest::blockOf(data, bs, i).data()) == kBlockCompletedFile) ++completions;
    });
  uint32_t verified = 0, mismatches = 0;
  std::atomic<bool> written{false};
  std::thread reader([&] {
    std::vector<char> block(bs);
    // Bounded in time, not in rounds: on a loaded machine the writers may
    // take longer than any fixed number of polls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool last = false; verified < c.blocks && !last && std::chrono::steady_clock::now() < deadline;) {
      last = written.load(); // one more pass after the writers are done
      const uint32_t present = f->getNumPresentBlocksFromStart(false);
      for (; verified < present; ++verified) {
        const std::string expected = PnTest::blockOf(data, bs, verified);
        if (f->readBlock(verified, block.data()) != static_cast<int32_t>(expected.size()) ||
            expected != std::string(block.data(), expected.size()))
          ++mismatches;
      }
    }
  });
  for (auto &w : writers) w.join();
  written = true;
  reader.join();
  EXPECT_EQ(1, completions.load());
  EXPECT_EQ(c.blocks, verified);
  EXPECT_EQ(0u, mismatches);
  EXPECT_EQ(data, PnTest::readFile(finalPath("mt.bin")));
  EXPECT_EQ(data, PnTest::readAllBlocks(*f));
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetFileConcurrentTest,
                         ::testing::Values(ConcurrentCase{"SmallBlocks", 16, 400, false},
                                           ConcurrentCase{"PassingThroughInRuns", 65536, 200, true}),
                         [](const ::testing::TestParamInfo<ConcurrentCase> &i) { return std::string(i.param.name); });

// Names that arrive with a file must not leave the receiving folder.
TEST(AssetPathsTest, HostileNamesAreRefused) {
  const char *refused[] = {"..", "../x", "a/../../x", "/../x", "//etc/passwd", "\\\\server\\x", "c:x", "C:/x",
                           "a\\..\\..\\x", ":1", ":1/../x", ":1x/y", ":1..", ""};
  for (const char *name : refused) {
    EXPECT_FALSE(isSafeSpecificPath(name, std::strlen(name))) << name;
    ZnUtils::CharString out;
    EXPECT_FALSE(composeAssetPath("/base", name, out)) << name;
  }
  EXPECT_FALSE(isSafeSpecificPath("a\0b", 3));
  const std::pair<const char *, const char *> accepted[] = {{"x.bin", "/base/x.bin"},
                                                            {"/x.bin", "/base/x.bin"},
                                                            {"sub\\x.bin", "/base/sub/x.bin"},
                                                            {"./a/b", "/base/a/b"},
                                                            {":1-2-3-4-00AB", "/base/-2-3-4-00AB.tmp"}};
  for (const auto &[name, path] : accepted) {
    ZnUtils::CharString out;
    ASSERT_TRUE(composeAssetPath("/base", name, out)) << name;
    EXPECT_STREQ(path, out.c_str());
  }
}

TEST_F(AssetFileTest, NamesThatLeadOutOrClashAreRefused) {
  PnTest::TempDir outside;
  ASSERT_EQ(0, ::symlink(outside.path().c_str(), dir.file("escape").c_str()));
  AssetFile::Ref f = receiver("escape/x.bin");
  uint32_t bs = 8;
  EXPECT_FALSE(f->writeNew(err, bs, infoOf(8), 0));
  EXPECT_EQ(kErrInvalidArgument, err.code);
  EXPECT_FALSE(exists(outside.file("x.bin")));
  EXPECT_FALSE(exists(outside.file("x.bin.in-progress.tmp")));

  // A link planted at the in-progress name is not written through.
  PnTest::writeFile(outside.file("victim"), "keep");
  ASSERT_EQ(0, ::symlink(outside.file("victim").c_str(), inProgress("y.bin").c_str()));
  AssetFile::Ref g = receiver("y.bin");
  Err e;
  EXPECT_FALSE(g->writeNew(e, bs, infoOf(8), 0));
  EXPECT_EQ(kErrFileIO, e.code);
  EXPECT_EQ("keep", PnTest::readFile(outside.file("victim")));

  // Another file's in-progress name is not a final name: two receives
  // would write one file.
  PnTest::writeFile(inProgress("z.bin"), "another receive");
  AssetFile::Ref clash = receiver("z.bin.in-progress.tmp");
  Err e2;
  EXPECT_FALSE(clash->writeNew(e2, bs, infoOf(8), 0));
  EXPECT_EQ(kErrInvalidArgument, e2.code);
  EXPECT_STREQ("z.bin.in-progress.tmp ends in the name of a file being received", e2.getErrMsg());
  EXPECT_EQ("another receive", PnTest::readFile(inProgress("z.bin")));

  AssetFile::Ref bad = AssetFile::New();
  EXPECT_FALSE(bad->setPath(dir.path().c_str(), "../x.bin"));
  EXPECT_FALSE(bad->setPath(dir.path().c_str(), std::string(256, 'a').c_str()));
}

// The folder of a received name swapped for a link to another folder while
// the file is on its way: the file still completes in, or is removed from,
// the folder it was made in, and nothing of the other folder is touched (a
// planted file there under the in-progress name neither takes the final
// name nor is removed).
TEST_F(AssetFileTest, AFolderSwappedForALinkMidReceiveIsNotFollowed) {
  for (const bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "completed" : "abandoned");
    PnTest::TempDir folder, outside;
    ASSERT_EQ(0, ::mkdir(folder.file("sub").c_str(), 0755));
    AssetFile::Ref f = AssetFile::New();
    ASSERT_TRUE(f->setPath(folder.path().c_str(), "sub/f.bin"));
    const std::string data = PnTest::patternBytes(16);
    uint32_t bs = 8;
    ASSERT_TRUE(f->writeNew(err, bs, infoOf(data.size()), AssetFile::Option_Truncate));
    EXPECT_EQ(kBlockStored, f->writeBlock(0, data.data()));
    ASSERT_EQ(0, ::rename(folder.file("sub").c_str(), folder.file("moved").c_str()));
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), folder.file("sub").c_str()));
    PnTest::writeFile(outside.file("f.bin.in-progress.tmp"), "planted");
    if (complete) {
      EXPECT_EQ(kBlockCompletedFile, f->writeBlock(1, data.data() + 8));
      EXPECT_EQ(data, PnTest::readFile(folder.file("moved/f.bin")));
      EXPECT_EQ(kSenderTime, PnTest::mtimeOf(folder.file("moved/f.bin")));
    }
    f.reset();
    EXPECT_FALSE(exists(folder.file("moved/f.bin.in-progress.tmp")));
    EXPECT_EQ(complete, exists(folder.file("moved/f.bin")));
    EXPECT_FALSE(exists(outside.file("f.bin")));
    EXPECT_EQ("planted", PnTest::readFile(outside.file("f.bin.in-progress.tmp")));
  }
}

TEST_F(AssetFileTest, AnnouncedSizesAreCheckedBeforeAnythingIsMade) {
  struct Case {
    uint64_t size;
    uint32_t blockSize;
    int32_t code;
  } cases[] = {{1ull << 40, 8, kErrInvalidArgument},            // more than 2^32 blocks
               {UINT64_MAX - 1, 1u << 20, kErrInvalidArgument}}; // beyond any offset
  for (const Case &c : cases) {
    AssetFile::Ref f = receiver("huge.bin");
    Err e;
    uint32_t bs = c.blockSize;
    EXPECT_FALSE(f->writeNew(e, bs, infoOf(c.size), 0)) << c.size;
    EXPECT_EQ(c.code, e.code) << c.size;
    EXPECT_FALSE(exists(inProgress("huge.bin")));
  }
  // A size beyond the free space is taken: nothing is made for it until
  // its blocks arrive (a write that finds the disk full fails then).
  AssetFile::Ref f = receiver("huge.bin");
  Err e;
  uint32_t bs = 1u << 20;
  EXPECT_TRUE(f->writeNew(e, bs, infoOf(1ull << 50), 0)) << (e.getErrMsg() ? e.getErrMsg() : "");
  EXPECT_TRUE(exists(inProgress("huge.bin")));
  f.reset();
  EXPECT_FALSE(exists(inProgress("huge.bin")));
}

} // namespace

namespace {

// Runs of 4 blocks of 1 MiB in a file of 10: write-back of a run once it is
// written from the start of the file (the rest with the last block, once),
// dropping of
// a run once it is read from the start (with the run before it).
TEST(PassThroughCacheTest, HandsOutRunsFromTheStartOfTheFile) {
  struct Step {
    bool write;
    int block; ///< -1: the file is complete
    bool due;
    uint32_t firstMiB, endMiB;
  };
  const Step steps[] = {
      {true, 1, false, 0, 0},  {true, 3, false, 0, 0},  {true, 2, false, 0, 0}, {true, 0, true, 0, 4},
      {true, 5, false, 0, 0},  {true, 6, false, 0, 0},  {true, 8, false, 0, 0}, {true, 7, false, 0, 0},
      {true, 4, true, 4, 8},   {true, 9, true, 8, 10},  {true, -1, false, 0, 0},
      {false, 0, false, 0, 0}, {false, 2, false, 0, 0}, {false, 3, false, 0, 0}, {false, 1, true, 0, 4},
      {false, 4, false, 0, 0}, {false, 5, false, 0, 0}, {false, 6, false, 0, 0}, {false, 7, true, 0, 8},
      {false, 9, false, 0, 0}, {false, 8, true, 4, 10}, {false, 8, false, 0, 0},
  };
  constexpr uint64_t MiB = 1u << 20;
  PassThroughCache cache;
  ASSERT_TRUE(cache.reset(1u << 20, 10));
  BlockBits present;
  ASSERT_TRUE(present.resize(10));
  int n = 0;
  for (const Step &s : steps) {
    PassThroughCache::ByteRange r;
    bool due;
    if (s.write) {
      if (s.block >= 0) present.setRange(static_cast<uint32_t>(s.block), 1, true);
      due = cache.noteWritten(s.block >= 0 ? &present : nullptr, r);
    } else {
      due = cache.noteRead(static_cast<uint32_t>(s.block), r);
    }
    ASSERT_EQ(s.due, due) << "step " << n;
    if (due) {
      EXPECT_EQ(s.firstMiB * MiB, r.offset) << "step " << n;
      EXPECT_EQ((s.endMiB - s.firstMiB) * MiB, r.length) << "step " << n;
    }
    ++n;
  }
}

} // namespace

namespace {

// The bit records a peer sizes by announcing a block count: reads, leading
// counts and growth across pages, and no memory for bits never set.
TEST(BlockBitsTest, ReadsSetsAndCountsAcrossPagesItTakesOnlyWhenSet) {
  constexpr uint32_t kPage = BlockBits::kPageWords * 64;
  struct Case {
    const char *name;
    uint32_t bits;
    std::vector<std::pair<uint32_t, uint32_t>> set; // first, count
    uint32_t leading;
    bool all;
  } cases[] = {
      {"empty record", 0, {}, 0, true},
      {"nothing set", 100, {}, 0, false},
      {"partial last word, all set", 100, {{0, 100}}, 100, true},
      {"a gap in the first word", 100, {{0, 10}, {11, 89}}, 10, false},
      {"runs past the end are cut", 70, {{0, 1000}}, 70, true},
      {"first page whole, second absent", 3 * kPage, {{0, kPage}, {2 * kPage, 5}}, kPage, false},
      {"across a page boundary", 2 * kPage + 3, {{0, kPage - 1}, {kPage - 1, kPage + 4}}, 2 * kPage + 3, true},
      {"top bit of the largest record", UINT32_MAX, {{0, 64}, {UINT32_MAX - 1, 1}}, 64, false},
  };
  for (const Case &c : cases) {
    BlockBits b;
    ASSERT_TRUE(b.resize(c.bits)) << c.name;
    for (auto [first, count] : c.set) EXPECT_TRUE(b.setRange(first, count, true)) << c.name;
    EXPECT_EQ(c.leading, b.countLeadingSet()) << c.name;
    EXPECT_EQ(c.all, b.allSet()) << c.name;
    for (auto [first, count] : c.set) {
      EXPECT_TRUE(b.test(first)) << c.name;
      if (count > 1 && first + count - 1 < c.bits) {
        EXPECT_TRUE(b.test(first + count - 1)) << c.name;
      }
    }
    EXPECT_FALSE(b.test(c.bits)) << c.name;
  }

  // Clearing lowers the count again; growing keeps what was set and the
  // new bits read clear, also in a last page taken shorter than a page.
  BlockBits b;
  ASSERT_TRUE(b.resize(100));
  b.setRange(0, 100, true);
  ASSERT_TRUE(b.allSet());
  b.setRange(40, 1, false);
  EXPECT_EQ(40u, b.countLeadingSet());
  b.setRange(40, 1, true);
  ASSERT_TRUE(b.resize(kPage + 10));
  EXPECT_EQ(100u, b.countLeadingSet());
  EXPECT_TRUE(b.test(99));
  EXPECT_FALSE(b.test(100));
  b.setRange(100, kPage - 90, true);
  EXPECT_TRUE(b.allSet());
  ASSERT_TRUE(b.resize(50));
  ASSERT_TRUE(b.resize(200));
  EXPECT_EQ(50u, b.countLeadingSet());
  EXPECT_FALSE(b.test(60));
}

// What setting a bit would take, which a receive is charged before the
// block is written: the bit's page, and the room the table of pages needs
// to reach it (a far bit of a large record costs the table up to it).
TEST(BlockBitsTest, SettingABitCostsItsPageAndTheTablesGrowth) {
  constexpr size_t kPage = BlockBits::kPageWords * 8;
  BlockBits b;
  ASSERT_TRUE(b.resize(UINT32_MAX)); // 131,072 pages
  struct Step {
    uint32_t bit;
    size_t bytes;
  } steps[] = {
      {0, kPage + 8},                          // a table of one
      {1, 0},                                  // its page is taken
      {BlockBits::kPageWords * 64, kPage + 8}, // the table doubles to two
      {UINT32_MAX - 1, kPage + (131072 - 2) * 8},
      {BlockBits::kPageWords * 64 * 1000, kPage},
  };
  for (const Step &s : steps) {
    EXPECT_EQ(s.bytes, b.bytesToSet(s.bit)) << s.bit;
    ASSERT_TRUE(b.setRange(s.bit, 1, true));
  }
  BlockBits small;
  ASSERT_TRUE(small.resize(100));
  EXPECT_EQ(16u + 8u, small.bytesToSet(99)); // a short last page of two words
}

// Whole pages come from the page store and go back to it when the record
// is cut or cleared (the store returns them to the system); a short last
// page is the heap's until the record grows past it. Bits cut away read
// clear when they are in range again, also in a page taken anew.
TEST(BlockBitsTest, WholePagesGoBackToTheStoreWhenCutOrCleared) {
  constexpr uint32_t kPage = BlockBits::kPageWords * 64;
  const size_t before = Platform::storePagesHeld();
  BlockBits b;
  ASSERT_TRUE(b.resize(10 * kPage + 100));
  ASSERT_TRUE(b.setRange(0, 10 * kPage + 100, true));
  EXPECT_EQ(before + 10, Platform::storePagesHeld());
  ASSERT_TRUE(b.resize(3 * kPage + 5)); // inside the fourth page
  EXPECT_EQ(before + 4, Platform::storePagesHeld());
  ASSERT_TRUE(b.resize(10 * kPage));
  EXPECT_EQ(3 * kPage + 5, b.countLeadingSet());
  EXPECT_FALSE(b.test(3 * kPage + 5));
  ASSERT_TRUE(b.setRange(9 * kPage, 1, true));
  EXPECT_FALSE(b.test(9 * kPage + 1));
  EXPECT_EQ(before + 5, Platform::storePagesHeld());
  b.clear();
  EXPECT_EQ(before, Platform::storePagesHeld());

  BlockBits small;
  ASSERT_TRUE(small.resize(100));
  ASSERT_TRUE(small.setRange(0, 100, true));
  EXPECT_EQ(before, Platform::storePagesHeld());
  ASSERT_TRUE(small.resize(kPage + 10));
  EXPECT_EQ(before + 1, Platform::storePagesHeld());
  EXPECT_EQ(100u, small.countLeadingSet());
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// What the heap and the page store hold.
size_t bytesInUse() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd + Platform::storePagesHeld() * Platform::kStorePageBytes;
}

// A 72-byte message announcing 2^32 small blocks once made the receiver
// take 512 MiB for the present record and as much for the delivered one
// before any block came; here 2^27 blocks of 8 bytes (a sparse file).
TEST_F(AssetFileTest, AnAnnouncedBlockCountTakesNoMemoryBeforeBlocksArrive) {
  const size_t before = bytesInUse();
  AssetFile::Ref f = receiver("sparse.bin");
  uint32_t bs = 8;
  ASSERT_TRUE(f->writeNew(err, bs, infoOf(uint64_t(8) << 27), 0)) << err.getErrMsg();
  ASSERT_EQ(8u, bs);
  f->startDeliveryTracking();
  const std::string block(8, 'x');
  EXPECT_EQ(kBlockStored, f->writeBlock(0, block.data()));
  EXPECT_EQ(kBlockStored, f->writeBlock((1u << 27) - 1, block.data()));
  f->markBlocksDelivered(0, 1);
  EXPECT_EQ(1u, f->getNumPresentBlocksFromStart(false));
  EXPECT_EQ(1u, f->getNumPresentBlocksFromStart(true));
  EXPECT_LT(bytesInUse() - before, size_t(2) << 20);
  f->close();
}
#endif

} // namespace
