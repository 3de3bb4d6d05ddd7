/*
 * Checks the deflate streams against zlib itself: one helper compresses through the stream into a
 * string, one makes the reference bytes with zlib's own call, and one inflates in large reads. The
 * test text comes from a fixed seed, so the byte comparisons can be repeated. The remaining tests
 * cover what surrounds the data: bytes that follow it, damage, a flush in the middle, streams that
 * were never opened or are already closed, and a device that refuses the write.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/MemoryStream.h"

using namespace Norix;
using namespace Norix::Io;

namespace {

// The same size gives the same text on every run, because the seed is fixed and the generator's
// output is reduced with % instead of a library-dependent distribution. The last word is cut to
// fit, and size 0 gives an empty string.
std::string sample(size_t size) {
    std::mt19937 random(7);
    std::string text;
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon "};
    while (text.size() < size) text += words[random() % 5];
    text.resize(size);
    return text;
}

/// Compresses into a string through a sink that appends to it.
struct StringSink : BinaryOutputStream {
    // Not owned: the string must outlive the sink.
    std::string* into;
    explicit StringSink(std::string* s) : into(s) {}
    void flush() override {}
    void writeImpl(const void* d, int64_t n) override { into->append(static_cast<const char*>(d), size_t(n)); }
};

// The result is complete only after close, which pushes out what the compressor still holds and
// returns the compressed total. The string is declared before the stream, so it outlives the sink
// pointing at it.
std::string deflateOf(const std::string& data) {
    std::string result;
    DeflateOutputStream out(AutoPtr<BinaryOutputStream>(new StringSink(&result)));
    out.write(data.data(), int64_t(data.size()));
    int64_t total = out.close();
    EXPECT_EQ(total, int64_t(result.size()));
    return result;
}

std::string zlibOf(const std::string& data, int level) {
    // compressBound gives the worst case; compress2 then overwrites size with the real length, to
    // which the string is cut.
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              uLong(data.size()), level);
    out.resize(size);
    return out;
}

std::string inflateAll(const std::string& data) {
    DeflateInputStream in(AutoPtr<BinaryInputStream>(new MemoryInputStream(data.data(), int64_t(data.size()))));
    std::string out;
    char buffer[70000];
    for (;;) {
        // A short read marks the end of the data, while a full one must leave eof false. 400000
        // bytes take five full reads and a sixth of 50000.
        int64_t n = in.read(buffer, sizeof buffer);
        out.append(buffer, size_t(n));
        if (n < int64_t(sizeof buffer)) {
            EXPECT_TRUE(in.eof());
            break;
        }
        EXPECT_FALSE(in.eof());
    }
    return out;
}

} // namespace

TEST(Deflate, BytesEqualZlibAtTheDefaultLevelAndReadBack) {
    for (size_t size : {size_t(0), size_t(1000), size_t(400000)}) {
        std::string data = sample(size);
        std::string ours = deflateOf(data);
        EXPECT_EQ(ours, zlibOf(data, Z_DEFAULT_COMPRESSION)) << size;
        EXPECT_EQ(inflateAll(ours), data);
    }
}

TEST(Deflate, BytesAfterTheDataStayReadableThroughAForwardingSource) {
    std::string data = deflateOf(sample(5000)) + "TAIL";
    MemoryInputStream real(data.data(), int64_t(data.size()));
    {
        // The stream owns its source, so it gets a forwarder that it may delete while real stays
        // on the stack.
        DeflateInputStream in(AutoPtr<BinaryInputStream>(new ForwardingBinaryInputStream(real)));
        std::string out(6000, '\0');
        // Asking for 6000 bytes runs past the 5000 there are, so the inflater meets the end of the
        // data with TAIL directly behind it.
        EXPECT_EQ(in.read(out.data(), 6000), 5000);
    }
    char tail[8];
    EXPECT_EQ(real.read(tail, 8), 4);
    EXPECT_EQ(std::string(tail, 4), "TAIL");
}

TEST(Deflate, CorruptOrTruncatedDataThrows) {
    std::string good = deflateOf(sample(20000));
    std::string flipped = good;
    // XOR with a nonzero value is certain to change the byte.
    flipped[flipped.size() / 2] ^= 0x55;
    std::string cut = good.substr(0, good.size() / 2);
    // Damage, an early end and a wrong header must all give the same message; a cut stream must
    // not pass for a shorter text.
    for (const std::string& bad : {flipped, cut, std::string("not zlib at all")}) {
        try {
            inflateAll(bad);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Error while uncompressing data");
        }
    }
}

// flush compresses nothing: what has not filled the
// input buffer waits for the buffer or the close.
TEST(Deflate, FlushCompressesNothingPending) {
    std::string result;
    auto* sink = new StringSink(&result);
    DeflateOutputStream out{AutoPtr<BinaryOutputStream>(sink)};
    out.write("hello world", 11);
    out.flush();
    EXPECT_TRUE(result.empty());
    out.write(" again", 6);
    const int64_t size = out.close();
    EXPECT_EQ(size, int64_t(result.size()));
    // Level 6 is what zlib's default level selects, so one call over all 17 bytes must give the
    // same output as the two writes.
    EXPECT_EQ(result, zlibOf("hello world again", 6)); // no flush marker inside
    EXPECT_EQ(inflateAll(result), "hello world again");
}

TEST(Deflate, UninitialisedStreamsSaySo) {
    DeflateInputStream in;
    char c;
    try {
        in.read(&c, 1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Using uninitialized ZipInputStream");
    }
    EXPECT_THROW(in.eof(), Exception);
    DeflateOutputStream out;
    try {
        out.write("a", 1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Using uninitialized ZipOutputStream");
    }
    std::string result;
    DeflateOutputStream closed(AutoPtr<BinaryOutputStream>(new StringSink(&result)));
    // Closing ends the stream's use: a second close or a later flush throws instead of being
    // ignored.
    closed.close();
    EXPECT_THROW(closed.close(), Exception);
    EXPECT_THROW(closed.flush(), Exception);
}

// close reports what the sink could not take: a file's last bytes leave at
// its flush, not at the close of the file that deleting the sink does.
TEST(Deflate, CloseReportsAFullDisk) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // On this device every write fails with "no space left", but three bytes are still held back
    // by the stream, so the error can surface only at close.
    DeflateOutputStream out(Path(String(u"/dev/full")));
    out.write("abc", 3);
    EXPECT_THROW(out.close(), Exception);
}

