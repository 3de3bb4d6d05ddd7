/*
 * Tests the binary streams through small sources and sinks: CountingSource records the sizes it is
 * asked for, FailingSource returns a negative count, and the memory and array streams show which
 * bytes arrived. Two rules recur. In CountingSource and MemoryInputStream the end flag rises when
 * a read comes up short, not when the last byte is delivered, and a put-back may return at most
 * what the last read delivered. Errors are checked by their exact message through expectMessage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/BufferedStream.h"
#include "NorixLib/io/MemoryStream.h"

using namespace Norix;
using namespace Norix::Io;

namespace {

std::string bytesOf(const ArrayOutputStream& out) {
    auto d = out.data();
    return std::string(reinterpret_cast<const char*>(d.data()), size_t(d.size()));
}

/// A non-seekable source over a string that counts its reads.
class CountingSource : public BinaryInputStream {
public:
    explicit CountingSource(std::string text) : m_text(std::move(text)) {}
    // Delivers the smaller of n and the rest, and raises the end flag only on a short read. With
    // "abcd", reading 4 leaves the flag down, and the next read of 1 returns 0 and raises it.
    int64_t readImpl(void* dst, int64_t n) override {
        m_asked.push_back(n);
        int64_t k = std::min<int64_t>(n, int64_t(m_text.size()) - m_position);
        std::memcpy(dst, m_text.data() + m_position, size_t(k));
        m_position += k;
        if (k < n) m_end = true;
        return k;
    }
    bool eofImpl() const override { return m_end; }
    // Sizes requested, not sizes delivered; the buffering test uses them to tell a refill from a
    // direct read.
    std::vector<int64_t> m_asked;

private:
    std::string m_text;
    int64_t m_position = 0;
    bool m_end = false;
};

void expectMessage(const std::function<void()>& action, const char* message) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

} // namespace

TEST(PutBack, RedeliversTheGivenBytesThenReadsOn) {
    CountingSource in("abcdefgh");
    char buffer[8] = {};
    ASSERT_EQ(in.read(buffer, 4), 4);
    // The source stands at 4 and "cd" is given back, so the next read of 4 must join those two
    // bytes to "ef" from the source.
    in.putBack(buffer + 2, 2);
    EXPECT_FALSE(in.eof());
    ASSERT_EQ(in.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    // Served from the put-back buffer: giving back steps back inside it.
    char one = 0;
    ASSERT_EQ(in.read(&one, 1), 1);
    in.putBack(&one, 1);
    ASSERT_EQ(in.read(&one, 1), 1);
    EXPECT_EQ(one, 'g');
}

TEST(PutBack, RefusesMoreThanTheLastReadDelivered) {
    const char* message = "Io::BinaryInputStream::putBack() - putting back more than acquired during the last read.";
    CountingSource in("abcdef");
    char buffer[4];
    // A read of 0 bytes delivers nothing, so not even one byte may go back.
    in.read(buffer, 0);
    expectMessage([&] { in.putBack(buffer, 1); }, message);
    in.read(buffer, 2);
    expectMessage([&] { in.putBack(buffer, 3); }, message);
    // The refused call has used up nothing: the 2 bytes of the last read can still go back, and
    // after that the allowance is spent.
    in.putBack(buffer, 2);
    expectMessage([&] { in.putBack(buffer, 1); }, message);
}

TEST(PutBack, PendingBytesHideTheEndOfTheSource) {
    CountingSource in("ab");
    char buffer[4];
    ASSERT_EQ(in.read(buffer, 4), 2);
    ASSERT_TRUE(in.eof());
    in.putBack(buffer + 1, 1);
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.read(buffer, 4), 1);
    EXPECT_EQ(buffer[0], 'b');
}

TEST(ForwardStream, CopiesEverythingAndReportsProgress) {
    std::string text(200000, 'x');
    // The products wrap modulo 256, and as 7 is odd, each run of 256 bytes holds every value, zero
    // included.
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
    CountingSource in(text);
    ArrayOutputStream out;
    std::vector<int64_t> progress;
    EXPECT_EQ(forwardStreamTo(in, out, [&](int64_t total) { progress.push_back(total); }), 200000);
    EXPECT_EQ(bytesOf(out), text);
    // The callback gets the running total, so the last entry equals the number of bytes copied.
    EXPECT_EQ(progress.back(), 200000);

    CountingSource empty("");
    ArrayOutputStream none;
    int calls = 0;
    EXPECT_EQ(forwardStreamTo(empty, none, [&](int64_t) { ++calls; }), 0);
    EXPECT_EQ(calls, 0);
}

// A source that gives nothing but never raises its end flag (a connection
// the peer has closed) ends the copy instead of keeping it spinning.
TEST(ForwardStream, EndsAtAnEmptyReadWithoutTheEndFlag) {
    struct NeverEnding final : BinaryInputStream {
        int64_t calls = 0;
        // Throws after 1000 calls, so a copy that spins fails the test instead of hanging it.
        int64_t readImpl(void*, int64_t) override { return ++calls > 1000 ? throw Exception(u"spun") : 0; }
        bool eofImpl() const override { return false; }
    } in;
    ArrayOutputStream out;
    EXPECT_EQ(forwardStreamTo(in, out), 0);
    EXPECT_EQ(in.calls, 1);
}

TEST(ReadRequired, ThrowsOnAShortRead) {
    MemoryInputStream in("abc", 3);
    char buffer[4];
    expectMessage([&] { readRequired(in, buffer, 4); },
                  "Could not extract the required number of bytes from the input stream");
}

TEST(ForwardingInput, SharesThePutBackOfItsTarget) {
    CountingSource target("abcd");
    char buffer[4];
    target.read(buffer, 2);
    target.putBack(buffer, 2);
    ForwardingBinaryInputStream front(target);
    // The two pending bytes were given back to target, yet front must deliver them ahead of "cd".
    EXPECT_FALSE(front.eof());
    EXPECT_EQ(front.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(MemoryInput, EndFlagAndBoundaries) {
    MemoryInputStream in("abcd", 4);
    char buffer[4];
    EXPECT_EQ(in.read(buffer, 4), 4);
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.read(buffer, 1), 0);
    EXPECT_TRUE(in.eof());
    in.seekgImpl(0, SeekOrigin::Begin);
    EXPECT_FALSE(in.eof());
    const char* message = "MemoryInputStream: seeking outside memory boundaries.";
    expectMessage([&] { in.seekgImpl(-1, SeekOrigin::Begin); }, message);
    // The offset is added to the end here: 4 + 1 is outside, while 4 itself, tested next, is a
    // valid position.
    expectMessage([&] { in.seekgImpl(1, SeekOrigin::End); }, message);
    in.seekgImpl(0, SeekOrigin::End);
    EXPECT_EQ(in.tellg(), 4);
    // Seekable put-back moves the position back.
    in.seekgImpl(0, SeekOrigin::Begin);
    in.read(buffer, 3);
    in.putBack(buffer, 2);
    EXPECT_EQ(in.tellg(), 1);
}

TEST(MemoryStreams, UninitialisedStreamsSaySo) {
    MemoryInputStream in;
    char buffer[1];
    expectMessage([&] { in.read(buffer, 1); }, "Using uninitialized MemoryInputStream");
    expectMessage([&] { (void)in.eof(); }, "Using uninitialized MemoryInputStream");
    // A null block is refused by the constructor, whereas a default-constructed stream fails at
    // its first use.
    expectMessage([&] { MemoryOutputStream out(nullptr, 4); }, "Using uninitialized MemoryOutputStream");
    MemoryOutputStream out;
    expectMessage([&] { out.write("a", 1); }, "Using uninitialized MemoryOutputStream");
}

TEST(MemoryOutput, KeepsWhatFitsThenThrows) {
    char block[4] = {};
    MemoryOutputStream out(block, 4);
    expectMessage([&] { out.write("abcdef", 6); }, "MemoryOutputStream: writing outside memory boundaries.");
    EXPECT_EQ(std::string(block, 4), "abcd");
    // The four bytes that fit were stored before the exception, and the position has moved past
    // them.
    EXPECT_EQ(out.tellp(), 4);
    expectMessage([&] { out.seekpImpl(1, SeekOrigin::End); }, "MemoryOutputStream: seeking outside memory boundaries.");
}

TEST(ArrayOutput, OverwritesAfterSeekAndSeeksFromTheEndBackwards) {
    ArrayOutputStream out;
    out.write("abc", 3);
    out.seekpImpl(1, SeekOrigin::Begin);
    out.write("Z", 1);
    EXPECT_EQ(bytesOf(out), "aZc");
    // Unlike in the memory streams, the offset is taken away from the end: 3 - 1 = 2.
    out.seekpImpl(1, SeekOrigin::End);
    EXPECT_EQ(out.tellp(), 2);
    // A gap after a seek past the end reads as zeros.
    out.seekpImpl(5, SeekOrigin::Begin);
    out.write("!", 1);
    EXPECT_EQ(bytesOf(out), std::string("aZc\0\0!", 6));

    // Taking the data leaves the stream as if new: no bytes, a null pointer and position 0.
    Stack<std::byte> taken = out.takeData();
    EXPECT_EQ(taken.size(), 6);
    EXPECT_EQ(out.data().size(), 0);
    EXPECT_EQ(out.data().data(), nullptr);
    EXPECT_EQ(out.tellp(), 0);

    ArrayInputStream back(std::move(taken));
    char buffer[6];
    EXPECT_EQ(back.read(buffer, 6), 6);
    EXPECT_EQ(buffer[1], 'Z');
}

// A negative size or capacity is an empty block; a position before an
// array's start or a content past its limit is refused, never written to.
TEST(MemoryStreams, NegativeSizesAndPositionsStayInsideTheBlock) {
    const char bytes[4] = {'a', 'b', 'c', 'd'};
    MemoryInputStream in(bytes, -4);
    char buffer[4];
    EXPECT_EQ(in.read(buffer, 2), 0);
    EXPECT_TRUE(in.eof());
    EXPECT_NO_THROW(in.seekgImpl(0, SeekOrigin::End));
    EXPECT_EQ(in.tellg(), 0);

    char block[4] = {};
    MemoryOutputStream out(block, -4);
    EXPECT_NO_THROW(out.seekpImpl(0, SeekOrigin::End));
    expectMessage([&] { out.write("ab", 2); }, "MemoryOutputStream: writing outside memory boundaries.");
    EXPECT_EQ(out.tellp(), 0);

    ArrayOutputStream array;
    array.write("abc", 3);
    // The seek itself accepts 3 - 4 = -1; the position is refused when something is written there.
    array.seekpImpl(4, SeekOrigin::End); // one before the start
    expectMessage([&] { array.write("Z", 1); }, "ArrayOutputStream: writing outside its limits.");
    // A byte written at this position would need a size of 2147483648, one more than a signed
    // 32-bit integer holds.
    array.seekpImpl(2147483647, SeekOrigin::Begin);
    expectMessage([&] { array.write("Z", 1); }, "ArrayOutputStream: writing outside its limits.");
    EXPECT_EQ(bytesOf(array), "abc");
}

/// A source whose reads fail with a negative count.
class FailingSource : public BufferedInputStream {
public:
    FailingSource() : BufferedInputStream(8) {}
    int64_t readUnbuffered(void*, int64_t) override { return -1; }
    bool eofUnbuffered() const override { return true; }
};

TEST(BufferedInput, AFailedRefillLeavesTheBufferEmpty) {
    FailingSource in;
    char buffer[4];
    // 3 is below the buffer size of 8, so the read goes through a refill, whose -1 must not be
    // taken as a byte count.
    EXPECT_EQ(in.read(buffer, 3), 0);
    EXPECT_TRUE(in.eof());
}

TEST(BufferedInput, SmallReadsRefillLargeReadsBypass) {
    CountingSource target("0123456789abcdefghijklmnopqrstuvwxyz");
    ForwardingBufferedInputStream in(target, 8);
    char buffer[32];
    // The first read fetches 8 bytes to serve 3, the second takes the other 5 without asking, and
    // 20 is larger than the buffer, so that read goes straight to target.
    EXPECT_EQ(in.read(buffer, 3), 3);
    EXPECT_EQ(target.m_asked, std::vector<int64_t>{8});
    EXPECT_EQ(in.read(buffer, 5), 5);
    EXPECT_EQ(in.read(buffer, 20), 20);
    EXPECT_EQ(target.m_asked, (std::vector<int64_t>{8, 20}));
    EXPECT_EQ(std::string(buffer, 20), "89abcdefghijklmnopqr");
    // Of the 36 characters 8 + 20 = 28 are gone, so 8 remain.
    EXPECT_EQ(in.read(buffer, 32), 8);
    EXPECT_EQ(in.read(buffer, 1), 0);
    EXPECT_TRUE(in.eof());
}

TEST(BufferedOutput, DestructionWritesPendingBytesToTheTarget) {
    ArrayOutputStream target;
    {
        // target is declared outside the block because the destructor of out still writes to it.
        ForwardingBufferedOutputStream out(target, 8);
        out.write("abc", 3);
        EXPECT_EQ(target.data().size(), 0);
        out.write("defgh", 5); // fills the buffer exactly
        EXPECT_EQ(bytesOf(target), "abcdefgh");
        out.write("0123456789", 10); // bypasses an empty buffer
        // Shorter than the buffer, so these two bytes wait there until the block ends.
        out.write("xy", 2);
        EXPECT_EQ(bytesOf(target), "abcdefgh0123456789");
    }
    EXPECT_EQ(bytesOf(target), "abcdefgh0123456789xy");
}

TEST(Write, NullOrNonPositiveDoesNothing) {
    ArrayOutputStream out;
    out.write(nullptr, 4);
    out.write("a", 0);
    out.write("a", -1);
    EXPECT_EQ(out.data().size(), 0);
}
