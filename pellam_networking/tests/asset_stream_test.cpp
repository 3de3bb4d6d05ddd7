// The read stream over an asset file: prefix, file and suffix, positions,
// missing blocks with and without a callback, partial reads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AssetTestSupport.h"
#include "TestSupport.h"
#include "pellam_asset_stream.h"
#include "pellam_oneshotevent.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Reads a file that is still being received through a stream and compares the result with slices
// of the pattern the file was filled from, so a wrong offset or a stale block shows as a text
// mismatch. The fixture creates the file, arrive delivers chosen blocks, and readAll returns just
// the bytes the stream handed out. A stream must be initialised before it is read, and a read that
// meets a missing block depends on the callback given there. With prefix and suffix the positions
// run from 0 to 10 + 100 + 8 = 118.
const std::string kPrefix = "0123456789";
const std::string kSuffix = "-suffix-";

class AssetStreamTest : public ::testing::Test {
protected:
  // head() is followed only when there is an error; success gives an empty text.
  std::string messageOf(const ZnUtils::ErrorCode &e) { return e.isError() ? e.head()->message : ""; }

// A file of `size` bytes being received in blocks of 16, none arrived yet.
  AssetFile::Ref receiving(uint64_t size, const char *name = "s.bin") {
    AssetFile::Ref f = AssetFile::New();
    // Needed because one test writes blocks from a second thread while the stream reads.
    f->enableThreadSafety();
    EXPECT_TRUE(f->setPath(dir.path().c_str(), name));
    FileStatInfo info;
    info.size = size;
    uint32_t bs = 16;
    // The block size is passed by reference, hence the variable.
    EXPECT_TRUE(f->writeNew(err, bs, info, 0));
    return f;
  }
  void arrive(AssetFile &f, uint32_t first, uint32_t last) { arrive(f, first, last, data); }
  void arrive(AssetFile &f, uint32_t first, uint32_t last, const std::string &bytes) {
    // last is included. 100 bytes make blocks 0 to 6, and block 6 holds the remaining 4 bytes.
    for (uint32_t i = first; i <= last; ++i) f.writeBlock(i, PnTest::blockOf(bytes, 16, i).data());
  }
  std::string readAll(ReadStreamOverAssetFile &s, uint64_t n, ZnUtils::ErrorCode *error = nullptr) {
    std::string out(n, '\0');
    uint64_t got = 0;
    ZnUtils::ErrorCode e = s.read(out.data(), n, got);
    if (error) *error = e;
    // Cuts the string to what was really read, so short reads compare by length too. The bytes are
    // returned even when the read also gave an error.
    out.resize(got);
    return out;
  }

  PnTest::TempDir dir;
  Err err;
  const std::string data = PnTest::patternBytes(100);
};

TEST_F(AssetStreamTest, PrefixOnlyAndShortReads) {
  ReadStreamOverAssetFile s;
  AssetFile::Ref none;
  // An empty file reference is accepted: the stream then consists of the prefix alone.
  ASSERT_TRUE(s.initialize(kPrefix.data(), 10, none, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ("012", readAll(s, 3));
  EXPECT_EQ(3u, s.getPos());
  // Asks for 100 and gets the 7 bytes left after the first 3.
  EXPECT_EQ("3456789", readAll(s, 100));
  EXPECT_TRUE(s.isEOF());
  EXPECT_EQ("", readAll(s, 5));
}

TEST_F(AssetStreamTest, OneReadAcrossPrefixFileAndSuffix) {
  AssetFile::Ref f = receiving(data.size());
  arrive(*f, 0, 6);
  ReadStreamOverAssetFile s;
  ASSERT_TRUE(s.initialize(kPrefix.data(), 10, f, kSuffix.data(), 8, nullptr, nullptr));
  EXPECT_EQ(118u, s.getTotalSize());
  EXPECT_EQ(kPrefix + data + kSuffix, readAll(s, 1000));
  EXPECT_TRUE(s.isEOF());
  // Seeking: into the file, to the end, beyond it.
  ASSERT_TRUE(s.seek(10 + 50));
  EXPECT_EQ(data.substr(50, 5), readAll(s, 5));
  ASSERT_TRUE(s.seek(118));
  EXPECT_TRUE(s.isEOF());
  EXPECT_EQ(118u, s.getPos());
  // The end, 118, is a valid position, one beyond it is not, and a refused seek leaves the
  // position where it was.
  EXPECT_FALSE(s.seek(119));
  EXPECT_EQ(118u, s.getPos());
}

TEST_F(AssetStreamTest, MissingBlockWithoutCallbackFailsAfterTheBytesBeforeIt) {
  AssetFile::Ref f = receiving(data.size());
  arrive(*f, 0, 1);
  ReadStreamOverAssetFile s;
  ASSERT_TRUE(s.initialize(kPrefix.data(), 10, f, nullptr, 0, nullptr, nullptr));
  ZnUtils::ErrorCode e;
  // The read delivers 10 prefix bytes and two blocks of 16 before it reports the error, so the
  // position is 42 and nothing is lost or repeated on a retry.
  EXPECT_EQ(kPrefix + data.substr(0, 32), readAll(s, 100, &e));
  ASSERT_TRUE(e.isError());
  EXPECT_EQ("There are unreceived blocks and no callback was defined", messageOf(e));
  EXPECT_EQ(42u, s.getPos()); // the caller may retry from here
}

TEST_F(AssetStreamTest, PartialReadsReturnWhatTheyHaveOrWaitForTheFirstByte) {
  AssetFile::Ref f = receiving(data.size());
  arrive(*f, 0, 0);
  std::atomic<int> calls{0};
  // The callback is a lambda without captures, passed as a plain function, so its state travels
  // through the user pointer.
  struct Ctx {
    std::atomic<int> *calls;
    OneShotEvent *arrived;
  };
  OneShotEvent arrived;
  Ctx ctx{&calls, &arrived};
  auto wait = [](ReadStreamOverAssetFile *, void *user, ZnUtils::ErrorCode &) {
    auto *c = static_cast<Ctx *>(user);
    ++*c->calls;
    // The wait is bounded, so a block that does not arrive cannot hang the test.
    OneShotEventTestAccess::waitFor(*c->arrived, 5000);
  };
  ReadStreamOverAssetFile s;
  ASSERT_TRUE(s.initialize(nullptr, 0, f, nullptr, 0, wait, &ctx));
  s.enablePartialReadsMode(1);
  // Block 0 gave 16 bytes, and in partial mode that is enough to return; the callback is left
  // alone.
  EXPECT_EQ(data.substr(0, 16), readAll(s, 50)); // stops at the missing block
  EXPECT_EQ(0, calls.load());
  // Nothing copied yet: the read waits in the callback until the block arrives.
  std::thread sender([&] {
    // The delay gives the read below time to reach the missing block and enter the callback, which
    // the call count checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    arrive(*f, 1, 2);
    // Set after both blocks are stored, so the woken read finds bytes 16 to 47 and stops at block
    // 3.
    arrived.set();
  });
  EXPECT_EQ(data.substr(16, 32), readAll(s, 50));
  sender.join();
  EXPECT_GE(calls.load(), 1);
}

TEST_F(AssetStreamTest, CallbackErrorAbortsAndBadBlocksAreReported) {
  AssetFile::Ref f = receiving(data.size());
  // A callback ends the read by filling in the error; the stream passes that error on to the
  // caller unchanged.
  auto abort = [](ReadStreamOverAssetFile *, void *, ZnUtils::ErrorCode &error) {
    error = ZnUtils::ErrorCode("receiver", -7, "session ended");
  };
  ReadStreamOverAssetFile s;
  ASSERT_TRUE(s.initialize(nullptr, 0, f, nullptr, 0, abort, nullptr));
  ZnUtils::ErrorCode e;
  EXPECT_EQ("", readAll(s, 10, &e));
  EXPECT_EQ("session ended", messageOf(e));

  // The stream still holds its reference, but a closed file can no longer deliver blocks. The read
  // must report that instead of returning old data.
  f->close(); // the file goes away under the stream
  ZnUtils::ErrorCode closed;
  readAll(s, 10, &closed);
  ASSERT_TRUE(closed.isError());
  EXPECT_NE(std::string::npos, messageOf(closed).find("Failed to read block"));
}

TEST_F(AssetStreamTest, InitialisingAgainReadsTheNewFile) {
  AssetFile::Ref first = receiving(data.size());
  arrive(*first, 0, 6);
  // Another seed gives other bytes at the same offsets, so reading from the wrong file cannot go
  // unnoticed.
  const std::string other = PnTest::patternBytes(data.size(), 7);
  AssetFile::Ref second = receiving(other.size(), "t.bin");
  arrive(*second, 0, 6, other);
  ReadStreamOverAssetFile s;
  ASSERT_TRUE(s.initialize(nullptr, 0, first, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(data.substr(0, 5), readAll(s, 5));
  // Both reads fall into block 0. Initialising again must therefore reset the position and also
  // drop the block kept from the first file.
  ASSERT_TRUE(s.initialize(nullptr, 0, second, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(other.substr(0, 5), readAll(s, 5)); // not the first file's cached block
}

TEST_F(AssetStreamTest, UninitialisedStreamAndUnknownSize) {
  ReadStreamOverAssetFile s;
  ZnUtils::ErrorCode e;
  readAll(s, 1, &e);
  EXPECT_EQ("Stream not positioned anywhere", messageOf(e));
  // The largest value marks "no position"; 0 would look like a valid start.
  EXPECT_EQ(UINT64_MAX, s.getPos());
  AssetFile::Ref unknown = AssetFile::New(); // size -1
  EXPECT_FALSE(s.initialize(nullptr, 0, unknown, nullptr, 0, nullptr, nullptr));
}

} // namespace
