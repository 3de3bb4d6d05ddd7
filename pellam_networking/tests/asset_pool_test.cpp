// The asset file pool: one object per path, ephemeral files in memory or in
// spill files, spill buffers and their threshold, names, the index.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "AssetTestSupport.h"
#include "TestSupport.h"
#include "pellam_asset_pool.h"
#include "pellam_networking_private/OpenHashIndex.h"
#include "pellam_utils.h"

using namespace Pellam;
using namespace Pellam::Networking;
using PnTest::exists;

namespace {

// ":%u-%u-%u-%u-" followed by 16 upper-case hexadecimal digits.
bool isEphemeralName(const std::string &name) {
  // The cursor runs through both loops and starts past the colon. For ":9-1-2-3-0000000000000042",
  // 25 characters long, the four groups move it to 9, which leaves the 16 digits.
  size_t i = 1;
  if (name.empty() || name[0] != ':') return false;
  for (int group = 0; group < 4; ++group) {
    const size_t start = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    // A group without digits is refused because the cursor did not move. The range test comes
    // before name[i++], so the dash is read, and stepped over, only inside the string.
    if (i == start || i >= name.size() || name[i++] != '-') return false;
  }
  // The cursor is at most name.size() here, so the unsigned subtraction cannot wrap. An exact 16
  // also refuses trailing characters.
  if (name.size() - i != 16) return false;
  for (; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i])) && !(name[i] >= 'A' && name[i] <= 'F')) return false;
  return true;
}

// Each test gets a fresh pool with ephemeral support and its spill folder already set. Tests that
// need a bare pool, or one with another folder, make their own.
class AssetPoolTest : public ::testing::Test {
protected:
  void SetUp() override {
    pool.enableThreadSafety();
    pool.enableEphemeralAndSpillBufferSupport(7);
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a pool
    // without its folder.
    ASSERT_TRUE(pool.setEphemeralStorageDirectory(err, storage.path().c_str()));
  }
  // The data file of an ephemeral name in the storage folder.
  std::string spillPathOf(const char *name) const { return storage.file(std::string(name + 2) + ".tmp"); }

  // Members are destroyed in reverse order: the pool goes first, while both folders still exist
  // for its clean-up.
  PnTest::TempDir dir, storage;
  Err err;
  AssetFilePool pool;
};

TEST_F(AssetPoolTest, OneObjectPerPathWhileReferenced) {
  AssetFile::Ref a = pool.newAssetFile(dir.path().c_str(), "x.bin", nullptr);
  AssetFile::Ref b = pool.newAssetFile(dir.path().c_str(), "x.bin", nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  // Two references, from a and b. The pool's own record of the object adds nothing to the count,
  // otherwise the object could not end with its last user.
  EXPECT_EQ(2, a->debugGetCurrentRefCount());
  // Another split of the same absolute path finds the object made first.
  AssetFile::Ref c = pool.newAssetFile((dir.path() + "/").c_str(), "/x.bin", nullptr);
  EXPECT_EQ(a.get(), c.get());
  // The object keeps the split it was made with: c asked for "/x.bin" but sees the first caller's
  // "x.bin".
  EXPECT_STREQ("x.bin", c->getSpecificPath());
  a.reset();
  b.reset();
  c.reset();
  // With a, b and c released the path is free again, so this call starts a new count at 1.
  AssetFile::Ref d = pool.newAssetFile(dir.path().c_str(), "x.bin", nullptr);
  EXPECT_EQ(1, d->debugGetCurrentRefCount());
  // Refused paths give an empty reference: a step to the parent folder, a relative base, and a
  // name of 256 characters, one more than the 255 that usual Linux file systems allow.
  EXPECT_FALSE(pool.newAssetFile(dir.path().c_str(), "../x.bin", nullptr));
  EXPECT_FALSE(pool.newAssetFile("relative", "x.bin", nullptr));
  EXPECT_FALSE(pool.newAssetFile(dir.path().c_str(), std::string(256, 'n').c_str(), nullptr));
}

TEST_F(AssetPoolTest, ListsOwnedObjectsRegularFirstAndByTag) {
  // The tags are told apart by address; the values of the two integers play no part.
  int tagA = 0, tagB = 0;
  Buffer bytes;
  bytes.append("abc", 3);
  uint32_t bs = 8;
  // The ephemeral file is made before the regular ones, so finding it last in the list shows that
  // the order is by kind and not by creation.
  AssetFile::Ref e = pool.newEphemeralAssetFile(err, bs, bytes, 0, &tagA);
  AssetFile::Ref r1 = pool.newAssetFile(dir.path().c_str(), "1", &tagA);
  AssetFile::Ref r2 = pool.newAssetFile(dir.path().c_str(), "2", &tagB);
  AssetFilePool::RefTable all;
  pool.listOwnedObjects(nullptr, all);
  ASSERT_EQ(3, all.count);
  EXPECT_EQ(e.get(), all.data[2].get()); // ephemeral files come last
  AssetFilePool::RefTable onlyA;
  pool.listOwnedObjects(&tagA, onlyA);
  // tagA was given to e and r1. The regular file comes first here too, so r1 is at index 0.
  ASSERT_EQ(2, onlyA.count);
  EXPECT_EQ(r1.get(), onlyA.data[0].get());
  EXPECT_EQ(&tagB, AssetFilePool::getPoolTag(r2));
  EXPECT_EQ(nullptr, AssetFilePool::getPoolTag(AssetFile::Ref()));
}

// The fourth argument is the spill threshold: 0 keeps these 100 bytes in memory, -1 sends them to
// a file at once.
TEST_F(AssetPoolTest, EphemeralFromABufferInMemoryOrSpilledAtOnce) {
  const std::string data = PnTest::patternBytes(100);
  Buffer inMemory;
  inMemory.append(data.data(), data.size());
  uint32_t bs = 30;
  AssetFile::Ref m = pool.newEphemeralAssetFile(err, bs, inMemory, 0, nullptr);
  ASSERT_TRUE(m) << err.getErrMsg();
  // The pool takes the bytes out of the caller's buffer, so a second file needs a buffer filled
  // anew.
  EXPECT_TRUE(inMemory.isEmpty());
  // The block size goes in and out by reference: 30 was asked for, 32 is used. Callers must
  // compute block offsets with the returned value.
  EXPECT_EQ(32u, bs);
  EXPECT_TRUE(m->memoryFlags & 1);
  EXPECT_TRUE(m->state & AF_Complete);
  EXPECT_EQ(data, PnTest::readAllBlocks(*m));
  EXPECT_TRUE(isEphemeralName(m->getSpecificPath())) << m->getSpecificPath();

  Buffer spilled;
  spilled.append(data.data(), data.size());
  AssetFile::Ref s = pool.newEphemeralAssetFile(err, bs, spilled, -1, nullptr);
  ASSERT_TRUE(s);
  // One side is a std::string, so the names are compared by their characters and not as two
  // pointers.
  EXPECT_NE(std::string(m->getSpecificPath()), s->getSpecificPath());
  // The path is worked out while s is alive, because the name belongs to the object that is
  // released below.
  const std::string path = spillPathOf(s->getSpecificPath());
  EXPECT_FALSE(s->memoryFlags & 1);
  EXPECT_EQ(data, PnTest::readFile(path));
  EXPECT_EQ(0600, PnTest::modeOf(path));
  EXPECT_EQ(data, PnTest::readAllBlocks(*s));
  // This is the last reference, and dropping it removes the data file.
  s.reset();
  EXPECT_FALSE(exists(path));
}

// A threshold of 1 stands for 1024 bytes, and reaching it is enough: 1000 + 23 = 1023 bytes stay
// in memory, one more makes 1024 and moves everything.
TEST_F(AssetPoolTest, SpillBufferKeeps1023BytesAndMovesAllAtThe1024th) {
  SpillBuffer spill;
  ASSERT_TRUE(pool.initializeSpillBuffer(err, spill, 1));
  const std::string data = PnTest::patternBytes(1024);
  ASSERT_TRUE(spill.append(data.data(), 1000));
  ASSERT_TRUE(spill.append(data.data() + 1000, 23));
  EXPECT_FALSE(spill.isSpilled());
  EXPECT_EQ(1023u, spill.getLength());
  ASSERT_TRUE(spill.append(data.data() + 1023, 1));
  EXPECT_TRUE(spill.isSpilled());
  EXPECT_EQ(1024u, spill.getLength());
  // The spill file is the only entry of the storage folder.
  ZnUtils::DirectoryListing listing;
  ASSERT_TRUE(ZnUtils::listDirectory(listing, (storage.path() + "/*").c_str()));
  ASSERT_EQ(1, listing.count());
  const std::string path = listing.nextFile();
  // The file holds the 1023 earlier bytes as well as the last one, in order, so nothing is left
  // behind in memory.
  EXPECT_EQ(data, PnTest::readFile(path));
  EXPECT_EQ(0600, PnTest::modeOf(path));
  // Handed to an ephemeral file, the spill file becomes its data.
  uint32_t bs = 256;
  // The file takes over the spill buffer's data and leaves its length at 0. 1024 bytes in blocks
  // of 256 make 4 blocks.
  AssetFile::Ref f = pool.newEphemeralAssetFile(err, bs, spill, nullptr);
  ASSERT_TRUE(f);
  EXPECT_EQ(0u, spill.getLength());
  EXPECT_EQ(4u, f->blockCount);
  EXPECT_EQ(data, PnTest::readAllBlocks(*f));
  // The spill file now belongs to f, so it goes when f does, although the spill buffer is still in
  // scope.
  f.reset();
  EXPECT_FALSE(exists(path));
}

TEST_F(AssetPoolTest, SpillBufferEdges) {
  SpillBuffer unnamed; // never initialised by a pool: it cannot spill
  // Appending zero bytes needs no storage and succeeds even here; the first real byte fails.
  EXPECT_TRUE(unnamed.append("", 0));
  EXPECT_FALSE(unnamed.append("x", 1));

  SpillBuffer freed;
  // With -1 the first bytes go straight to a file. freeBuffer must then remove that file as well,
  // which the empty listing below shows.
  ASSERT_TRUE(pool.initializeSpillBuffer(err, freed, -1));
  Buffer bytes;
  bytes.append("hello", 5);
  ASSERT_TRUE(freed.appendBuf(bytes));
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_TRUE(freed.isSpilled());
  freed.freeBuffer();
  ZnUtils::DirectoryListing listing;
  ZnUtils::listDirectory(listing, (storage.path() + "/*").c_str());
  EXPECT_EQ(0, listing.count());

  AssetFilePool plain; // no ephemeral support
  SpillBuffer s;
  Err e;
  EXPECT_FALSE(plain.initializeSpillBuffer(e, s, 0));
  EXPECT_EQ(kErrNotInitialized, e.code);
}

TEST_F(AssetPoolTest, ReceivingEphemeralFilesByName) {
  const std::string data = PnTest::patternBytes(40);
  const char *name = ":9-1-2-3-0000000000000042";
  // Starts as true so that the false expected below must have been written by the call.
  pmbool existed = true;
  // 40 bytes in blocks of 16 make two full blocks and a last one of 8 bytes, indexes 0 to 2.
  uint32_t bs = 16;
  AssetFile::Ref f = pool.openEphemeralAssetFile(err, bs, data.size(), name, 0, &existed, nullptr);
  ASSERT_TRUE(f) << err.getErrMsg();
  EXPECT_FALSE(existed);
  EXPECT_TRUE(f->state & AF_Receiving);
  // Asks for blocks of 8, but the name is already open with 16. The caller gets the existing
  // object and its block size back through bs2.
  uint32_t bs2 = 8;
  AssetFile::Ref again = pool.openEphemeralAssetFile(err, bs2, data.size(), name, 0, &existed, nullptr);
  EXPECT_TRUE(existed);
  EXPECT_EQ(f.get(), again.get());
  EXPECT_EQ(16u, bs2);
  // Blocks may come in any order. Completion is reported by the write that fills the last gap,
  // here block 1, and not by the highest index.
  EXPECT_EQ(kBlockStored, f->writeBlock(2, PnTest::blockOf(data, 16, 2).data()));
  EXPECT_EQ(kBlockStored, f->writeBlock(0, PnTest::blockOf(data, 16, 0).data()));
  EXPECT_EQ(kBlockCompletedFile, f->writeBlock(1, PnTest::blockOf(data, 16, 1).data()));
  EXPECT_EQ(data, PnTest::readAllBlocks(*f));

  // Spilled while it arrives: an incomplete one leaves no file behind.
  const char *spilledName = ":9-1-2-3-0000000000000043";
  AssetFile::Ref s = pool.openEphemeralAssetFile(err, bs, data.size(), spilledName, -1, nullptr, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(kBlockStored, s->writeBlock(0, PnTest::blockOf(data, 16, 0).data()));
  // The data file is named after the ephemeral name without its first two characters:
  // ":9-1-2-3-0000000000000043" is stored as "-1-2-3-0000000000000043.tmp".
  EXPECT_TRUE(exists(spillPathOf(spilledName)));
  s.reset();
  EXPECT_FALSE(exists(spillPathOf(spilledName)));

  struct Case {
    const char *name;
    uint64_t size;
    int32_t threshold;
  } refused[] = {{"plain-name", 10, 0},
                 {":9/../../x", 10, 0},
                 {":9x/y", 10, 0},
                 {":9-toolarge", 1ull << 40, 0}}; // announced size too large to hold in memory
  // Each case has its own Err, so a code left by one cannot pass for the next. A name without the
  // colon and names with a slash are refused, as these names become part of a file path.
  for (const Case &c : refused) {
    Err e;
    uint32_t b = 16;
    EXPECT_FALSE(pool.openEphemeralAssetFile(e, b, c.size, c.name, c.threshold, nullptr, nullptr)) << c.name;
    EXPECT_EQ(kErrInvalidArgument, e.code) << c.name;
  }
}

TEST_F(AssetPoolTest, StorageDirectoryIsSetOnceAndOnlyAMadeOneIsRemoved) {
  Err e1, e2;
  // SetUp has already set the folder, so even the same path is refused.
  EXPECT_FALSE(pool.setEphemeralStorageDirectory(e1, storage.path().c_str()));
  EXPECT_EQ(kErrAlready, e1.code);
  EXPECT_FALSE(pool.setEphemeralStorageDirectory(e2, ""));
  EXPECT_EQ(kErrInvalidArgument, e2.code);
  // Two levels that do not exist yet: the pool has to create them, and it removes the folder it
  // made when it is destroyed.
  const std::string made = dir.file("made/deeper");
  {
    AssetFilePool p;
    Err e;
    ASSERT_TRUE(p.setEphemeralStorageDirectory(e, made.c_str()));
    EXPECT_TRUE(exists(made));
  }
  EXPECT_FALSE(exists(made));
  {
    AssetFilePool p;
    Err e;
    // This folder existed before the pool, so it must survive the pool's end.
    ASSERT_TRUE(p.setEphemeralStorageDirectory(e, dir.path().c_str()));
  }
  EXPECT_TRUE(exists(dir.path()));
}

TEST(AssetPoolPrivateFolderTest, WithoutADirectoryTheDataGoesToThePoolsOwnFolder) {
  // Declared outside the block because the path is checked after the pool is gone.
  std::string folder;
  {
    AssetFilePool pool;
    pool.enableEphemeralAndSpillBufferSupport(1);
    Err err;
    Buffer bytes;
    bytes.append("spill me", 8);
    uint32_t bs = 8;
    // No folder was set, so the spill goes to one the pool makes for itself. Modes 0700 and 0600
    // keep other users out of the folder and the file.
    AssetFile::Ref f = pool.newEphemeralAssetFile(err, bs, bytes, -1, nullptr);
    ASSERT_TRUE(f) << err.getErrMsg();
    folder = f->getBasePath();
    EXPECT_EQ(0700, PnTest::modeOf(folder));
    EXPECT_EQ(0600, PnTest::modeOf(f->getCurrentAbsolutePath()));
  }
  EXPECT_FALSE(exists(folder));
}

TEST(AssetPoolExitTest, SpillFilesStillOpenAtExitAreRemoved) {
  PnTest::TempDir storage;
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Leaked on purpose: no destructor of the pool or the spill buffer runs, so the removal has to
    // happen as part of the process exit.
    auto *pool = new AssetFilePool; // never destroyed: the process just ends
    pool->enableEphemeralAndSpillBufferSupport(1);
    Err err;
    pool->setEphemeralStorageDirectory(err, storage.path().c_str());
    auto *spill = new SpillBuffer;
    pool->initializeSpillBuffer(err, *spill, -1);
    spill->append("bytes", 5);
    ZnUtils::DirectoryListing listing;
    ZnUtils::listDirectory(listing, (storage.path() + "/*").c_str());
    const char *name = listing.nextFile();
    const std::string path = name ? name : "";
    (void)!::write(fds[1], path.c_str(), path.size());
    ::close(fds[1]);
    // Unlike _exit, std::exit runs exit handlers and static destructors, the last point at which
    // the process can remove its files.
    std::exit(0);
  }
  ::close(fds[1]);
  // Zero-filled and read with one byte to spare, so the path is terminated whatever its length.
  char buffer[512] = {};
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // If the child found no spill file it wrote nothing and read returns 0. That has to fail here,
  // since a check on an empty path would prove nothing.
  ASSERT_GT(n, 0);
  // Checked after waitpid, because the file is still there until the child exits.
  EXPECT_FALSE(exists(buffer));
}

TEST(ServiceProcessUniqueIDTest, PartsComeFromServiceValuePoolAddressAndProcess) {
  ServiceProcessUniqueID a, b;
  a.generate(0x12345678, 0x1ABCD);
  b.generate(0x9999, 3);
  // The service value is cut to its low 14 bits: 0x1ABCD & 0x3FFF = 0x2BCD.
  EXPECT_EQ(0x2BCDu, a.servicePart & 0xFFFFu); // the random part has 16 clear low bits
  EXPECT_EQ(a.servicePart & 0xFFFF0000u, b.servicePart & 0xFFFF0000u); // drawn once per process
  // The pool address drops its low 3 bits and keeps the next 14: 0x12345678 >> 3 is 0x2468ACF, and
  // masked 0x0ACF.
  EXPECT_EQ((0x12345678u >> 3) & 0x3FFFu, a.poolPart);
  EXPECT_EQ(static_cast<uint32_t>(::getpid()) & 0x3FFFFFu, a.processPart);
  EXPECT_EQ(a.machinePart, b.machinePart);
}

TEST(OpenHashIndexTest, FindsEveryKeyThroughGrowthErasesAndShrinks) {
  OpenHashIndex index(10, 0.8f, 0.25f);
  EXPECT_EQ(16u, index.capacity());
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) keys.push_back("/assets/file" + std::to_string(i * 7919));
  // Made-up addresses, 16 for i = 0 up to 32000 for i = 1999. No object lies there, so the index
  // may only store and compare them. The +1 keeps the first one from being null, which find
  // returns for a missing key.
  auto value = [](int i) { return reinterpret_cast<AssetFile *>(static_cast<uintptr_t>(i + 1) * 16); };
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(index.set(keys[i].c_str(), value(i)));
  EXPECT_EQ(2000u, index.size());
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(value(i), index.find(keys[i].c_str())) << i;
  // Erases the even half by value, not by key. The odd keys must still be found afterwards: an
  // erase may not cut off the search for a key stored behind it.
  for (int i = 0; i < 2000; i += 2) ASSERT_TRUE(index.eraseValue(value(i)));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(i % 2 ? value(i) : nullptr, index.find(keys[i].c_str())) << i;
  for (int i = 1; i < 2000; i += 2) ASSERT_TRUE(index.eraseValue(value(i)));
  EXPECT_EQ(0u, index.size());
  // Once empty, the table is back at its starting size or below, so a burst of files does not hold
  // memory for good.
  EXPECT_LE(index.capacity(), 16u);
  EXPECT_EQ(nullptr, index.lookupCached(""));
}

} // namespace
