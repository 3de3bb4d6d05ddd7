// Buffers: appending, moving, draining, pull-ups, block walks, saving.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "pellam_buffer.h"
#include "znutils/core/PStream.h"

using namespace Pellam;

namespace {

// Exercises a byte buffer through its whole life: filling, handing bytes from one buffer to
// another, draining, viewing them in one piece and writing them out. The tests compare the bytes
// and also who holds them afterwards, since some calls empty their source and others copy it.
// contents pulls everything into one block and copies it without consuming it, so it can be used
// between steps; it asks for the length first because a string must not be built from a null
// pointer. MemoryStream stands in for the output and can pretend to write short.
std::string contents(Buffer &b) {
  const size_t n = b.getLength();
  return n ? std::string(static_cast<const char *>(b.pullup(SIZE_MAX)), n) : std::string();
}

TEST(BufferTest, AppendPrependMoveAndDrain) {
  Buffer a, b;
  a.append("world", 5);
  a.prepend("hello ", 6);
  b.append("!", 1);
  a.appendBuf(b);
  EXPECT_TRUE(b.isEmpty());
  // Giving its bytes away leaves b without an evbuffer, not with an empty one.
  EXPECT_EQ(nullptr, b.evbuf());
  EXPECT_EQ("hello world!", contents(a));
  Buffer c;
  c.append(">", 1);
  a.prependBuf(c);
  EXPECT_EQ(">hello world!", contents(a));
  // Draining 0 changes nothing: 13 is the 12 characters of "hello world!" and the ">" in front.
  a.drain(0);
  EXPECT_EQ(13u, a.getLength());
  a.drain(7);
  EXPECT_EQ("world!", contents(a));
  // A count beyond the length means everything, and the evbuffer is released too. The next step
  // relies on that to take from a buffer that has none.
  a.drain(SIZE_MAX);
  EXPECT_EQ(nullptr, a.evbuf());
  Buffer d;
  d.appendBuf(a); // nothing to take
  EXPECT_TRUE(d.isEmpty());
  // A buffer handed itself keeps its bytes (freeing "the other's" evbuffer
  // freed its own, and moveAssign then kept the freed one).
  Buffer self;
  self.append("kept", 4);
  self.appendBuf(self);
  self.prependBuf(self);
  self.moveAssign(&self);
  EXPECT_EQ("kept", contents(self));
}

TEST(BufferTest, Appendf) {
  Buffer b;
  EXPECT_EQ(-1, b.appendf(nullptr));
  // Empty output is a success of length 0 and does not create an evbuffer.
  EXPECT_EQ(0, b.appendf("%s", ""));
  EXPECT_EQ(nullptr, b.evbuf());
  const std::string big(5000, 'q');
  // 5000 characters, the dash and two digits: 5003. Long output must arrive uncut.
  EXPECT_EQ(5003, b.appendf("%s-%d", big.c_str(), 42));
  EXPECT_EQ(big + "-42", contents(b));
}

TEST(BufferTest, PullupNullTerminated) {
  Buffer b;
  EXPECT_EQ(nullptr, b.pullupNullTerminated());
  b.append("abc", 3);
  EXPECT_STREQ("abc", b.pullupNullTerminated());
  // The terminator is stored in the buffer and counts: 3 bytes become 4. The second call finds it
  // there and adds no other, so repeated calls do not grow the buffer.
  EXPECT_EQ(4u, b.getLength());
  EXPECT_STREQ("abc", b.pullupNullTerminated());
  EXPECT_EQ(4u, b.getLength());
  Buffer empty;
  empty.append("x", 1);
  empty.drain(1); // an existing evbuffer without bytes
  // With an evbuffer present the result is an empty string, not null, and the terminator makes the
  // length 1.
  EXPECT_STREQ("", empty.pullupNullTerminated());
  EXPECT_EQ(1u, empty.getLength());
}

TEST(BufferTest, ReadBlocksInPieces) {
  Buffer b;
  b.append("0123456789", 10);
  std::vector<unsigned> pieces;
  auto collect = [](const unsigned char *, unsigned n, void *user) -> pmbool {
    static_cast<std::vector<unsigned> *>(user)->push_back(n);
    return true;
  };
  EXPECT_TRUE(b.readBlocks(collect, &pieces, 4));
  // The last argument limits a piece: 10 bytes in pieces of at most 4 arrive as 4, 4 and 2.
  EXPECT_EQ((std::vector<unsigned>{4, 4, 2}), pieces);
  pieces.clear();
  auto stopAtOnce = [](const unsigned char *, unsigned n, void *user) -> pmbool {
    static_cast<std::vector<unsigned> *>(user)->push_back(n);
    return false;
  };
  // Returning false from the callback ends the walk after one piece, yet readBlocks still returns
  // true. A caller who needs to know about the stop must record it in the callback.
  EXPECT_TRUE(b.readBlocks(stopAtOnce, &pieces, 4));
  EXPECT_EQ(1u, pieces.size());
  Buffer empty;
  EXPECT_TRUE(empty.readBlocks(collect, &pieces, 0));
}

TEST(BufferTest, ExpandReplaceAndMoveAssign) {
  Buffer b;
  b.append("old", 3);
  // Replaces the old content with a block of exactly this size, which the caller then has to fill.
  void *block = b.expandToContiguousBlock(8);
  ASSERT_NE(nullptr, block);
  std::memcpy(block, "12345678", 8);
  EXPECT_EQ("12345678", contents(b));
  // A size of 0 gives null, and the old bytes are gone all the same.
  EXPECT_EQ(nullptr, b.expandToContiguousBlock(0));
  EXPECT_TRUE(b.isEmpty());
  Buffer src;
  src.append("copy me", 7);
  // replaceWith copies and leaves the source its 7 bytes, while moveAssign further down empties
  // it.
  b.replaceWith(&src);
  EXPECT_EQ("copy me", contents(b));
  EXPECT_EQ(7u, src.getLength());
  // Replacing a buffer with itself must keep its bytes; clearing first would lose the source.
  b.replaceWith(&b);
  EXPECT_EQ(7u, b.getLength());
  b.replaceWith(nullptr);
  EXPECT_TRUE(b.isEmpty());
  Buffer m;
  m.moveAssign(&src);
  EXPECT_TRUE(src.isEmpty());
  EXPECT_EQ("copy me", contents(m));
}

/// A stream that keeps what it is given and can be told to write short.
class MemoryStream : public ZnUtils::PStream {
public:
  std::string data;
  // How many bytes each Write leaves out. The call still returns no error, so the shortfall shows
  // only in the reported count.
  int32_t shortBy = 0;
  ZnUtils::ErrorCode Open() override { return {}; }
  ZnUtils::ErrorCode Close() override { return {}; }
  ZnUtils::ErrorCode Flush() override { return {}; }
  // Largest single request seen, which reveals how the caller splits its output.
  int32_t largestWrite = 0;
  ZnUtils::ErrorCode Write(const void *p, int32_t size, int32_t *written) override {
    if (size > largestWrite) largestWrite = size;
    const int32_t n = size - shortBy;
    data.append(static_cast<const char *>(p), static_cast<size_t>(n));
    *written = n;
    return {};
  }
  ZnUtils::ErrorCode WriteString(const char *) override { return {}; }
  ZnUtils::ErrorCode Read(void *, int32_t, int32_t *) override { return {}; }
  ZnUtils::ErrorCode Seek(int64_t) override { return {}; }
  ZnUtils::ErrorCode SeekOff(int64_t) override { return {}; }
  ZnUtils::ErrorCode SeekEnd(int64_t) override { return {}; }
  int64_t getSize() override { return static_cast<int64_t>(data.size()); }
  int64_t getPosition() override { return static_cast<int64_t>(data.size()); }
  int isEof() override { return 0; }
  int isOpen() override { return 1; }
};

TEST(BufferTest, SaveToStreamFileAndDescriptor) {
  Buffer b;
  MemoryStream stream;
  Err err;
  EXPECT_TRUE(b.saveTo(err, &stream)); // empty: nothing written
  EXPECT_TRUE(stream.data.empty());
  {
    Buffer some;
    some.append("x", 1);
    Err nullErr;
    EXPECT_FALSE(some.saveTo(nullErr, nullptr));
    EXPECT_EQ(-815, nullErr.code);
  }
  // 1200000 bytes are more than two full pieces (2 x 524288 = 1048576), so the split has to happen
  // and the pieces must join without a gap.
  std::string big(1200000, 'z');
  b.append(big.data(), big.size());
  b.append("tail", 4);
  EXPECT_TRUE(b.saveTo(err, &stream));
  EXPECT_EQ(big + "tail", stream.data);
  EXPECT_EQ(0x80000, stream.largestWrite); // written in pieces of 512 KiB

  MemoryStream shortStream;
  // One byte less per call than asked for, without an error from the stream: saveTo has to compare
  // the counts to notice.
  shortStream.shortBy = 1;
  EXPECT_FALSE(b.saveTo(err, &shortStream));
  EXPECT_EQ(-803, err.code);
  EXPECT_NE(nullptr, std::strstr(err.getErrMsg(), "bytes written"));

  PnTest::TempDir dir;
  FILE *f = fopen(dir.file("a.bin").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(0, b.saveTo(f));
  // Closed before the comparison, because stdio may still hold bytes that have not reached the
  // file.
  fclose(f);
  EXPECT_EQ(big + "tail", PnTest::readFile(dir.file("a.bin")));
  const int fd = open(dir.file("b.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  EXPECT_EQ(0, b.saveToNative(fd));
  close(fd);
  EXPECT_EQ(big.size() + 4, PnTest::readFile(dir.file("b.bin")).size());

  // A stream that takes nothing and names no cause: the short write is a
  // failure (EIO), not errno's 0.
  cookie_io_functions_t refuses{};
  refuses.write = [](void *, const char *, size_t) -> ssize_t { return 0; };
  FILE *full = fopencookie(nullptr, "w", refuses);
  ASSERT_NE(nullptr, full);
  // Without a stdio buffer the refusing write function runs during saveTo. With one, the bytes
  // could be accepted at first and the failure appear only at fclose.
  setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(EIO, b.saveTo(full));
  fclose(full);
}

TEST(RefCountedBufferTest, LastReferenceFrees) {
  RefCountedBuffer *p = RefCountedBuffer::New();
  p->buffer().append("x", 1);
  // New starts with one reference, so there are two now, one for p and one for q.
  p->addRefCount(1);
  RefCountedBuffer *q = p;
  // DeleteRef drops one reference and nulls just the pointer it was given. p is a separate
  // variable and stays usable while a reference is left.
  RefCountedBuffer::DeleteRef(q);
  EXPECT_EQ(nullptr, q);
  EXPECT_EQ(1, p->refCount()); // still alive
  RefCountedBuffer::DeleteRef(p);
  EXPECT_EQ(nullptr, p);
}

} // namespace
