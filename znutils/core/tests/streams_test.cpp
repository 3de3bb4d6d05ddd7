/*
 * Tests the stream classes: files, a writable memory block, read-only memory, and a buffer laid
 * over another stream. They share the PStream calls, so one script of mixed writes and matching
 * reads can run over files, buffers and memory. Read and Write report how many bytes moved and
 * accept a short count; ReadBuffer and WriteBuffer turn it into an error. An ErrorCode tests true
 * when it holds an error, so ASSERT_FALSE(call) means the call worked. A buffered stream uses its
 * inner stream through a pointer, so the inner one is declared first and lives longer.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "znutils/core/PBufStream.h"
#include "znutils/core/PBufferedStream.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/core/StreamIO.h"
#include "znutils/testing/TempDir.h"

namespace ZnUtils {
namespace {

constexpr uint32_t kMiB = 1048576;

// No error and an error without context both give an empty string, so the comparisons below need
// no null check.
std::string context(const ErrorCode &e) {
  return e.head() && e.head()->context ? e.head()->context : "";
}
std::string message(const ErrorCode &e) { return e.head() ? e.head()->message : ""; }

class TempFolder : public ZnTest::TempDir {
public:
  TempFolder() : ZnTest::TempDir("zncore_streams") {}
};

// The same size and seed give the same bytes each time, so a test can build the expected data
// again instead of keeping a copy.
std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto &b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after a short cycle.
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// Writes a mix of raw blocks of varying sizes, strings and fixed values.
void writeScript(PStream &s, const std::vector<uint8_t> &data) {
  size_t at = 0;
  // Piece sizes run 1, 4, 13, 40, 121 and so on. The remainder is at most 70000, so no piece is
  // larger than 70001 bytes, and the sizes fall on both sides of the buffer edges.
  for (int32_t piece = 1; at < data.size(); piece = piece * 3 % 70001 + 1) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(piece, data.size() - at));
    ASSERT_FALSE(s.WriteBuffer(data.data() + at, n));
    at += n;
    // The count of data bytes so far serves as a marker: a reader that has lost or gained a byte
    // sees a wrong value right here.
    ASSERT_FALSE(s.write32(static_cast<uint32_t>(at)));
    int32_t written = 0;
    ASSERT_FALSE(s.WritePascalStr("pascal", 6, &written));
    // Two bytes of length and six characters.
    ASSERT_EQ(written, 8);
    ASSERT_FALSE(s.WriteCharString(CharString(at % 2 ? "odd" : "")));
  }
}

void readScript(PStream &s, const std::vector<uint8_t> &data) {
  size_t at = 0;
  // Room for the largest piece the size sequence can give.
  std::vector<uint8_t> got(70001);
  // Must step through the same sizes as writeScript, or the reads fall out of line with what was
  // written.
  for (int32_t piece = 1; at < data.size(); piece = piece * 3 % 70001 + 1) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(piece, data.size() - at));
    ASSERT_FALSE(s.ReadBuffer(got.data(), n));
    ASSERT_EQ(0, std::memcmp(got.data(), data.data() + at, n)) << "at " << at;
    at += n;
    uint32_t marker = 0;
    ASSERT_FALSE(s.read32(&marker));
    ASSERT_EQ(marker, at);
    char text[16] = {};
    uint16_t length = 0;
    int32_t read = 0;
    ASSERT_FALSE(s.ReadPascalStr(text, &length, &read));
    ASSERT_EQ(std::string(text, length), "pascal");
    // Filled beforehand to show that reading an empty string clears the old value.
    CharString cs("stale");
    ASSERT_FALSE(s.ReadCharString(cs));
    ASSERT_STREQ(cs.c_str(), at % 2 ? "odd" : "");
  }
  // The stream must end exactly where the script does. Reading at the end is then no error: the
  // count is 0 and isEof turns true.
  int32_t read = 0;
  uint8_t extra;
  EXPECT_FALSE(s.Read(&extra, 1, &read));
  EXPECT_EQ(read, 0);
  EXPECT_TRUE(s.isEof());
}

TEST(StreamRoundTrip, FileBufferedAndMemoryAreByteExact) {
  TempFolder folder;
  // Fills the 1 MiB buffer several times over and ends away from a block edge, so the last, partly
  // filled block is tested too.
  const std::vector<uint8_t> data = pattern(3 * kMiB + 12345, 7);
  // Has to hold the data plus the markers and strings the script adds to each piece.
  std::vector<uint8_t> memory(4 * kMiB);
  int64_t memoryUsed = 0;

  struct Case {
    const char *name;
    // Opens a fresh stream for writing or reading, hands it to the script and closes it. A failed
    // ASSERT inside leaves only the lambda, not the whole test.
    std::function<void(const std::function<void(PStream &)> &, bool writing)> run;
  };
  const std::string plainName = folder.file("plain.bin");
  const std::string bufferedName = folder.file("buffered.bin");
  const std::string writtenBackName = folder.file("written_back.bin");
  const Case cases[] = {
      {"unbuffered file",
       [&](const std::function<void(PStream &)> &body, bool writing) {
         PFileStream file;
         ASSERT_FALSE(writing ? file.Create(plainName.c_str(), 0)
                              : file.OpenFile(plainName.c_str(), PFileStream::kGenericRead,
                                              PFileStream::kShareRead, 0));
         body(file);
         EXPECT_FALSE(file.Close());
       }},
      {"1 MiB buffered file",
       [&](const std::function<void(PStream &)> &body, bool writing) {
         PFileStream file;
         ASSERT_FALSE(writing ? file.Create(bufferedName.c_str(), 0)
                              : file.OpenFile(bufferedName.c_str(), PFileStream::kGenericRead,
                                              PFileStream::kShareRead, 0));
         PBufferedStream buffered(writing ? 1 : 0, &file, kMiB);
         body(buffered);
         // Close writes out what is still buffered and closes the inner file as well, so file
         // needs no Close of its own.
         EXPECT_FALSE(buffered.Close());
         EXPECT_EQ(file.isOpen(), 0);
       }},
      {"buffered file written back every 64 KiB",
       [&](const std::function<void(PStream &)> &body, bool writing) {
         PFileStream file;
         ASSERT_FALSE(writing ? file.Create(writtenBackName.c_str(), 0)
                              : file.OpenFile(writtenBackName.c_str(), PFileStream::kGenericRead,
                                              PFileStream::kShareRead, 0));
         file.setWritebackStep(64 << 10);
         // 349525 bytes, not a multiple of the 64 KiB step, so buffer flushes and write-back
         // points do not line up. The bytes in the file must not depend on either.
         PBufferedStream buffered(writing ? 1 : 0, &file, kMiB / 3);
         body(buffered);
         EXPECT_FALSE(buffered.Close());
       }},
      {"memory",
       [&](const std::function<void(PStream &)> &body, bool writing) {
         PBufStream mem;
         // Writing gets the whole block, reading only the part that was filled; otherwise the end
         // test in readScript would find the unused rest.
         mem.setBuffer(memory.data(), writing ? static_cast<int64_t>(memory.size()) : memoryUsed);
         ASSERT_FALSE(mem.Open());
         body(mem);
         if (writing) memoryUsed = mem.getPosition();
         EXPECT_FALSE(mem.Close());
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The writing pass comes first because it leaves the files and memoryUsed for the reading
    // pass.
    c.run([&](PStream &s) { writeScript(s, data); }, true);
    c.run([&](PStream &s) { readScript(s, data); }, false);
  }
  // Both file forms hold the same bytes.
  PFileStream probe;
  // probe is never opened: the size is looked up by name. The memory run counted the bytes of the
  // same script, so its length is what each file must have.
  EXPECT_EQ(probe.getFileSizeByName(plainName.c_str()), memoryUsed);
  EXPECT_EQ(probe.getFileSizeByName(bufferedName.c_str()), memoryUsed);
  EXPECT_EQ(probe.getFileSizeByName(writtenBackName.c_str()), memoryUsed);
  // -1 tells a missing file from an empty one, whose size is 0.
  EXPECT_EQ(probe.getFileSizeByName(folder.file("missing").c_str()), -1);
}

TEST(StreamExactCounts, ShortReadAndShortWriteCarryTheirCounts) {
  TempFolder folder;
  const std::string name = folder.file("four.bin");
  {
    PFileStream file;
    ASSERT_FALSE(file.Create(name.c_str(), 0));
    ASSERT_FALSE(file.write32(0x01020304));
    ASSERT_FALSE(file.Close());
  }
  PFileStream file;
  ASSERT_FALSE(file.OpenFile(name.c_str(), PFileStream::kGenericRead, PFileStream::kShareRead, 0));
  uint8_t bytes[4];
  ASSERT_FALSE(file.ReadBuffer(bytes, 4));
  EXPECT_EQ(bytes[0], 4); // little-endian
  EXPECT_EQ(bytes[3], 1);
  // The four bytes are used up, so the exact read fails and its message carries the count that a
  // plain Read would have returned without an error.
  ErrorCode e = file.ReadBuffer(bytes, 4);
  EXPECT_EQ(e.getCode(), -1);
  EXPECT_EQ(context(e), "PStream::ReadBuffer");
  EXPECT_EQ(message(e), "Expected 4 bytes, got 0");

  uint8_t memory[6] = {};
  PBufStream mem;
  mem.setBuffer(memory, 6);
  // Position 2 of 6 leaves room for 4 of the 10 bytes.
  ASSERT_FALSE(mem.Seek(2));
  int32_t written = -1;
  EXPECT_FALSE(mem.Write("0123456789", 10, &written)); // a short raw write is no error
  EXPECT_EQ(written, 4);
  ASSERT_FALSE(mem.Seek(2));
  e = mem.WriteBuffer("0123456789", 10);
  EXPECT_EQ(context(e), "PStream::WriteBuffer");
  EXPECT_EQ(message(e), "4 of 10 bytes written");
}

TEST(StreamWriteErrors, FailedWritesAreReportedByClose) {
  // Memory that is too small, written through a buffer: Write succeeds into
  // the buffer, the failure appears when the bytes go out, and Close reports
  // it even though the caller never looked at the flush.
  uint8_t memory[8] = {};
  PBufStream mem;
  mem.setBuffer(memory, sizeof memory);
  ASSERT_FALSE(mem.Open());
  {
    // The 16-byte buffer takes all 12 bytes, so nothing reaches the 8-byte block before Close.
    PBufferedStream buffered(1, &mem, 16);
    const std::vector<uint8_t> data = pattern(12, 3);
    int32_t written = 0;
    EXPECT_FALSE(buffered.Write(data.data(), 12, &written));
    EXPECT_EQ(written, 12);
    ErrorCode closed = buffered.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(context(closed), "PStream::WriteBuffer");
    EXPECT_EQ(message(closed), "8 of 12 bytes written");
    EXPECT_FALSE(mem.writeError()); // reported once, then forgotten
  }

  // A file opened for reading only: the system refuses the write.
  TempFolder folder;
  const std::string name = folder.file("readonly.bin");
  {
    PFileStream create;
    ASSERT_FALSE(create.Create(name.c_str(), 0));
    ASSERT_FALSE(create.Close());
  }
  PFileStream file;
  ASSERT_FALSE(file.OpenFile(name.c_str(), PFileStream::kGenericRead, PFileStream::kShareRead, 0));
  ErrorCode failed = file.WriteBuffer("abc", 3);
  ASSERT_TRUE(failed);
  // Close repeats the failure of the earlier write, with the code and context of Write, although
  // the caller has already seen it. The next Close fails for a reason of its own, because the file
  // is no longer open.
  ErrorCode closed = file.Close();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed.getCode(), EBADF);
  EXPECT_EQ(context(closed), "PFileStream::Write");
  EXPECT_EQ(context(file.Close()), "PFileStream::Close"); // the write failure was reported once
}

TEST(StreamStrings, PascalStringsRespectBuffersAndBytesLeft) {
  uint8_t memory[64] = {};
  PBufStream mem;
  mem.setBuffer(memory, sizeof memory);
  int32_t written = 0;
  ASSERT_FALSE(mem.WritePascalStr("", 0, &written));
  // An empty string is just its two-byte length.
  EXPECT_EQ(written, 2);
  ASSERT_FALSE(mem.WritePascalStr("0123456789", 10, &written));
  EXPECT_EQ(memory[0], 0);
  EXPECT_EQ(memory[1], 0);
  // The second string starts at byte 2 with its length, low byte first: 10, 0.
  EXPECT_EQ(memory[2], 10);
  // A length the 16-bit prefix cannot hold is refused with nothing written.
  for (int32_t bad : {0x10000, -1}) {
    SCOPED_TRACE(bad);
    ASSERT_FALSE(mem.Seek(50));
    // Really holds 65536 characters, one more than a 16-bit length can express, so the refusal
    // comes from the length and not from a short source.
    std::string big(0x10000, 'b');
    ErrorCode refused = mem.WritePascalStr(big.c_str(), bad, &written);
    EXPECT_EQ(message(refused), "Invalid string length " + std::to_string(bad));
    EXPECT_EQ(mem.getPosition(), 50);
    // Reset even on refusal, so a caller does not add up the count of the previous call.
    EXPECT_EQ(written, 0);
  }
  // A length that does not fit is the error of the Pascal string.
  ASSERT_FALSE(mem.Seek(63));
  // Only byte 63 is left. The 2 in the message is the size of the length prefix, not of the text,
  // which is never reached.
  ErrorCode shortLength = mem.WritePascalStr("ab", 2, &written);
  EXPECT_EQ(context(shortLength), "PStream::WritePascalStr");
  EXPECT_EQ(message(shortLength), "1 of 2 bytes written");
  EXPECT_EQ(shortLength.getCode(1), 0) << "a memory stream's short write is no failure of its own";

  struct Case {
    const char *name;
    // Ten characters need 11 bytes with the terminator, so 10 is one too few and 11 just fits.
    uint16_t capacity;
    bool ok;
    const char *text;
  };
  const Case cases[] = {
      {"room for 9 and the terminator", 10, false, "Buffer length = 10 too short for 10 characters"},
      {"exact room", 11, true, "0123456789"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(mem.Seek(0));
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    uint16_t capacity = c.capacity;
    int32_t read = 0;
    // A zero length changes neither the buffer, not even by a terminator, nor capacity, which
    // therefore still states the room for the next call.
    ASSERT_FALSE(mem.ReadPascalStr1(buffer, &capacity, &read)); // length 0
    EXPECT_EQ(capacity, c.capacity);
    EXPECT_EQ(buffer[0], 'x');
    // capacity goes in as the room including the terminator and comes out as the string length,
    // 10. read counts the prefix too: 2 + 10 = 12.
    ErrorCode e = mem.ReadPascalStr1(buffer, &capacity, &read);
    if (c.ok) {
      EXPECT_FALSE(e);
      EXPECT_STREQ(buffer, c.text);
      EXPECT_EQ(capacity, 10);
      EXPECT_EQ(read, 12);
    } else {
      EXPECT_EQ(context(e), "PStream::ReadPascalStr1");
      EXPECT_EQ(message(e), c.text);
      // The room is checked before any character is copied.
      EXPECT_EQ(buffer[0], 'x');
    }
  }

  // A length beyond the bytes left is the exact read's failure; the length
  // stays 0.
  uint8_t truncated[] = {200, 0, 'a', 'b'};
  PBufStream cut;
  cut.setBuffer(truncated, sizeof truncated);
  char buffer[300];
  std::memset(buffer, 'x', sizeof buffer);
  uint16_t length = 99;
  int32_t read = 0;
  // This form takes no room from the caller: length is output only, so the buffer must be large
  // enough for whatever length the data states.
  ErrorCode e = cut.ReadPascalStr(buffer, &length, &read);
  EXPECT_EQ(e.getCode(), -1);
  EXPECT_EQ(context(e), "PStream::ReadBuffer");
  EXPECT_EQ(message(e), "Expected 200 bytes, got 2");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(read, 2);
  ASSERT_FALSE(cut.Seek(0));
  uint16_t capacity = 300;
  e = cut.ReadPascalStr1(buffer, &capacity, &read);
  EXPECT_EQ(context(e), "PStream::ReadBuffer");
  // Here a failed read leaves capacity as it was, whereas ReadPascalStr above set length to 0.
  EXPECT_EQ(capacity, 300);
}

TEST(StreamStrings, CharStringLengthsAreChecked) {
  uint8_t memory[32] = {};
  PBufStream mem;
  mem.setBuffer(memory, sizeof memory);
  ASSERT_FALSE(mem.WriteCharString(CharString()));
  ASSERT_FALSE(mem.WriteCharString(CharString("hello")));
  // The length is four bytes, low byte first: an empty string takes 4, hello takes 4 + 5, together
  // 13.
  EXPECT_EQ(0, std::memcmp(memory, "\0\0\0\0\5\0\0\0hello", 13));
  ASSERT_FALSE(mem.Seek(0));
  CharString text("x");
  ASSERT_FALSE(mem.ReadCharString(text));
  EXPECT_TRUE(text.empty());
  ASSERT_FALSE(mem.ReadCharString(text));
  EXPECT_TRUE(text == "hello");

  // The length is read as a signed number: FF FF FF FF is -1, and F0 FF FF 7F is 0x7FFFFFF0, or
  // 2147483632. It is compared with the four bytes left, so the error comes from ReadCharString
  // and not from the exact read beneath it.
  struct Case {
    const char *name;
    uint8_t bytes[8];
    const char *message;
  };
  const Case cases[] = {
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}, "Invalid string length -1"},
      {"beyond the data", {0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'},
       "expected 2147483632 bytes, got 4"},
      {"one short", {5, 0, 0, 0, 'a', 'b', 'c', 'd'}, "expected 5 bytes, got 4"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t bytes[8];
    std::memcpy(bytes, c.bytes, 8);
    PBufStream hostile;
    hostile.setBuffer(bytes, 8);
    CharString value("old");
    ErrorCode e = hostile.ReadCharString(value);
    EXPECT_EQ(e.getCode(), -1);
    EXPECT_EQ(context(e), "PStream::ReadCharString");
    EXPECT_EQ(message(e), c.message);
    // The old value does not survive a failed read.
    EXPECT_TRUE(value.empty());
  }
}

TEST(MemoryStream, SeekRangesAndReadSizes) {
  uint8_t memory[10] = {};
  PBufStream mem;
  mem.setBuffer(memory, 10);
  struct Case {
    const char *name;
    std::function<ErrorCode()> op;
    int64_t position; ///< -1: the operation fails
    const char *message;
  };
  // SeekEnd takes a distance back from the end: 0 stays at 10, 10 goes to 0, and 11 would land
  // before the start. Its error names the distance it was given, not the resulting position. The
  // end itself is a valid position.
  const Case cases[] = {
      {"seek to size", [&] { return mem.Seek(10); }, 10, nullptr},
      {"seek past size", [&] { return mem.Seek(11); }, -1, "Seek position=11, buffer size=10"},
      {"seek negative", [&] { return mem.Seek(-1); }, -1, "Seek position=-1, buffer size=10"},
      {"seek end 0", [&] { return mem.SeekEnd(0); }, 10, nullptr},
      {"seek end size", [&] { return mem.SeekEnd(10); }, 0, nullptr},
      {"seek end past", [&] { return mem.SeekEnd(11); }, -1, "Seek position=11, buffer size=10"},
      {"seek off", [&] { mem.Seek(4); return mem.SeekOff(3); }, 7, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ErrorCode e = c.op();
    if (c.position >= 0) {
      EXPECT_FALSE(e);
      EXPECT_EQ(mem.getPosition(), c.position);
    } else {
      EXPECT_EQ(e.getCode(), -1);
      EXPECT_EQ(message(e), c.message);
    }
  }
  ASSERT_FALSE(mem.Seek(10));
  int32_t read = -1;
  uint8_t byte;
  EXPECT_FALSE(mem.Read(&byte, 1, &read));
  EXPECT_EQ(read, 0);
  ASSERT_FALSE(mem.Seek(0));
  // A negative size is an error here, unlike in the buffered stream, which treats it as nothing to
  // do. The count is still set to 0.
  ErrorCode e = mem.Read(&byte, -1, &read);
  EXPECT_EQ(message(e), "Invalid read size (-1)");
  EXPECT_EQ(read, 0);
}

// Inner stream that records the seeks the buffered stream makes.
class SeekRecorder : public PBufStream {
public:
  // Notes the position and then really seeks, so reads through the buffer still find the right
  // bytes.
  ErrorCode Seek(int64_t position) override {
    seeks.push_back(position);
    return PBufStream::Seek(position);
  }
  std::vector<int64_t> seeks;
};

TEST(BufferedStream, ReadsWholeAlignedBlocks) {
  std::vector<uint8_t> data = pattern(3 * kMiB, 11);
  SeekRecorder inner;
  inner.setBuffer(data.data(), static_cast<int64_t>(data.size()));
  PBufferedStream buffered(0, &inner, kMiB);
  // Not on a block edge: the inner stream has to be placed at the start of the block, 1 MiB, and
  // not at the byte asked for.
  ASSERT_FALSE(buffered.Seek(kMiB + 1));
  uint8_t bytes[8];
  ASSERT_FALSE(buffered.ReadBuffer(bytes, 8));
  EXPECT_EQ(0, std::memcmp(bytes, data.data() + kMiB + 1, 8));
  ASSERT_FALSE(inner.seeks.empty());
  EXPECT_EQ(inner.seeks.back(), kMiB);
  // From here on the block is loaded, so moves within it may not touch the inner stream.
  const size_t seeksSoFar = inner.seeks.size();
  ASSERT_FALSE(buffered.Seek(kMiB + 100));
  ASSERT_FALSE(buffered.Seek(kMiB));
  ASSERT_FALSE(buffered.ReadBuffer(bytes, 8));
  EXPECT_EQ(0, std::memcmp(bytes, data.data() + kMiB, 8));
  EXPECT_EQ(inner.seeks.size(), seeksSoFar); // backwards inside the block: no inner seek
  EXPECT_EQ(buffered.getPosition(), kMiB + 8);
  // A read across the block end continues in the next block.
  ASSERT_FALSE(buffered.Seek(2 * kMiB - 3));
  // Three bytes come from the second block and five from the third.
  ASSERT_FALSE(buffered.ReadBuffer(bytes, 8));
  EXPECT_EQ(0, std::memcmp(bytes, data.data() + 2 * kMiB - 3, 8));
}

TEST(BufferedStream, OverwritesInPlaceAndSeeksFromTheEnd) {
  std::vector<uint8_t> memory(100, 0);
  PBufStream inner;
  inner.setBuffer(memory.data(), 100);
  {
    // The buffer is smaller than the 40 bytes, so part of them has already gone out when the seek
    // returns to 3. The new bytes must replace old ones there and not be appended.
    PBufferedStream buffered(1, &inner, 16);
    const std::vector<uint8_t> data = pattern(40, 5);
    ASSERT_FALSE(buffered.WriteBuffer(data.data(), 40));
    ASSERT_FALSE(buffered.Seek(3));
    ASSERT_FALSE(buffered.WriteBuffer("XY", 2));
    ASSERT_FALSE(buffered.SeekEnd(10));
    // 100 - 10 = 90.
    EXPECT_EQ(buffered.getPosition(), 90);
    ASSERT_FALSE(buffered.WriteBuffer("END", 3));
    ASSERT_FALSE(buffered.Flush());
    // Starts at 5 because bytes 3 and 4 were overwritten; the 35 bytes up to 39 must be untouched.
    EXPECT_EQ(0, std::memcmp(memory.data() + 5, data.data() + 5, 35));
    EXPECT_EQ(memory[3], 'X');
    EXPECT_EQ(memory[4], 'Y');
    EXPECT_EQ(0, std::memcmp(memory.data() + 90, "END", 3));
  }
}

// Random seeks, writes and reads against a plain model, for buffer sizes
// that do and do not divide the transfers.
TEST(BufferedStream, AgreesWithAPlainModelUnderRandomAccess) {
  // Writes are at most 39 bytes, so sizes 1, 7 and 16 are often crossed and 1000 seldom. Neither 7
  // nor 1000 divides 1024, which leaves a short last block.
  for (uint32_t bufferSize : {1u, 7u, 16u, 1000u}) {
    SCOPED_TRACE(bufferSize);
    std::vector<uint8_t> memory(1024, 0);
    std::vector<uint8_t> model(1024, 0);
    PBufStream inner;
    inner.setBuffer(memory.data(), 1024);
    // A fixed seed for each size makes a failing step repeatable.
    uint32_t seed = bufferSize;
    // Returns a value from 0 to range - 1. The shift drops the low bits, which vary least.
    auto next = [&](uint32_t range) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % range;
    };
    {
      PBufferedStream writer(1, &inner, bufferSize);
      int64_t position = 0;
      for (int step = 0; step < 2000; ++step) {
        // Values 2 and 3 both write, so about half the steps do.
        const uint32_t op = next(4);
        if (op == 0) {
          position = next(1000);
          ASSERT_FALSE(writer.Seek(position));
        } else if (op == 1) {
          const int64_t back = next(24);
          ASSERT_FALSE(writer.SeekEnd(back));
          position = 1024 - back;
        } else {
          // Cut to the room left, since the 1024-byte block cannot grow and WriteBuffer would
          // report a short write. The size may be 0, which must change nothing.
          const int32_t n = static_cast<int32_t>(std::min<int64_t>(next(40), 1024 - position));
          std::vector<uint8_t> bytes = pattern(static_cast<size_t>(n), seed);
          ASSERT_FALSE(writer.WriteBuffer(bytes.data(), n));
          std::copy(bytes.begin(), bytes.end(), model.begin() + position);
          position += n;
        }
        ASSERT_EQ(writer.getPosition(), position) << "step " << step;
      }
      // Without it the last bytes could still sit in the buffer when memory is compared with the
      // model.
      ASSERT_FALSE(writer.Flush());
    }
    ASSERT_EQ(memory, model);

    // inner still stands wherever the writer left it, so the reader has to place it for its own
    // position 0.
    PBufferedStream reader(0, &inner, bufferSize);
    int64_t position = 0;
    for (int step = 0; step < 2000; ++step) {
      if (next(3) == 0) {
        const int64_t offset = static_cast<int64_t>(next(200)) - 100;
        // Offsets run from -100 to 99. Targets outside the data would be refused, so such steps
        // are skipped.
        if (position + offset < 0 || position + offset > 1024) continue;
        ASSERT_FALSE(reader.SeekOff(offset));
        position += offset;
      } else {
        const int32_t n = static_cast<int32_t>(next(50));
        std::vector<uint8_t> got(static_cast<size_t>(n));
        int32_t count = -1;
        ASSERT_FALSE(reader.Read(got.data(), n, &count));
        // Near the end the count is what is left, down to 0, and still no error.
        ASSERT_EQ(count, std::min<int64_t>(n, 1024 - position));
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + count, model.begin() + position));
        position += count;
        // The end depends on the position alone: a read of 0 bytes in the middle must not report
        // it, and one at the end must.
        EXPECT_EQ(reader.isEof() != 0, position >= 1024) << "step " << step;
      }
      ASSERT_EQ(reader.getPosition(), position);
    }
  }
}

TEST(BufferedStream, SeekBackIntoAFullBufferWritesInPlace) {
  uint8_t memory[8] = {};
  PBufStream inner;
  inner.setBuffer(memory, sizeof memory);
  PBufferedStream writer(1, &inner, 4);
  ASSERT_FALSE(writer.WriteBuffer("abcd", 4)); // the buffer is full
  // Position 1 lies inside the full buffer holding 0 to 3. Treating the full buffer as finished
  // and starting a new one here could lose or misplace b, c and d.
  ASSERT_FALSE(writer.Seek(1));
  ASSERT_FALSE(writer.WriteBuffer("X", 1));
  EXPECT_EQ(writer.getPosition(), 2);
  ASSERT_FALSE(writer.Flush());
  EXPECT_EQ(0, std::memcmp(memory, "aXcd", 4));
}

TEST(BufferedStream, EndTestAfterFlushUsesTheLogicalPosition) {
  uint8_t memory[6] = {1, 2, 3, 4, 5, 6};
  PBufStream inner;
  inner.setBuffer(memory, sizeof memory);
  PBufferedStream reader(0, &inner, 4);
  ASSERT_FALSE(reader.Seek(4));
  uint8_t byte = 0;
  ASSERT_FALSE(reader.ReadBuffer(&byte, 1)); // block 4..5 loaded, inner at its end
  ASSERT_FALSE(reader.Flush());
  // Five of the six bytes have been consumed, so the answer has to come from position 5. The inner
  // stream reached 6 when the block was loaded and would already say yes.
  EXPECT_FALSE(reader.isEof()); // one byte is left
  ASSERT_FALSE(reader.ReadBuffer(&byte, 1));
  EXPECT_EQ(byte, 6);
  EXPECT_TRUE(reader.isEof());
}

TEST(BufferedStream, BytesWrittenThroughAReadingBufferReachTheInnerStream) {
  uint8_t memory[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  PBufStream inner;
  inner.setBuffer(memory, sizeof memory);
  PBufferedStream reader(0, &inner, 4);
  uint8_t byte = 0;
  ASSERT_FALSE(reader.ReadBuffer(&byte, 1));
  ASSERT_FALSE(reader.WriteBuffer("XY", 2)); // into the loaded block 0..3
  ASSERT_FALSE(reader.ReadBuffer(&byte, 1));
  EXPECT_EQ(byte, 'd');
  // e lies in block 4 to 7. Loading it replaces the buffer, so the changed block must be written
  // out first, although the stream was set up for reading.
  ASSERT_FALSE(reader.ReadBuffer(&byte, 1)); // the next block is loaded
  EXPECT_EQ(byte, 'e');
  EXPECT_EQ(0, std::memcmp(memory, "aXYdefgh", 8));
}

TEST(BufferedStream, WithoutInnerStreamEveryOperationSaysNotInitialized) {
  PBufferedStream buffered;
  uint8_t byte = 0;
  int32_t count = 0;
  // Each operation has to name itself in the context, so the expected context is kept beside the
  // call.
  const std::pair<const char *, std::function<ErrorCode()>> cases[] = {
      {"PBufferedStream::Open", [&] { return buffered.Open(); }},
      {"PBufferedStream::Close", [&] { return buffered.Close(); }},
      {"PBufferedStream::Flush", [&] { return buffered.Flush(); }},
      {"PBufferedStream::Write", [&] { return buffered.Write(&byte, 1, &count); }},
      {"PBufferedStream::Read", [&] { return buffered.Read(&byte, 1, &count); }},
      {"PBufferedStream::Seek", [&] { return buffered.Seek(0); }},
      {"PBufferedStream::SeekEnd", [&] { return buffered.SeekEnd(0); }},
  };
  for (const auto &[name, op] : cases) {
    ErrorCode e = op();
    EXPECT_EQ(context(e), name);
    EXPECT_EQ(e.getCode(), -1);
    EXPECT_EQ(message(e), "Not initialized");
  }
  // These two return no ErrorCode, so without an inner stream they answer 0.
  EXPECT_EQ(buffered.getSize(), 0);
  EXPECT_EQ(buffered.isOpen(), 0);
}

TEST(FileStream, OpenModesAndFailures) {
  TempFolder folder;
  const std::string name = folder.file("modes.bin");
  PFileStream file;
  ErrorCode e = file.OpenFile("", PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  EXPECT_EQ(context(e), "PFileStream::Open");
  EXPECT_EQ(message(e), "Empty file name");
  e = file.Create(nullptr, 0);
  EXPECT_EQ(context(e), "PFileStream::Create");
  EXPECT_EQ(message(e), "Empty file name");

  e = file.OpenFile(name.c_str(), PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  EXPECT_EQ(context(e), "PFileStream::Open");
  EXPECT_EQ(e.getCode(), ENOENT);
  // rfind with start 0 tests for a prefix: the message begins with the system's error number, 2
  // for ENOENT. The rest of the text is not compared.
  EXPECT_EQ(message(e).rfind("(2) ", 0), 0u) << message(e);
  EXPECT_EQ(file.isOpen(), 0);
  const std::string folderName = name.substr(0, name.rfind('/'));
  e = file.OpenFile(folderName.c_str(), PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  EXPECT_EQ(e.getCode(), EISDIR);

  // Reads the file through a stream of its own. It uses EXPECT because ASSERT is not allowed in a
  // function that returns a value.
  auto contents = [&] {
    PFileStream reader;
    EXPECT_FALSE(reader.OpenFile(name.c_str(), PFileStream::kGenericRead, PFileStream::kShareRead, 0));
    std::string text(static_cast<size_t>(reader.getSize()), '\0');
    EXPECT_FALSE(reader.ReadBuffer(text.data(), static_cast<int32_t>(text.size())));
    return text;
  };
  struct Step {
    const char *name;
    int32_t flags;
    bool create; ///< Create (else OpenFile with read+write access)
    const char *text;
    bool ok;
    const char *after;
  };
  // Each step works on what the one before it left, so the order matters. For Create, 0 empties
  // the file, 1 appends and 0x10 refuses an existing file. For OpenFile, 0 and 2 keep the content
  // and write from the start, which turns hello world into Jello world, 1 appends and 3 empties.
  const Step steps[] = {
      {"create", 0, true, "hello", true, "hello"},
      {"append", 1, true, " world", true, "hello world"},
      {"new file demanded", 0x10, true, "x", false, "hello world"},
      {"open always keeps", 2, false, "J", true, "Jello world"},
      {"create or truncate", 3, false, "bye", true, "bye"},
      {"create truncates", 0, true, "again", true, "again"},
      {"open for writing in mode 1 appends", 1, false, "!", true, "again!"},
      {"mode 0 on an existing file", 0, false, "A", true, "Again!"},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    PFileStream stream;
    e = s.create ? stream.Create(name.c_str(), s.flags)
                 : stream.OpenFile(name.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                                   PFileStream::kShareRead, s.flags);
    EXPECT_EQ(!e, s.ok) << e.getText().c_str();
    if (!e) {
      EXPECT_EQ(stream.isOpen(), 1);
      EXPECT_FALSE(stream.WriteString(s.text));
      EXPECT_FALSE(stream.Close());
      EXPECT_EQ(stream.isOpen(), 0);
    }
    // Checked after a refused step too, where the file must be unchanged.
    EXPECT_EQ(contents(), s.after);
  }

  PFileStream stream;
  ASSERT_FALSE(stream.OpenFile(name.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                               PFileStream::kShareRead, 0));
  // File streams add the offset to the end, so -3 on the six bytes of Again! gives 3. The memory
  // and buffered streams take a positive distance instead.
  ASSERT_FALSE(stream.SeekEnd(-3));
  EXPECT_EQ(stream.getPosition(), 3);
  // Cuts the file at the current position, which then is also its end.
  ASSERT_FALSE(stream.Truncate());
  EXPECT_EQ(stream.getSize(), 3);
  EXPECT_TRUE(stream.isEof());
  ASSERT_FALSE(stream.Seek(1));
  EXPECT_FALSE(stream.isEof());
  ASSERT_FALSE(stream.SeekOff(0));
  ASSERT_FALSE(stream.Seek(3));
  EXPECT_TRUE(stream.isEof());
  EXPECT_EQ(context(stream.Seek(-5)), "PFileStream::Seek");

  // Opening or creating an open stream again closes its handle first: the
  // same file opens for writing again and one Close ends it.
  ASSERT_FALSE(stream.OpenFile(name.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                               PFileStream::kShareRead, 0));
  EXPECT_EQ(stream.isOpen(), 1);
  // The handle still open denies other writers, so this would be refused if Create did not close
  // it first. Flag 1 appends, which gives Aga and then Z.
  ASSERT_FALSE(stream.Create(name.c_str(), 1));
  EXPECT_EQ(stream.isOpen(), 1);
  EXPECT_FALSE(stream.WriteString("Z"));
  EXPECT_FALSE(stream.Close());
  EXPECT_EQ(stream.isOpen(), 0);
  EXPECT_EQ(contents(), "AgaZ");
  ASSERT_FALSE(stream.OpenFile(name.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                               PFileStream::kShareRead, 0));

  // A second writer is refused while the first denies writing.
  PFileStream second;
  e = second.OpenFile(name.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                      PFileStream::kShareRead, 0);
  EXPECT_EQ(context(e), "PFileStream::Open");
  EXPECT_EQ(e.getCode(), EBUSY);
  // Closing the first writer ends the refusal, so the same call now works.
  EXPECT_FALSE(stream.Close());
  EXPECT_FALSE(second.OpenFile(name.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                               PFileStream::kShareRead, 0));
}

TEST(MemoryStream, ReadsSeeksAndRefusesWrites) {
  const std::vector<uint8_t> bytes = pattern(100, 7);
  PMemoryStream s(bytes.data(), bytes.size());
  EXPECT_EQ(s.isOpen(), 1);
  uint8_t head[10];
  ASSERT_FALSE(s.ReadBuffer(head, 10));
  EXPECT_EQ(std::vector<uint8_t>(head, head + 10), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
  EXPECT_TRUE(s.Seek(101));
  // 10 - 11 is before the start. Both refused seeks leave the position at 10.
  EXPECT_TRUE(s.SeekOff(-11));
  EXPECT_EQ(s.getPosition(), 10);
  // Goes to 96, so a read of 10 gets the last four bytes.
  ASSERT_FALSE(s.SeekEnd(4));
  int32_t got = -1;
  ASSERT_FALSE(s.Read(head, 10, &got));
  EXPECT_EQ(got, 4);
  EXPECT_TRUE(s.isEof());
  int32_t written = -1;
  EXPECT_EQ(message(s.Write(head, 1, &written)), "Stream is read-only");
  EXPECT_EQ(written, 0);
  // The stream reads the caller's own bytes without copying them, so they must outlive it.
  EXPECT_EQ(s.bytes(), bytes.data());
}

TEST(MemoryStream, ReadRemainingTakesTheRestInOnePiece) {
  // Built from a temporary vector that is gone after this statement, so here the stream has to
  // hold the bytes itself.
  PMemoryStream s(pattern(5000, 3));
  ASSERT_FALSE(s.Seek(1000));
  std::vector<uint8_t> rest;
  // Reads from the current position, so 4000 of the 5000 bytes arrive.
  ASSERT_FALSE(readRemaining(s, "test", "mem", rest));
  const std::vector<uint8_t> all = pattern(5000, 3);
  EXPECT_EQ(rest, std::vector<uint8_t>(all.begin() + 1000, all.end()));
  EXPECT_TRUE(s.isEof());
}

} // namespace
} // namespace ZnUtils

namespace ZnUtils {
namespace {

// A refused negative seek leaves the position where it was: a negative block
// start would make the next read copy from before the buffer.
TEST(BufferedStreamGuards, NegativeSeeksAreRefusedAndKeepThePosition) {
  uint8_t memory[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  for (int32_t mode : {PBufferedStream::kModeRead, PBufferedStream::kModeWrite}) {
    SCOPED_TRACE(mode);
    PBufStream inner;
    inner.setBuffer(memory, sizeof memory);
    PBufferedStream buffered(mode, &inner, 4);
    ASSERT_FALSE(buffered.Seek(6));
    // Includes -4096, a multiple of the block size, so a check that looks only at unaligned
    // positions would not be enough.
    for (int64_t bad : {-1, -5, -4096}) {
      ErrorCode e = buffered.Seek(bad);
      EXPECT_EQ(message(e), "Invalid position " + std::to_string(bad));
      EXPECT_EQ(buffered.getPosition(), 6);
    }
    // The message names the resulting position, 6 - 7 = -1, not the offset.
    EXPECT_EQ(message(buffered.SeekOff(-7)), "Invalid position -1");
    EXPECT_EQ(buffered.getPosition(), 6);
    if (mode == PBufferedStream::kModeRead) {
      uint8_t got[2] = {};
      // Shows that the refused seeks spoiled neither the position nor the block to load.
      ASSERT_FALSE(buffered.ReadBuffer(got, 2));
      EXPECT_EQ(0, std::memcmp(got, "gh", 2));
    }
  }
}

// An inner stream that cannot report its position after seeking from the end.
class LostPosition : public PBufStream {
public:
  int64_t getPosition() override { return -1; }
};

TEST(BufferedStreamGuards, SeekEndWithoutAnInnerPositionStartsAtZero) {
  uint8_t memory[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  LostPosition inner;
  inner.setBuffer(memory, sizeof memory);
  PBufferedStream reader(PBufferedStream::kModeRead, &inner, 4);
  // Its result is not checked; what counts is the position afterwards. It falls back to 0 rather
  // than keeping the -1 of the inner stream.
  reader.SeekEnd(2);
  EXPECT_EQ(reader.getPosition(), 0);
  uint8_t got[2] = {};
  // The read must agree with the reported position 0, wherever the inner stream stands after the
  // seek from its end.
  ASSERT_FALSE(reader.ReadBuffer(got, 2));
  EXPECT_EQ(0, std::memcmp(got, "ab", 2));
}

// A buffer of zero bytes would divide by zero at the first read.
TEST(BufferedStreamGuards, ZeroSizeBufferIsNotInitialized) {
  uint8_t memory[4] = {1, 2, 3, 4};
  PBufStream inner;
  inner.setBuffer(memory, sizeof memory);
  for (int32_t mode : {PBufferedStream::kModeRead, PBufferedStream::kModeWrite}) {
    PBufferedStream buffered(mode, &inner, 0);
    uint8_t byte = 0;
    int32_t count = -1;
    EXPECT_EQ(message(buffered.Read(&byte, 1, &count)), "Not initialized");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(message(buffered.Write(&byte, 1, &count)), "Not initialized");
    // Says end, so a loop that reads until the end stops.
    EXPECT_TRUE(buffered.isEof());
  }
}

TEST(BufferedStreamGuards, InitWritesTheBytesStillBuffered) {
  uint8_t first[4] = {}, second[4] = {};
  PBufStream innerA, innerB;
  innerA.setBuffer(first, sizeof first);
  innerB.setBuffer(second, sizeof second);
  PBufferedStream writer(PBufferedStream::kModeWrite, &innerA, 4);
  ASSERT_FALSE(writer.WriteBuffer("abc", 3));
  // abc does not fill the buffer and is still waiting. init must write it to innerA before
  // switching, or the bytes would be lost or end up in innerB.
  writer.init(PBufferedStream::kModeWrite, &innerB, 4);
  EXPECT_EQ(0, std::memcmp(first, "abc", 3));
  ASSERT_FALSE(writer.WriteBuffer("xy", 2));
  ASSERT_FALSE(writer.Flush());
  EXPECT_EQ(0, std::memcmp(second, "xy", 2));
}

// After Close and a new Open the inner stream is at its start again; the
// buffered position must say so, or offsets taken from it are wrong.
TEST(BufferedStreamGuards, CloseStartsTheNextOpenAtZero) {
  uint8_t memory[8] = {};
  PBufStream inner;
  inner.setBuffer(memory, sizeof memory);
  PBufferedStream writer(PBufferedStream::kModeWrite, &inner, 4);
  ASSERT_FALSE(writer.Open());
  ASSERT_FALSE(writer.WriteBuffer("abcdef", 6));
  ASSERT_FALSE(writer.Close());
  EXPECT_EQ(writer.getPosition(), 0);
  ASSERT_FALSE(writer.Open());
  ASSERT_FALSE(writer.WriteBuffer("XY", 2));
  EXPECT_EQ(writer.getPosition(), 2);
  ASSERT_FALSE(writer.Close());
  // Opening again rewinds but does not clear, so cdef from the first pass stays behind XY.
  EXPECT_EQ(0, std::memcmp(memory, "XYcdef", 6));
}

// Buffered reads and writes of a negative size move nothing and are no error.
TEST(BufferedStreamGuards, NegativeSizesTransferNothing) {
  uint8_t memory[4] = {1, 2, 3, 4};
  PBufStream inner;
  inner.setBuffer(memory, sizeof memory);
  PBufferedStream buffered(PBufferedStream::kModeRead, &inner, 4);
  uint8_t byte = 0;
  int32_t count = -1;
  EXPECT_FALSE(buffered.Read(&byte, -3, &count));
  EXPECT_EQ(count, 0);
  // Ends like the read although the stream was set up for reading: no error, count 0, position
  // unchanged.
  EXPECT_FALSE(buffered.Write(&byte, -3, &count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buffered.getPosition(), 0);
}

// A negative write size, or a position that setBuffer left beyond a smaller
// block, would hand a negative length to the copy.
TEST(MemoryStreamGuards, WritesWithNoRoomCopyNothing) {
  uint8_t large[10] = {}, small[4] = {'a', 'b', 'c', 'd'};
  PBufStream mem;
  mem.setBuffer(large, sizeof large);
  int32_t written = -1;
  EXPECT_FALSE(mem.Write("x", -1, &written));
  EXPECT_EQ(written, 0);
  ASSERT_FALSE(mem.Seek(8));
  mem.setBuffer(small, sizeof small);
  EXPECT_EQ(mem.getPosition(), 8); // the position is the caller's to set
  // The room is 4 - 8 = -4, which has to count as none.
  EXPECT_FALSE(mem.Write("xy", 2, &written));
  EXPECT_EQ(written, 0);
  EXPECT_EQ(0, std::memcmp(small, "abcd", 4));
  // Open goes back to 0, so the same write now fits.
  ASSERT_FALSE(mem.Open());
  EXPECT_FALSE(mem.Write("xy", 2, &written));
  EXPECT_EQ(0, std::memcmp(small, "xycd", 4));
  // A null block has size 0 whatever size is passed, so nothing is read or written through the
  // null pointer.
  mem.setBuffer(nullptr, 16);
  EXPECT_EQ(mem.getSize(), 0);
}

} // namespace
} // namespace ZnUtils
